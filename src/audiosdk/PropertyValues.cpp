/*
 * Converts between the program's call forms and plain values. PropertyName turns a UTF-16 name
 * into ASCII, and KindOf says whether its raw value is a float or an int32. ReadRawValue and
 * ReadParameter read a set's buffers, while FormatValue and WriteText produce a get's text.
 * ClampValue bounds a value before CValueStore keeps it by handle and name.
 */
#include "audiosdk/PropertyValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace OsConf {

namespace {

constexpr size_t kMaxNameLength = 64;

bool EndsWith(const std::string& s, const char* tail)
{
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

bool StartsWith(const std::string& s, const char* head)
{
    return s.rfind(head, 0) == 0;
}

} // namespace

std::optional<std::string> PropertyName(const char16_t* name)
{
    if (!name)
        return std::nullopt;
    std::string out;
    // Reading stops at the NUL. A 64-character name is accepted, but a 65th character, or any
    // character outside 0x20..0x7E, rejects the whole name.
    for (size_t i = 0; name[i] != 0; ++i) {
        if (i >= kMaxNameLength || name[i] < 0x20 || name[i] > 0x7E)
            return std::nullopt;
        out.push_back(static_cast<char>(name[i]));
    }
    return out;
}

EValueKind KindOf(const std::string& name)
{
    if (name == "VolumeScalarControl" || name == "AAVolumeScalarControl" || name == "VolumeControl" ||
        name == "AAVolumeControl")
        return EValueKind::Float;
    return EValueKind::Integer;
}

std::optional<double> ReadRawValue(void** value, EValueKind kind)
{
    if (!value || !*value)
        return std::nullopt;
    if (kind == EValueKind::Float) {
        float f = 0;
        // memcpy reads the four bytes without assuming the caller's buffer is aligned.
        std::memcpy(&f, *value, sizeof f);
        if (!std::isfinite(f))
            return std::nullopt;
        return f;
    }
    int32_t i = 0;
    std::memcpy(&i, *value, sizeof i);
    return i;
}

int32_t ReadParameter(void** parameter, int32_t fallback)
{
    if (!parameter || !*parameter)
        return fallback;
    int32_t i = 0;
    std::memcpy(&i, *parameter, sizeof i);
    return i;
}

bool WriteText(void** value, const std::string& text, size_t capacity)
{
    if (!value || !*value || capacity == 0)
        return false;
    // One byte is kept for the NUL: with capacity 4, "12345" is written as "123".
    const size_t n = std::min(text.size(), capacity - 1);
    char* out = static_cast<char*>(*value);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return true;
}

std::string FormatValue(double v, EValueKind kind)
{
    char text[64];
    if (kind == EValueKind::Float)
        std::snprintf(text, sizeof text, "%.2f", v);
    else
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(std::llround(v)));
    return text;
}

std::optional<double> CValueStore::Get(int32_t handle, const std::string& name) const
{
    const auto it = m_values.find({handle, name});
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

double ClampValue(const std::string& name, double v)
{
    // Suffix tests come first, so "AAMuteControl" becomes 0/1 and "AAVolumeScalarControl" stays in
    // 0..1. A switch set to 5 is stored as 1, and an EQ_Slider of 30.4 as 24.
    if (EndsWith(name, "ScalarControl"))
        return std::clamp(v, 0.0, 1.0);
    if (EndsWith(name, "MuteControl") || StartsWith(name, "Enable_"))
        return v != 0 ? 1 : 0;
    if (StartsWith(name, "EQ_Slider"))
        return std::clamp(std::round(v), -24.0, 24.0);
    if (name == "MagicVoice_Selection")
        return std::clamp(std::round(v), 0.0, 3.0);
    if (KindOf(name) == EValueKind::Integer)
        return std::clamp(std::round(v), -2147483648.0, 2147483647.0);
    // Float levels in dB pass through unchanged.
    return v;
}

} // namespace OsConf
