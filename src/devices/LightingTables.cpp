/*
 * Builds the lighting lookup tables at compile time: a hue wheel, a breathing curve, a wave curve,
 * and the brightness and flash tables indexed by speed or brightness 0..4. Every table is a
 * constant array that the light engine and the LED effects read by index.
 */
#include "devices/LightingTables.h"

namespace LightingTables {

namespace {

// One sixth of the wheel: the rising channel's 32 values.
constexpr std::array<uint8_t, 32> kRise = {
    1, 3, 5, 7, 10, 14, 18, 22, 26, 32, 38, 44, 50, 57, 65, 73,
    81, 89, 99, 109, 119, 129, 140, 152, 164, 176, 188, 200, 213, 227, 241, 255};
// The falling channel's 32 values (the rise mirrored, ending at 0).
constexpr std::array<uint8_t, 32> kFall = {
    248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124, 114, 104, 94, 85, 77,
    69, 61, 53, 47, 41, 35, 29, 24, 20, 16, 12, 8, 6, 4, 2, 0};

// Six segments of 32 entries walk the hue circle in 192 colours. The second copy lets an index of
// up to 383 be read without wrapping; for example, wheel[200] equals wheel[8].
constexpr std::array<SRgb, 384> MakeWheel()
{
    std::array<SRgb, 384> wheel {};
    for (int i = 0; i < 32; ++i) {
        wheel[i] = {255, kRise[i], 0};          // red -> yellow
        wheel[32 + i] = {kFall[i], 255, 0};     // yellow -> green
        wheel[64 + i] = {0, 255, kRise[i]};     // green -> cyan
        wheel[96 + i] = {0, kFall[i], 255};     // cyan -> blue
        wheel[128 + i] = {kRise[i], 0, 255};    // blue -> magenta
        wheel[160 + i] = {255, 0, kFall[i]};    // magenta -> red
    }
    for (int i = 0; i < 192; ++i)
        wheel[192 + i] = wheel[i];
    return wheel;
}

constexpr std::array<uint8_t, 64> kBreathRise = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 18, 20,
    22, 24, 27, 30, 33, 36, 39, 42, 45, 49, 53, 57, 61, 65, 69, 73,
    77, 81, 85, 89, 94, 99, 104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
    158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};

// The curve rises over 0..63 and mirrors the rise over 64..127, so curve[0] = curve[127] = 0 and
// curve[63] = curve[64] = 255.
constexpr std::array<uint8_t, 128> MakeBreathing()
{
    std::array<uint8_t, 128> curve {};
    for (int i = 0; i < 64; ++i) {
        curve[i] = kBreathRise[i];
        curve[127 - i] = kBreathRise[i];
    }
    return curve;
}

// The wave uses only rise entries 16..63, so its lowest value is 22 and it never goes fully dark.
constexpr std::array<uint8_t, 96> MakeWave()
{
    std::array<uint8_t, 96> wave {};
    for (int i = 0; i < 48; ++i) {
        wave[i] = kBreathRise[16 + i];
        wave[95 - i] = kBreathRise[16 + i];
    }
    return wave;
}

} // namespace

const std::array<SRgb, 384> ColourWheel = MakeWheel();
const std::array<SRgb, 4> FourColours = {{{0, 255, 180}, {0, 255, 0}, {255, 255, 255}, {255, 0, 0}}};
const std::array<uint8_t, 128> BreathingCurve = MakeBreathing();
const std::array<uint8_t, 96> WaveTable = MakeWave();
// BrightnessLevels is indexed by brightness setting 0..4.
const std::array<uint8_t, 5> BrightnessLevels = {0, 80, 135, 195, 255};
// A higher speed index means fewer counted passes between steps.
const std::array<uint8_t, 5> FlashPeriods = {28, 23, 18, 13, 7};

} // namespace LightingTables
