#pragma once
// What both audio libraries share: property names as the program passes them
// (UTF-16), the kind of each property's raw value, the text a get writes, and
// a store of kept values by endpoint and name.
#include "audiosdk/OsConfApi.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace OsConf {

// The ASCII name of a property, or nothing for a null, overlong or
// non-ASCII name (a library refuses those).
std::optional<std::string> PropertyName(const char16_t* name);

enum class EValueKind { Integer, Float };
// Floats: the volume controls (scalars 0..1 and levels in dB); the rest are
// 32-bit integers.
EValueKind KindOf(const std::string& name);

// The raw 32-bit value at the start of a set's value buffer, as a number.
// Nothing for a null buffer or a float that is not finite.
std::optional<double> ReadRawValue(void** value, EValueKind kind);
// The first 32-bit integer of a parameter buffer; fallback without one.
int32_t ReadParameter(void** parameter, int32_t fallback);

// Writes text into a get's value buffer, cut to fit; false without a buffer.
bool WriteText(void** value, const std::string& text, size_t capacity);
// "%.2f" for floats, decimal for integers.
std::string FormatValue(double v, EValueKind kind);

// Kept values by endpoint handle and property name.
class CValueStore {
public:
    std::optional<double> Get(int32_t handle, const std::string& name) const;
    void Set(int32_t handle, const std::string& name, double v) { m_values[{handle, name}] = v; }
    void Clear() { m_values.clear(); }
    const std::map<std::pair<int32_t, std::string>, double>& All() const { return m_values; }

private:
    std::map<std::pair<int32_t, std::string>, double> m_values;
};

// Keeps a set value in range: scalars 0..1, mute and switch values 0/1,
// equaliser gains -24..24 dB, other integers as given.
double ClampValue(const std::string& name, double v);

} // namespace OsConf
