#pragma once
// The constant tables of the host lighting engine, shared by every device
// kind's lighting preview.
#include <array>
#include <cstdint>

struct SRgb {
    uint8_t red, green, blue;
    bool operator==(const SRgb&) const = default;
};

namespace LightingTables {

// 192 colours around the wheel, stored twice so that index + offset never
// needs a wrap.
extern const std::array<SRgb, 384> ColourWheel;

// A position on the 192-step wheel, wrapped either way.
inline uint8_t Wheel192(int v) { return static_cast<uint8_t>(((v % 192) + 192) % 192); }
extern const std::array<SRgb, 4> FourColours;
// 128 levels, dark to bright to dark.
extern const std::array<uint8_t, 128> BreathingCurve;
// 96 levels: entries 16..63 of the breathing curve, then the same reversed.
extern const std::array<uint8_t, 96> WaveTable;
// By brightness 0..4.
extern const std::array<uint8_t, 5> BrightnessLevels;
// By speed 0..4, in units of 200 ms.
extern const std::array<uint8_t, 5> FlashPeriods;

// Records come from profile documents and devices: levels past the table
// read as the last entry instead of past the end.
inline uint8_t BrightnessLevel(uint8_t brightness) { return BrightnessLevels[brightness < 5 ? brightness : 4]; }
inline uint32_t FlashPeriodMs(uint8_t speed) { return FlashPeriods[speed < 5 ? speed : 4] * 200u; }

} // namespace LightingTables
