#include "devices/SequencePlayer.h"
#include "devices/LightingTables.h"

#include <gtest/gtest.h>

#include <vector>

using namespace LightingTables;

namespace {

constexpr int kLights = 3;

struct SPut {
    int red = -1, green = -1, blue = -1, level = -1;  // -1: not put this pass
    bool operator==(const SPut&) const = default;
};

EffectStep MakeStep(uint8_t mode, uint8_t speed, int32_t time, uint8_t brightness = 4)
{
    EffectStep s;
    s.Mode = mode;
    s.Speed = speed;
    s.Time = time;
    s.Brightness = brightness;
    s.Red = 10;
    s.Green = 20;
    s.Blue = 30;
    return s;
}

// One pass as the owners run it: the step whose time has come, then its
// drawing; what each light got.
std::vector<SPut> Pass(CSequencePlayer& player, const std::vector<EffectStep>& steps, uint32_t nowMs,
                       uint32_t* ticks = nullptr, uint8_t blinkSpeed = 0)
{
    std::vector<SPut> lights(kLights);
    auto put = [&](int i, uint8_t r, uint8_t g, uint8_t b, int level) { lights.at(i) = {r, g, b, level}; };
    if (const EffectStep* s = player.Advance(nowMs, steps))
        player.Draw(nowMs, *s, kLights, blinkSpeed, ticks, put);
    else
        CSequencePlayer::DrawOff(kLights, put);
    return lights;
}

std::vector<SPut> All(SPut p) { return std::vector<SPut>(kLights, p); }
const std::vector<SPut> kNothing(kLights);

}  // namespace

TEST(SequencePlayer, MovesOnWhenAStepsTimeHasPassedAndWrapsToTheFirst)
{
    CSequencePlayer player;
    EXPECT_EQ(player.Advance(0, {}), nullptr);
    const std::vector<EffectStep> steps{MakeStep(1, 4, 100), MakeStep(1, 4, -5), MakeStep(1, 4, 50)};
    struct SCase {
        uint32_t now;
        size_t index;
    };
    // The first pass starts step 0; a negative time counts as 0.
    for (const SCase& c : {SCase{1000, 0}, {1099, 0}, {1100, 1}, {1100, 2}, {1149, 2}, {1150, 0}}) {
        const EffectStep* s = player.Advance(c.now, steps);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(player.Index(), c.index) << c.now;
        EXPECT_EQ(s, &steps[c.index]) << c.now;
    }
    player.Restart();
    player.Advance(5000, steps);
    EXPECT_EQ(player.Index(), 0u);
}

TEST(SequencePlayer, AnEmptySequenceTurnsEveryLightOff)
{
    CSequencePlayer player;
    EXPECT_EQ(Pass(player, {}, 0), All({0, 0, 0, 0}));
}

TEST(SequencePlayer, DrawsOnceItsPeriodOfTicksIsReachedCountedByItselfOrByTheOwner)
{
    const SPut steady{10, 20, 30, 255 * 255 / 256};
    // Steady at speed 4: every 7th tick; colour cycle at speed 4: every tick.
    const std::vector<EffectStep> steps{MakeStep(1, 4, 100000)};
    CSequencePlayer own;
    for (uint32_t t = 0; t < 6; ++t)
        EXPECT_EQ(Pass(own, steps, t), kNothing) << t;
    EXPECT_EQ(Pass(own, steps, 6), All(steady));
    EXPECT_EQ(Pass(own, steps, 7), kNothing);

    // The owner's count is taken as it is and cleared by a drawing step.
    CSequencePlayer owner;
    uint32_t ticks = 6;
    EXPECT_EQ(Pass(owner, steps, 0, &ticks), kNothing);
    EXPECT_EQ(ticks, 6u);
    ticks = 7;
    EXPECT_EQ(Pass(owner, steps, 1, &ticks), All(steady));
    EXPECT_EQ(ticks, 0u);

    CSequencePlayer cycle;
    EXPECT_EQ(Pass(cycle, {MakeStep(5, 4, 100000)}, 0)[0].level, 255 * 255 / 256);
    EXPECT_EQ(Pass(cycle, {MakeStep(5, 4, 100000)}, 1)[0].red, ColourWheel[2].red);
}

TEST(SequencePlayer, TheFirstBlinkComesAtOnceOrOnePeriodAfterTheFirstPass)
{
    const std::vector<EffectStep> steps{MakeStep(2, 0, 100000)};
    const SPut on{10, 20, 30, 255 * 255 / 256}, off{0, 0, 0, 0};
    struct SCase {
        bool fromFirstPass;
        SPut first;
    };
    for (const SCase& c : {SCase{false, off}, SCase{true, on}}) {
        CSequencePlayer player({.blinkFromFirstPass = c.fromFirstPass});
        // Blink speed 4: 1400 ms a phase, whatever the step's own speed.
        EXPECT_EQ(Pass(player, steps, 10000, nullptr, 4), All(c.first)) << c.fromFirstPass;
        EXPECT_EQ(Pass(player, steps, 11399, nullptr, 4), All(c.first)) << c.fromFirstPass;
        EXPECT_NE(Pass(player, steps, 11400, nullptr, 4), All(c.first)) << c.fromFirstPass;
    }
}

TEST(SequencePlayer, BreathingAfterAColourCycleWrapsItsPhaseByTheEngineStepperOrModulo128)
{
    // 150 colour-cycle ticks leave the phase at 150, past the breathing curve.
    const std::vector<EffectStep> steps{MakeStep(5, 4, 1000), MakeStep(0, 4, 100000)};
    struct SCase {
        bool engineStepper;
        int level;  // breathing curve at the next phase, at brightness 4
    };
    for (const SCase& c : {SCase{true, BreathingCurve[0] * 255 / 256}, SCase{false, BreathingCurve[23] * 255 / 256}}) {
        CSequencePlayer player({.engineStepper = c.engineStepper});
        for (uint32_t t = 0; t < 150; ++t)
            Pass(player, steps, t);
        // Breathing at speed 4 draws on its 7th tick.
        for (uint32_t t = 1000; t < 1006; ++t)
            EXPECT_EQ(Pass(player, steps, t), kNothing);
        EXPECT_EQ(Pass(player, steps, 1006), All({10, 20, 30, c.level})) << c.engineStepper;
    }
}
