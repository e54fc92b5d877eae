// The mouse's light preview on its fifteen LEDs: counted ticks and step
// periods, the mouse's wave, flow and reactive steps, the user's sequences,
// and a still picture that stops costing anything.
#include "devices/LightingTables.h"
#include "devices/mouse/MouseButtons.h"
#include "devices/mouse/MouseConfigPage.h"
#include "devices/mouse/MousePreview.h"
#include "panels/MouseSettingPanel.h"

#include <gtest/gtest.h>

namespace {

using namespace LightingTables;

class MousePreview : public ::testing::Test {
protected:
    void SetUp() override { m_engine.SetLightCount(CMousePreview::kLeds); }
    void Light(uint8_t mode, uint8_t speed, uint8_t fx, uint8_t multi, uint8_t r = 255, uint8_t g = 0, uint8_t b = 0)
    {
        LightRecord l;
        l.SelectItem = mode, l.Light = 4, l.Speed = speed, l.Fx = fx, l.MultiColor = multi, l.Red = r, l.Green = g, l.Blue = b;
        m_engine.SetEffect(l.Light, l.Speed, l.Fx == 0, l.MultiColor != 0, r, g, b);
        m_preview.SetLight(l);
    }
    // Passes 2 ms apart until the next step; the ticks it took.
    int TicksToNextStep()
    {
        for (int ticks = 1; ticks < 100; ++ticks)
            if (m_preview.Turn(m_now += 2))
                return ticks;
        return -1;
    }
    SRgb Colour(int led) const
    {
        const uint32_t e = m_engine.GetLedEntry(led);
        return {static_cast<uint8_t>(e), static_cast<uint8_t>(e >> 8), static_cast<uint8_t>(e >> 16)};
    }
    int Level(int led) const { return static_cast<int>(m_engine.GetLedEntry(led) >> 24); }

    CLightEngine m_engine;
    CMousePreview m_preview{m_engine};
    uint32_t m_now = 1000;
};

TEST_F(MousePreview, EachSpeedStepsAfterItsCountOfTicks)
{
    m_preview.Turn(m_now);  // the first pass only starts the count
    for (auto [speed, period] : std::initializer_list<std::pair<uint8_t, int>>{{0, 28}, {1, 23}, {2, 18}, {3, 13}, {4, 7}}) {
        Light(1, speed, 1, 1);
        TicksToNextStep();  // the counter restarts at a step
        EXPECT_EQ(TicksToNextStep(), period) << int(speed);
        EXPECT_EQ(TicksToNextStep(), period) << int(speed);
    }
}

TEST_F(MousePreview, ATickIsCountedOnlyWhenTwoMillisecondsHavePassed)
{
    Light(1, 4, 1, 1);
    m_preview.Turn(m_now);
    const uint64_t before = m_preview.TickCount();
    for (int i = 0; i < 20; ++i)
        m_preview.Turn(++m_now);  // 1 ms apart
    EXPECT_EQ(m_preview.TickCount() - before, 10u);
}

TEST_F(MousePreview, WaveGivesEachColumnItsOwnColour)
{
    Light(0, 4, 1, 1);
    m_preview.Turn(m_now);
    ASSERT_GT(TicksToNextStep(), 0);
    // Phase 1, so column 0 shows wheel entry 2 and each column 7 further on.
    for (int c = 0; c < CMousePreview::kColumns; ++c)
        for (int led : CMousePreview::Columns[static_cast<size_t>(c)]) {
            if (led < 0)
                continue;
            EXPECT_EQ(Colour(led), ColourWheel[static_cast<size_t>(2 + 7 * c)]) << led;
            EXPECT_EQ(Level(led), 255) << led;
        }
    // Single colour backwards: the phase wraps to 95, levels from the wave table.
    Light(0, 4, 0, 0, 10, 20, 30);
    ASSERT_GT(TicksToNextStep(), 0);
    ASSERT_GT(TicksToNextStep(), 0);
    EXPECT_EQ(Colour(13), (SRgb{10, 20, 30}));
    EXPECT_EQ(Level(0), 255 * WaveTable[0] / 256);
    EXPECT_EQ(Level(14), 255 * WaveTable[42] / 256);
}

TEST_F(MousePreview, FlowRunsALitColumnAlongTheRingAndFadesItBehind)
{
    Light(5, 4, 1, 0, 0, 0, 255);
    m_preview.Turn(m_now);
    ASSERT_GT(TicksToNextStep(), 0);
    EXPECT_EQ(Level(0), 255 * 215 / 256);  // column 0 lit and decayed once
    EXPECT_EQ(Level(13), Level(0));
    EXPECT_EQ(Level(1), 0);
    EXPECT_EQ(Colour(0), (SRgb{0, 0, 255}));
    ASSERT_GT(TicksToNextStep(), 0);
    EXPECT_EQ(Level(1), 255 * 215 / 256);  // the next column
    EXPECT_EQ(Level(0), 255 * 175 / 256);  // fading
    // Backwards the ring runs down: after the start position the lit place
    // comes round to column 6 first, 17 steps later.
    Light(9, 4, 0, 0);
    Light(5, 4, 0, 0);
    for (int i = 0; i < 17; ++i)
        ASSERT_GT(TicksToNextStep(), 0);
    EXPECT_EQ(Level(6), 0);
    ASSERT_GT(TicksToNextStep(), 0);
    EXPECT_EQ(Level(6), 255 * 215 / 256);
    EXPECT_EQ(Level(14), Level(6));
    EXPECT_EQ(Level(5), 0);
}

TEST_F(MousePreview, ReactiveLightsRiseOnAPressAndFallBack)
{
    Light(6, 4, 0, 0, 0, 255, 0);
    EXPECT_FALSE(CMousePreview(m_engine).TriggerPress());  // another preview, no mode yet
    m_preview.Turn(m_now);
    ASSERT_GT(TicksToNextStep(), 0);
    EXPECT_EQ(Level(0), 0);
    EXPECT_FALSE(m_preview.NeedsTurns());
    ASSERT_TRUE(m_preview.TriggerPress());
    EXPECT_TRUE(m_preview.NeedsTurns());
    ASSERT_GT(TicksToNextStep(), 0);
    EXPECT_EQ(m_preview.LedState(0), 2);
    EXPECT_EQ(Level(0), 255 * 255 / 256);
    ASSERT_GT(TicksToNextStep(), 0);
    EXPECT_EQ(m_preview.LedLevel(0), 240);
    for (int i = 0; i < 16; ++i)
        ASSERT_GT(TicksToNextStep(), 0);
    EXPECT_EQ(m_preview.LedLevel(0), 0);
    EXPECT_EQ(m_preview.LedState(0), 0);
    EXPECT_FALSE(m_preview.NeedsTurns());
    // Another mode takes no press.
    Light(3, 4, 0, 0);
    EXPECT_FALSE(m_preview.TriggerPress());
}

TEST_F(MousePreview, AStillPictureIsComputedOnceAndThenNeedsNoTurns)
{
    Light(3, 4, 0, 0, 1, 2, 3);
    EXPECT_TRUE(m_preview.NeedsTurns());  // the first step is still to come
    m_preview.Turn(m_now);
    ASSERT_GT(TicksToNextStep(), 0);
    EXPECT_EQ(Colour(7), (SRgb{1, 2, 3}));
    EXPECT_FALSE(m_preview.NeedsTurns());
    const uint64_t version = m_preview.FrameVersion();
    for (int i = 0; i < 3; ++i)
        ASSERT_GT(TicksToNextStep(), 0);
    EXPECT_EQ(m_preview.FrameVersion(), version);  // nothing to repaint or send
    // A moving effect keeps the version moving.
    Light(1, 4, 1, 1);
    ASSERT_GT(TicksToNextStep(), 0);
    ASSERT_GT(TicksToNextStep(), 0);
    EXPECT_GT(m_preview.FrameVersion(), version);
    EXPECT_TRUE(m_preview.NeedsTurns());
}

TEST_F(MousePreview, TheUsersLightRunsItsStepsAndAnEmptyOneTurnsTheLedsOff)
{
    Light(3, 4, 0, 0, 9, 9, 9);
    m_preview.Turn(m_now);
    ASSERT_GT(TicksToNextStep(), 0);
    Light(12, 4, 0, 0);
    m_preview.SetSequence({});
    ASSERT_GT(TicksToNextStep(), 0);
    EXPECT_EQ(m_engine.GetLedEntry(5), 0u);
    EXPECT_FALSE(m_preview.NeedsTurns());

    EffectStep steady;
    steady.Mode = 1, steady.Brightness = 2, steady.Speed = 4, steady.Red = 7, steady.Time = 40;
    EffectStep cycle;
    cycle.Mode = 5, cycle.Brightness = 4, cycle.Speed = 4, cycle.Time = 1000;
    m_preview.SetSequence({steady, cycle});
    for (int i = 0; i < 7; ++i)
        m_preview.Turn(m_now += 2);
    EXPECT_EQ(m_engine.GetLedEntry(5), CLightEngine::Pack(7, 0, 0, 255 * BrightnessLevel(2) / 256));
    for (int i = 0; i < 20; ++i)
        m_preview.Turn(m_now += 2);  // past 40 ms: the colour cycle
    EXPECT_EQ(Level(5), 255 * 255 / 256);
    EXPECT_TRUE(m_preview.NeedsTurns());
}

// ---- the page codec and the button map, pure ----

TEST(MouseConfigPage, UserModesAndSpeedsOffTheScaleAreWrittenSafely)
{
    struct Case {
        int mode;
        uint8_t speed;
        uint8_t code, speedByte;
    };
    const std::vector<int> values = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0x21};
    for (const Case& c : {Case{9, 0, 0x21, 4}, Case{12, 4, 0, 0}, Case{3, 9, 3, 0}}) {
        MouseConfigPage::SInputs in;
        in.light.SelectItem = static_cast<uint8_t>(c.mode);
        in.light.Speed = c.speed;
        in.modeValues = values;
        const MouseConfigPage::Page p = MouseConfigPage::Build(in);
        EXPECT_EQ(p[1], c.code) << c.mode;
        EXPECT_EQ(p[3], c.speedByte) << c.mode;
    }
    // Read back: a code of the list becomes its index, a stored speed byte
    // past the scale reads as the slowest speed.
    MouseConfigPage::Page page{};
    page[1] = 0x21;
    page[3] = 200;
    const auto a = MouseConfigPage::Adopt(page, values, {});
    EXPECT_EQ(a.light.SelectItem, 9);
    EXPECT_EQ(a.light.Speed, 0);
}

TEST(MouseButtonsMap, TheFirstSlotWithTheFactoryTripleCarriesTheButton)
{
    std::vector<uint8_t> raw = {0x10, 2, 0, 0x10, 1, 0, 0x10, 1, 0, 0x13, 3, 0};
    const MouseButtons::SlotMap m = MouseButtons::BuildSlotMap(raw.data(), 4);
    EXPECT_EQ(m[0], 1);  // the first of the two left-button slots
    EXPECT_EQ(m[1], 0);
    EXPECT_EQ(m[7], 3);
    EXPECT_EQ(m[2], MouseButtons::kAbsent);
    // Slots past the count are not looked at.
    EXPECT_EQ(MouseButtons::BuildSlotMap(raw.data(), 1)[0], MouseButtons::kAbsent);
}

TEST(MouseButtonsMap, ARemappedButtonKeepsTheSlotItHadUnlessItIsGoneOrTaken)
{
    auto map = [](std::initializer_list<uint8_t> first) {
        MouseButtons::SlotMap m;
        m.fill(MouseButtons::kAbsent);
        std::copy(first.begin(), first.end(), m.begin());
        return m;
    };
    struct Case {
        const char* what;
        MouseButtons::SlotMap found, remembered;
        int slotCount;
        MouseButtons::SlotMap merged;
    };
    for (const Case& c : {
             Case{"remapped buttons 3 and 4 keep their slots", map({0, 1, 2}), map({0, 1, 2, 3, 4}), 11, map({0, 1, 2, 3, 4})},
             Case{"a found button wins over the remembered slot", map({0, 1, 2, 6}), map({0, 1, 2, 3}), 11, map({0, 1, 2, 6})},
             Case{"a slot another button holds now stays with it", map({0, 4}), map({0, 1, 2, 3, 4}), 11, map({0, 4, 2, 3})},
             Case{"a slot past the mouse's count is not taken", map({0, 1}), map({0, 1, 2, 9}), 5, map({0, 1, 2})},
             Case{"nothing remembered leaves the button absent", map({0, 1}), map({}), 11, map({0, 1})},
         })
        EXPECT_EQ(MouseButtons::MergeSlotMap(c.found, c.remembered, c.slotCount), c.merged) << c.what;
}

// ---- the DPI scale of the settings panel ----

TEST(MouseDpiScale, PositionsAndTypedValuesRoundTrip)
{
    const SDpiScale plain{50, 100, 200, 0x1234};
    EXPECT_EQ(plain.DpiOf(10), 600);
    struct Case {
        int typed, position;
    };
    for (const Case& c : {Case{630, 10}, Case{0, 0}, Case{99, 0}, Case{100, 0}, Case{149, 0}, Case{150, 1}, Case{99999, 200}})
        EXPECT_EQ(plain.PositionOf(c.typed), c.position) << c.typed;
    const SDpiScale twoSlope{100, 100, 153, 0x3325};
    EXPECT_EQ(twoSlope.DpiOf(48), 4900);
    EXPECT_EQ(twoSlope.DpiOf(50), 5300);
    for (int p = 0; p <= 153; ++p)
        EXPECT_EQ(twoSlope.PositionOf(twoSlope.DpiOf(p)), p) << p;
    EXPECT_EQ(twoSlope.PositionOf(5399), 50);  // between two positions: the lower
    EXPECT_EQ(twoSlope.HighestDpi(), 4900 + 105 * 200);
}

}  // namespace
