#pragma once
// The keyboard's key facts as data: key ids (picture positions 0..169), the
// 3-byte function codes the firmware executes, the factory code of every key
// id, and the vocabulary of functions a key can be given, each with the
// language key of its display name.
#include <array>
#include <cstdint>
#include <optional>

namespace KeyboardKeys {

constexpr int kKeyIdCount = 170;
constexpr int kFnKeyId = 110;
constexpr uint8_t kNoPosition = 255;

// Function types (byte 0 of a code).
enum : uint8_t {
    kTypeNone = 0x00,
    kTypeMouseButton = 0x10,
    kTypeMouseSwing = 0x11,
    kTypeMouseWheel = 0x12,
    kTypeDpi = 0x13,
    kTypeRapidFire = 0x14,
    kTypeKey = 0x20,
    kTypeMedia = 0x30,
    kTypeSystem = 0x40,
    kTypeMacro = 0x70,
    kTypeMacroRepeat = 0x71,
    kTypeGunKey = 0x72,
    kTypeKeyboardFunction = 0xA0,
    kTypeMKey = 0xD0,
};

struct SKeyCode {
    uint8_t type = 0, a = 0, b = 0;
    // type << 16 | a << 8 | b, as the profile stores it.
    int32_t Packed() const { return type << 16 | a << 8 | b; }
    static SKeyCode FromPacked(int32_t v)
    {
        return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    }
    bool IsMacro() const { return type == kTypeMacro || type == kTypeMacroRepeat; }
    bool operator==(const SKeyCode&) const = default;
};

// The factory code of each key id.
extern const std::array<SKeyCode, kKeyIdCount> DefaultKeyTable;

// One row of a function vocabulary: Windows virtual-key code, code, and the
// language key of its name.
struct SFunctionRow {
    uint16_t vk;
    SKeyCode code;
    const char* name;
};

extern const std::array<SFunctionRow, 143> KeyboardKeyTable;
extern const std::array<SFunctionRow, 18> MediaTable;
extern const std::array<SFunctionRow, 3> SystemTable;
extern const std::array<SFunctionRow, 3> DpiTable;
extern const std::array<SFunctionRow, 5> MouseButtonTable;
extern const std::array<SFunctionRow, 11> CombinationTable;

// The language key that names a code, or nothing when it names a macro (its
// name comes from the macro list) or matches no row.
std::optional<const char*> FunctionNameKey(const SKeyCode& code);

}  // namespace KeyboardKeys
