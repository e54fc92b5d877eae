#pragma once
// The in-memory records that the profile data objects exchange with the
// device objects and panels. Byte fields are bytes; the packing into 32-bit
// words is explicit (little-endian byte order within a word).
#include <array>
#include <cstdint>
#include <string>

// The light record: fifteen one-byte fields without gaps. Bytes 8-10 live in
// memory only. A per-LED light-list entry uses the same record: mode in
// SelectItem, brightness in Light, speed in Speed, direction in Fx,
// multicolour in MultiColor, and Spare[2] (byte 10) is its present flag.
struct LightRecord {
    uint8_t SelectItem = 0;  // 0
    uint8_t Light = 0;       // 1
    uint8_t Speed = 0;       // 2
    uint8_t Fx = 0;          // 3
    uint8_t MultiColor = 0;  // 4
    uint8_t Red = 0;         // 5
    uint8_t Green = 0;       // 6
    uint8_t Blue = 0;        // 7
    uint8_t Spare[3] = {};   // 8, 9, 10
    uint8_t ZZCCLedMode = 0; // 11
    uint8_t CustomGroup = 0; // 12
    uint8_t OldLedmode = 0;  // 13
    uint8_t LEDOFF = 0;      // 14

    bool IsPresent() const { return Spare[2] != 0; }
    std::array<uint8_t, 15> Bytes() const;
    // w0 = bytes 0-3, w1 = 4-7, w2 = 8-11, w3 = 12-15 (byte 15 is always 0).
    std::array<uint32_t, 4> ToWords() const;
    // Takes w0, w1, w2, the low 16 bits of w3 and bits 16-23 of w3.
    static LightRecord FromWords(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);
    bool operator==(const LightRecord&) const = default;
};
static_assert(sizeof(LightRecord) == 15, "the light record is fifteen bytes");

// The keyboard's audio-light record: nine one-byte fields.
struct AudioLightRecord {
    uint8_t AudioMode = 0;
    uint8_t BkColorR = 0, BkColorG = 0, BkColorB = 0;
    uint8_t FgColorR = 0, FgColorG = 0, FgColorB = 0;
    uint8_t SevenColorFlags = 0;  // "7ColorFlags"
    uint8_t ColorTypeFlags = 0;   // 1: colour edits act on the foreground

    // w0 = bytes 0-3, w1 = bytes 4-7; byte 8 travels on its own.
    std::array<uint32_t, 2> ToWords() const;
    static AudioLightRecord FromWords(uint32_t w0, uint32_t w1, uint8_t b8);
    bool operator==(const AudioLightRecord&) const = default;
};

// One key (or mouse button) of the key list: current and factory function.
struct KeyRecord {
    uint16_t Key = 0;
    uint8_t Type = 0, Value1 = 0, Value2 = 0;
    uint16_t DefaultKey = 0;
    uint8_t DefaultType = 0, DefaultValue1 = 0, DefaultValue2 = 0;

    // type << 16 | value 1 << 8 | value 2, as stored in the document.
    int32_t Assignment() const { return Type << 16 | Value1 << 8 | Value2; }
    int32_t DefaultAssignment() const { return DefaultType << 16 | DefaultValue1 << 8 | DefaultValue2; }
    bool operator==(const KeyRecord&) const = default;
};

// One per-key custom colour: red, green, blue, alpha.
struct CustomColour {
    uint8_t Red = 0, Green = 0, Blue = 0, Alpha = 0;
    bool operator==(const CustomColour&) const = default;
};

// One DPI stage. On the mouse's page it is nine bytes, see Pack/Unpack.
struct DpiStage {
    uint8_t StageActive = 0;
    uint8_t StageXY = 0;
    uint16_t StageDPIX = 0;  // slider positions, not DPI
    uint16_t StageDPIY = 0;
    uint8_t Red = 0, Green = 0, Blue = 0;

    static constexpr size_t kPackedSize = 9;
    // active, XY, X (LE), Y (LE), red, green, blue.
    void Pack(uint8_t* out) const;
    static DpiStage Unpack(const uint8_t* in);
    bool operator==(const DpiStage&) const = default;
};

// One line-correction choice of the mouse.
struct CorrectRecord {
    uint8_t CorrectPixThresh = 0;
    uint8_t CorrectMinSq = 0;
    uint8_t CorrectSelect = 0;
    std::wstring CorrectName;
    bool operator==(const CorrectRecord&) const = default;
};

// One step of a saved light's effect sequence.
struct EffectStep {
    uint8_t Mode = 0, Brightness = 0, Speed = 0, Direction = 0, MultiColor = 0;
    uint8_t Red = 0, Green = 0, Blue = 0;
    uint8_t Spare[8] = {};
    int32_t Time = 0;  // milliseconds
    int32_t Cyle = 0;
    bool operator==(const EffectStep&) const = default;
};
