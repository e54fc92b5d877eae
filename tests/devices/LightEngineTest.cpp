/*
 * Unit tests fix the lighting tables and the light engine's stepping: the colour wheel, breathing
 * and wave tables and the level lookups, the Step wrap helper, breathing, flash and four-colour
 * flash timing, stream-frame packing, reactive decay and the trigger mask, and two threads sharing
 * one engine. Each test builds its own engine, sets the light count first and then drives the
 * steps by hand. The flash steps take explicit millisecond times, so no clock is read. Entries are
 * written and compared through CLightEngine::Pack.
 */
#include "devices/LightEngine.h"
#include "devices/LightingTables.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace LightingTables;

namespace {

// A packed entry keeps the level in its top byte and red in its lowest; these tests read only
// these two parts.
uint8_t LevelOf(uint32_t e) { return static_cast<uint8_t>(e >> 24); }
uint8_t RedOf(uint32_t e) { return static_cast<uint8_t>(e); }

} // namespace

TEST(LightingTables, WheelCurvesAndLevelsHoldTheirFixedValues)
{
    EXPECT_EQ(ColourWheel[0], (SRgb{255, 1, 0}));
    EXPECT_EQ(ColourWheel[31], (SRgb{255, 255, 0}));
    EXPECT_EQ(ColourWheel[32], (SRgb{248, 255, 0}));
    EXPECT_EQ(ColourWheel[63], (SRgb{0, 255, 0}));
    EXPECT_EQ(ColourWheel[64], (SRgb{0, 255, 1}));
    EXPECT_EQ(ColourWheel[127], (SRgb{0, 0, 255}));
    EXPECT_EQ(ColourWheel[159], (SRgb{255, 0, 255}));
    EXPECT_EQ(ColourWheel[191], (SRgb{255, 0, 0}));
    // Entries 192 to 383 repeat entries 0 to 191 one for one, so an index past 191 reads the same
    // colour as that index minus 192.
    for (int i = 0; i < 192; ++i)
        EXPECT_EQ(ColourWheel[i], ColourWheel[192 + i]);

    EXPECT_EQ(BreathingCurve[0], 0);
    EXPECT_EQ(BreathingCurve[63], 255);
    EXPECT_EQ(BreathingCurve[64], 255);
    EXPECT_EQ(BreathingCurve[127], 0);
    EXPECT_EQ(WaveTable[0], 22);
    EXPECT_EQ(WaveTable[47], 255);
    EXPECT_EQ(WaveTable[48], 255);
    EXPECT_EQ(WaveTable[95], 22);
    // Out-of-range records read the last entry, never past the table.
    EXPECT_EQ(BrightnessLevel(2), 135);
    EXPECT_EQ(BrightnessLevel(200), 255);
    EXPECT_EQ(FlashPeriodMs(9), 1400u);
}

TEST(LightEngine, Stepper)
{
    struct Case { bool forward; uint8_t limit, current, amount, next; };
    // Step moves current by amount inside 0 to limit - 1 and wraps at either end. Forward from 127
    // with limit 128 gives 0; backward from 0 gives limit - 1, which is 127 for limit 128 and 191
    // for limit 192.
    for (const auto& c : std::initializer_list<Case>{
             {true, 128, 0, 1, 1}, {true, 128, 127, 1, 0}, {true, 192, 190, 1, 191},
             {false, 128, 0, 1, 127}, {false, 128, 5, 1, 4}, {false, 192, 0, 1, 191},
             {false, 128, 1, 16, 112}})
        EXPECT_EQ(CLightEngine::Step(c.forward, c.limit, c.current, c.amount), c.next)
            << c.forward << " " << int(c.limit) << " " << int(c.current);
}

TEST(LightEngine, BreathingGoesDarkToDarkIn128StepsAndAdvancesTheColour)
{
    CLightEngine e;
    e.SetLightCount(3);
    e.SetEffect(4, 0, false, true, 0, 0, 0);
    std::vector<uint8_t> levels;
    for (int i = 0; i < 128; ++i) {
        e.StepBreathing();
        levels.push_back(LevelOf(e.GetLedEntry(2)));
    }
    EXPECT_EQ(levels[126], 0);          // step 127: dark
    EXPECT_EQ(e.StepCounter(), 0);      // 128th step wrapped to 0: dark again
    EXPECT_EQ(levels.back(), 0);
    EXPECT_EQ(levels[62], 254);         // step 63: 255 * 255 / 256
    // One full breath of 128 steps moves the colour index on by 16.
    EXPECT_EQ(e.ColourIndex(), 16);

    // 13 breaths in all bring the colour back to the start.
    std::vector<int> indexes;
    // This loop adds 12 breaths, so 13 in all. After 12 breaths the index is 12 x 16 = 192; the
    // 13th breath brings it back to 0.
    for (int breath = 1; breath < 13; ++breath) {
        for (int i = 0; i < 128; ++i)
            e.StepBreathing();
        indexes.push_back(e.ColourIndex());
    }
    EXPECT_EQ(indexes[10], 192);
    EXPECT_EQ(indexes[11], 0);
}

TEST(LightEngine, FlashTogglesByItsSpeedPeriod)
{
    struct Case { uint8_t speed; uint32_t period; };
    // Speed 0 gives a 5600 ms period and speed 4 gives 1400 ms. The phase holds through t + period
    // - 1 and turns only when a whole period has passed.
    for (const auto& c : std::initializer_list<Case>{{0, 5600}, {4, 1400}}) {
        CLightEngine e;
        e.SetLightCount(1);
        e.SetEffect(4, c.speed, false, false, 10, 20, 30);
        uint32_t t = 100000;
        e.StepFlash(t);                            // first toggle: on
        EXPECT_EQ(e.FlashPhase(), 1);
        EXPECT_EQ(e.GetLedEntry(0), CLightEngine::Pack(10, 20, 30, 255));
        e.StepFlash(t + c.period - 1);
        EXPECT_EQ(e.FlashPhase(), 1) << int(c.speed);
        e.StepFlash(t + c.period);
        EXPECT_EQ(e.FlashPhase(), 0) << int(c.speed);
        EXPECT_EQ(e.GetLedEntry(0), 0u);
        EXPECT_EQ(e.StepCounter(), 32);            // grows by 16 per toggle
    }
    CLightEngine four;
    four.SetLightCount(1);
    // Each round applies the effect again and then steps a full 1400 ms later, so every one of the
    // five steps moves the counter on.
    for (uint32_t t = 0, n = 0; n < 5; ++n, t += 1400) {
        four.SetEffect(4, 4, false, false, 0, 0, 0);
        four.StepFlashFourColours(t + 1400);
    }
    EXPECT_EQ(four.StepCounter(), 1);              // 0..3, then round again
}

TEST(LightEngine, StreamFrameScalesByLevelAndSkipsLight170)
{
    CLightEngine e;
    e.SetLightCount(171);
    e.SetLedEntry(0, CLightEngine::Pack(255, 128, 0, 128));
    e.SetLedEntry(169, CLightEngine::Pack(255, 255, 255, 255));
    e.SetLedEntry(170, CLightEngine::Pack(255, 255, 255, 255));
    e.SetLedEntry(171, 0xFFFFFFFF);  // out of range: ignored
    EXPECT_EQ(e.GetLedEntry(171), 0u);
    uint8_t frame[CLightEngine::kStreamBufferSize];
    // With 171 lights the frame holds 510 bytes, three per light for lights 0 to 169, and light
    // 170 is left out. Entry 0 at level 128 scales 255 to 127 and 128 to 64. Light 169 at level
    // 255 gives 255 * 255 / 256 = 254 at byte 507.
    EXPECT_EQ(e.BuildStreamFrame(frame), 510u);
    EXPECT_EQ(frame[0], 127);
    EXPECT_EQ(frame[1], 64);
    EXPECT_EQ(frame[2], 0);
    EXPECT_EQ(frame[507], 254);
    EXPECT_EQ(frame[510], 0);
    EXPECT_EQ(frame[511], 0);
}

TEST(LightEngine, ReactiveDecayTriggerAndRotation)
{
    CLightEngine e;
    struct Case { int mode; std::vector<int> seq; };
    // The value is set back to 255 before each mode, and each mode then follows its own falling
    // sequence. Mode 29 is the mode the stepping keyboard in the thread tests uses.
    for (const auto& c : std::initializer_list<Case>{
             {0, {215, 175, 135, 95, 65, 35, 20, 12, 11}},
             {29, {210, 165, 120, 85, 60, 50, 40, 30, 25, 20, 15, 14}},
             {3, {215, 175, 135, 95, 65, 35, 25, 17, 9, 8}}}) {
        e.SetReactiveValue(5, 255);
        for (int expected : c.seq) {
            e.DecayReactiveLight(5, c.mode);
            EXPECT_EQ(e.ReactiveValue(5), expected) << "mode " << c.mode;
        }
    }
    e.SetReactiveValue(7, 0);
    e.DecayReactiveLight(7, 0);
    EXPECT_EQ(e.ReactiveValue(7), 0);
    e.DecayReactiveLight(500, 0);  // out of range: nothing

    e.ResetReactiveLights();
    e.SetTriggerFlag(0, true);
    e.SetTriggerFlag(22, true);
    e.TriggerReactiveLights();  // first 9 positions only
    EXPECT_EQ(e.ReactiveValue(0), 255);
    EXPECT_EQ(e.ReactiveValue(22), 0);
    e.RotateTriggerMask(true);  // up: last to the front
    EXPECT_TRUE(e.TriggerFlag(0));
    EXPECT_TRUE(e.TriggerFlag(1));
    EXPECT_FALSE(e.TriggerFlag(22));
    // Two rotations down undo the one rotation up and then move every flag one place further. The
    // flags at 0 and 1 end at 22 and 21 of the 23 positions.
    e.RotateTriggerMask(false);
    e.RotateTriggerMask(false);  // down: first to the end
    EXPECT_TRUE(e.TriggerFlag(21));
    EXPECT_TRUE(e.TriggerFlag(22));
    EXPECT_FALSE(e.TriggerFlag(0));
}

TEST(LightEngine, ALightingThreadAndAPainterShareTheFrameWithoutRaces)
{
    CLightEngine e;
    e.SetLightCount(CLightEngine::kMaxLights);
    e.SetEffect(4, 2, false, true, 0, 0, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> steps{0};
    std::thread lighting([&] {
        for (uint32_t t = 0; !stop.load(); t += 5, ++steps) {
            e.StepBreathing();
            e.StepFlash(t);
            e.TriggerReactiveLights();
            for (int i = 0; i < CLightEngine::kMaxLights; ++i)
                e.DecayReactiveLight(i, 0);
        }
    });
    uint8_t frame[CLightEngine::kStreamBufferSize];
    // The painter runs at least 2000 rounds and goes on until the lighting loop has stepped ten
    // times, so the two threads truly overlap.
    for (int round = 0; round < 2000 || steps.load() < 10; ++round) {
        EXPECT_EQ(e.BuildStreamFrame(frame), 510u);
        e.GetLedEntry(round % CLightEngine::kMaxLights);
        e.SetEffect(static_cast<uint8_t>(round % 5), 2, round % 2, true, 1, 2, 3);
        e.SetTriggerFlag(round % 23, true);
    }
    stop = true;
    lighting.join();
    // Once the writers stop, one more step leaves a whole, uniform frame.
    e.StepStatic();
    for (int i = 1; i < CLightEngine::kMaxLights; ++i)
        ASSERT_EQ(e.GetLedEntry(i), e.GetLedEntry(0));
    // Red reads 1, the first colour value given in the painter's last SetEffect call.
    EXPECT_EQ(RedOf(e.GetLedEntry(0)), 1);
}
