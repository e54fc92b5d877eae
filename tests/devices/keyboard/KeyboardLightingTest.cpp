// The keyboard's lighting picture against a simulated keyboard through the
// real command channel: tick counting, streamed and uploaded frames, per-key
// effects, the effect sequence and the brightness scale.
#include "devices/keyboard/KeyboardLighting.h"
#include "devices/LightingTables.h"
#include "sim/SimDevice.h"
#include "sim/SimFirmwareFacts.h"

#include "../../sim/SimBusFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

namespace {

uint8_t LevelOf(uint32_t e) { return static_cast<uint8_t>(e >> 24); }

LightRecord Mode(uint8_t mode, uint8_t brightness = 4, uint8_t speed = 4)
{
    LightRecord r;
    r.SelectItem = mode;
    r.Light = brightness;
    r.Speed = speed;
    r.Red = 200;
    r.Green = 100;
    r.Blue = 50;
    return r;
}

class KeyboardLighting : public CSimBusTest {
protected:
    void SetUp() override
    {
        CSimBusTest::SetUp();
        sim = &Add(ESimKind::Keyboard);
        ASSERT_TRUE(sim->PlugCable());
        ASSERT_TRUE(OpenChannel(channel, *sim, ESimRoute::Cable));
        // Key id -> LED index, as the simulated keyboard wires its keys.
        leds.fill(255);
        for (const SSimKeyboardKey& key : SimKeyboardKeys())
            leds[key.keyId] = key.led;
        light.SetLedIndexTable(leds.data(), 170);
        light.SetLedCount(sim->Firmware().LightCount());
    }

    // Turns at 2 ms apart, each counting one tick; the steps that ran.
    int Turns(int n)
    {
        int stepped = 0;
        for (int i = 0; i < n; ++i) {
            now += 2;
            stepped += light.Turn(now) ? 1 : 0;
        }
        return stepped;
    }

    CSimDevice* sim = nullptr;
    CCommandChannel channel;
    std::array<uint8_t, 170> leds{};
    CKeyboardLighting light{channel};
    uint32_t now = 1000;
};

TEST_F(KeyboardLighting, SpeedFourStepsOnEveryCountedTickAndSpeedZeroOnEveryFifth)
{
    struct Case { uint8_t mode, speed; int steps; };
    for (const Case c : {Case{5, 4, 20}, Case{5, 0, 4}, Case{10, 4, 20}, Case{10, 0, 4}, Case{16, 4, 5},
                         Case{1, 2, 6}}) {
        light.SetLight(Mode(c.mode, 4, c.speed));
        Turns(1);  // the change itself paints once
        EXPECT_EQ(Turns(20), c.steps) << "mode " << int(c.mode) << " speed " << int(c.speed);
        light.SetLight(Mode(28));
        Turns(1);
    }
    // A turn less than 2 ms after the last counted tick counts nothing.
    light.SetLight(Mode(5, 4, 4));
    Turns(1);
    const uint64_t ticks = light.TickCount();
    EXPECT_FALSE(light.Turn(now + 1));
    EXPECT_EQ(light.TickCount(), ticks);
}

TEST_F(KeyboardLighting, HostDrivenModeStreamsChangedFramesAndSwitchingAwayStopsTheStream)
{
    const int colour[6] = {10, 20, 30, 0, 0, 0};
    light.SetSyncColour(colour, 6);
    light.SetLight(Mode(30, 4));
    Turns(1);
    ASSERT_TRUE(light.IsStreamMode());
    EXPECT_EQ(light.StreamIfChanged(), 1);
    EXPECT_EQ(sim->Firmware().StreamFrameCount(), 1u);
    // The keyboard receives each key at (colour x intensity) >> 8 in its LED slot.
    const auto frame = sim->Firmware().ReadMemory(ESimMemory::StreamFrame, 0, 3 * 170);
    const uint8_t led = leds[43];
    ASSERT_NE(led, 255);
    EXPECT_EQ(frame[3 * led], 10 * 254 >> 8);
    EXPECT_EQ(frame[3 * led + 1], 20 * 254 >> 8);
    EXPECT_EQ(frame[3 * led + 2], 30 * 254 >> 8);
    // An unchanged picture is not sent again.
    Turns(5);
    EXPECT_EQ(light.StreamIfChanged(), 0);
    EXPECT_EQ(sim->Firmware().StreamFrameCount(), 1u);
    // A new colour is.
    const int other[6] = {0, 255, 0, 0, 0, 0};
    light.SetSyncColour(other, 3);
    Turns(1);
    EXPECT_EQ(light.StreamIfChanged(), 1);
    EXPECT_EQ(sim->Firmware().StreamFrameCount(), 2u);

    // Audio mode streams too; away from both nothing goes out.
    light.SetLight(Mode(29));
    const int loud[25] = {2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000,
                          2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000};
    light.FeedAudioLevels(loud, 25);
    Turns(3);
    EXPECT_EQ(light.StreamIfChanged(), 1);
    light.SetLight(Mode(4));
    Turns(4);
    EXPECT_FALSE(light.IsStreamMode());
    const uint32_t sent = sim->Firmware().StreamFrameCount();
    EXPECT_EQ(light.StreamIfChanged(), 0);
    Turns(4);
    EXPECT_EQ(light.StreamIfChanged(), 0);
    EXPECT_EQ(sim->Firmware().StreamFrameCount(), sent);
}

TEST_F(KeyboardLighting, CustomModeUploadsTheSelectedGroupWithCommand0x0B)
{
    std::vector<CKeyboardLighting::ColourGroup> groups(3);
    groups[2][64] = {1, 2, 3, 255};
    groups[2][115] = {250, 251, 252, 255};
    groups[1][64] = {9, 9, 9, 255};
    light.SetCustomGroups(groups);
    LightRecord r = Mode(19);
    r.CustomGroup = 2;
    const uint32_t before = sim->Firmware().CommandCount(0x0B);
    light.SetLight(r);
    EXPECT_GT(sim->Firmware().CommandCount(0x0B), before);
    const auto mem = sim->Firmware().ReadMemory(ESimMemory::CustomLighting, 0, 3 * 170);
    EXPECT_EQ(mem[3 * leds[64]], 1);
    EXPECT_EQ(mem[3 * leds[64] + 2], 3);
    EXPECT_EQ(mem[3 * leds[115] + 1], 251);
    Turns(1);
    EXPECT_EQ(light.Entry(115) & 0xFFFFFF, 250u | 251u << 8 | 252u << 16);

    // A key given the live colour is stored in the group and uploaded.
    ASSERT_EQ(light.SetCustomKeyColour(43), 1);
    EXPECT_EQ(light.CustomGroups()[2][43], (CustomColour{200, 100, 50, 255}));
    EXPECT_EQ(sim->Firmware().ReadMemory(ESimMemory::CustomLighting, 3 * leds[43], 3),
              (std::vector<uint8_t>{200, 100, 50}));
    // Outside mode 19 nothing is uploaded.
    light.SetLight(Mode(6));
    const uint32_t uploads = sim->Firmware().CommandCount(0x0B);
    EXPECT_EQ(light.SetAllCustomColours(true), 0);
    EXPECT_EQ(sim->Firmware().CommandCount(0x0B), uploads);
}

TEST_F(KeyboardLighting, PerKeyBreathingStaysOnWheelColour191)
{
    light.SetLight(Mode(28));
    std::vector<std::optional<LightRecord>> effects(170);
    LightRecord breathe;
    breathe.SelectItem = 0;
    breathe.Light = 4;
    breathe.Speed = 4;
    effects[50] = breathe;
    light.SetCustomEffects(effects, true);
    // Each breath takes 16 turns at speed 4 (counter + 8 past 127); 200
    // breaths pass wheel entry 191.
    uint32_t seen = 0;
    for (int i = 0; i < 200 * 16; ++i) {
        now += 2;
        light.Turn(now);
        if (LevelOf(light.Entry(50)) > 0)
            seen = light.Entry(50) & 0xFFFFFF;
    }
    const SRgb last = LightingTables::ColourWheel[191];
    EXPECT_EQ(seen, uint32_t(last.red) | uint32_t(last.green) << 8 | uint32_t(last.blue) << 16);
    // The other keys keep the mode's picture (off).
    EXPECT_EQ(light.Entry(51), 0u);
}

// Breathing is a whole-keyboard effect: every key the keyboard has breathes
// with the others, the number pad, Print Screen, ` and the menu key included;
// none keeps the colour of the mode before.
TEST_F(KeyboardLighting, EveryKeyOfTheKeyboardBreathesTogether)
{
    for (const uint8_t mode : {uint8_t{5}, uint8_t{26}}) {
        SCOPED_TRACE(int(mode));
        light.SetLight(Mode(4));  // colour cycling on every key first
        Turns(30);
        light.SetLight(Mode(mode));
        std::set<int> levels;
        for (int step = 0; step < 12; ++step) {
            Turns(7);
            const uint8_t level = LevelOf(light.Entry(43));  // a key of the grid
            levels.insert(level);
            for (const SSimKeyboardKey& key : SimKeyboardKeys())
                ASSERT_EQ(LevelOf(light.Entry(key.keyId)), level) << "key " << int(key.keyId);
            if (mode == 26) {
                for (const SSimKeyboardKey& key : SimKeyboardKeys())
                    ASSERT_EQ(light.Entry(key.keyId) & 0xFFFFFF, light.Entry(43) & 0xFFFFFF) << "key " << int(key.keyId);
            }
        }
        EXPECT_GT(levels.size(), 3u) << "the level moves";
    }
}

// The waves run over every key too: each key the keyboard has changes as the
// wave passes, and a key off the grid moves with the grid keys of its row in
// the row wave.
TEST_F(KeyboardLighting, EveryKeyOfTheKeyboardTakesPartInTheWaves)
{
    for (const uint8_t mode : {uint8_t{1}, uint8_t{2}, uint8_t{12}}) {
        SCOPED_TRACE(int(mode));
        light.SetLight(Mode(6));  // one steady colour first
        Turns(10);
        light.SetLight(Mode(mode));
        std::map<int, std::set<uint32_t>> seen;
        for (int step = 0; step < 40; ++step) {
            Turns(5);
            for (const SSimKeyboardKey& key : SimKeyboardKeys())
                seen[key.keyId].insert(light.Entry(key.keyId));
            if (mode == 12) {
                EXPECT_EQ(light.Entry(21), light.Entry(22)) << "` with 1";
                EXPECT_EQ(light.Entry(39), light.Entry(23)) << "Num / with 2";
            }
        }
        for (const auto& [key, entries] : seen)
            EXPECT_GT(entries.size(), 2u) << "key " << key << " stands still";
    }
}

TEST_F(KeyboardLighting, EmptyEffectSequenceDarkensThePicture)
{
    light.SetLight(Mode(4));
    Turns(3);
    ASSERT_GT(LevelOf(light.Entry(43)), 0);
    light.SetEffectSequence({});
    light.SetLight(Mode(20));
    Turns(2);
    for (int k = 0; k < 170; ++k)
        EXPECT_EQ(light.Entry(k), 0u) << k;
    EXPECT_FALSE(light.NeedsTurns());

    // A one-step steady sequence shows its colour at its brightness.
    EffectStep s;
    s.Mode = 1;
    s.Brightness = 2;
    s.Speed = 4;
    s.Red = 7;
    s.Time = 1000;
    light.SetEffectSequence({s});
    Turns(10);
    EXPECT_EQ(light.Entry(43), 7u | uint32_t(255 * 135 / 256) << 24);
}

TEST_F(KeyboardLighting, BrightnessZeroGivesIntensityZeroEverywhere)
{
    std::vector<std::optional<LightRecord>> none(170);
    for (uint8_t mode = 1; mode <= 30; ++mode) {
        LightRecord r = Mode(mode, 0, 4);
        r.MultiColor = mode % 2;
        light.SetLight(r);
        light.TriggerRipple(69);
        const int loud[25] = {1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500,
                              1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500};
        light.FeedAudioLevels(loud, 25);
        Turns(12);
        for (int k = 0; k < 170; ++k)
            ASSERT_EQ(LevelOf(light.Entry(k)), 0) << "mode " << int(mode) << " key " << k;
    }
}

TEST_F(KeyboardLighting, StillPicturesMoveTheFrameVersionOnlyWhenTheyChange)
{
    light.SetLight(Mode(6));
    Turns(1);
    const uint64_t v = light.FrameVersion();
    Turns(30);
    EXPECT_EQ(light.FrameVersion(), v);
    EXPECT_FALSE(light.NeedsTurns());
    LightRecord r = Mode(6);
    r.Red = 1;
    light.SetLight(r);
    Turns(1);
    EXPECT_EQ(light.FrameVersion(), v + 1);
    light.SetLight(Mode(4));
    EXPECT_TRUE(light.NeedsTurns());
}

TEST_F(KeyboardLighting, ThreadSleepsInStillModesAndStepsWhileAnEffectRuns)
{
    ASSERT_TRUE(light.StartLightThread());
    light.SetLight(Mode(6));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const uint64_t ticks = light.TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(light.TickCount(), ticks);
    EXPECT_EQ(light.Entry(43), 200u | 100u << 8 | 50u << 16 | 254u << 24);
    light.SetLight(Mode(4));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(light.TickCount(), ticks + 5);
    EXPECT_GT(light.StepCount(), 5u);
    light.StopLightThread();
    EXPECT_FALSE(light.IsThreadRunning());
}

TEST(KeyboardLightingLayout, OrdersHoldOnlyGridKeysEachOnce)
{
    std::set<int> grid;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 23; ++c)
            if (CKeyboardLighting::GridKey(r, c) != 255)
                grid.insert(CKeyboardLighting::GridKey(r, c));
    EXPECT_EQ(CKeyboardLighting::SnakeOrder().size(), 126u);
    EXPECT_EQ(CKeyboardLighting::Path().size(), 170u);
    EXPECT_EQ(CKeyboardLighting::Bands().size(), 12u);
    EXPECT_EQ(CKeyboardLighting::Sweep().size(), 52u);
    EXPECT_EQ(CKeyboardLighting::RandomKeys().size(), 104u);
    std::set<int> snake;
    for (uint8_t k : CKeyboardLighting::SnakeOrder()) {
        if (k != 255)
            EXPECT_TRUE(snake.insert(k).second) << int(k);
    }
    EXPECT_EQ(snake, grid);
    for (const auto& band : CKeyboardLighting::Bands())
        EXPECT_LE(band.size(), 12u);
    for (uint8_t k : CKeyboardLighting::RandomKeys())
        EXPECT_TRUE(grid.count(k)) << int(k);
    EXPECT_EQ(CKeyboardLighting::GridKey(5, 0), 124);
    EXPECT_EQ(CKeyboardLighting::GridKey(6, 0), 255);
}

}  // namespace
