// The synchronised light: effect steps per speed period and the thread that
// writes them to the taking-part devices.
#include "ShellTestSupport.h"

#include "TestSupport.h"
#include "app/SyncLight.h"
#include "devices/LightingTables.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Ticks until one value comes out; returns it and the ticks it took.
uint32_t NextValue(CSyncLight& light, uint32_t& now, int& ticks)
{
    uint32_t packed = 0;
    ticks = 0;
    do {
        now += 2;
        ++ticks;
    } while (!light.Tick(now, packed));
    return packed;
}

}  // namespace

TEST(SyncLight, EffectsBySpeedAndType)
{
    CSyncLight light;
    uint32_t now = 0;
    int ticks = 0;
    const uint8_t full = LightingTables::BrightnessLevel(4);

    SSyncLightEffect e;
    e.type = 1;
    e.red = 10, e.green = 20, e.blue = 30;
    for (uint8_t speed = 0; speed < 5; ++speed) {
        e.speed = speed;
        light.SetEffect(e);
        EXPECT_EQ(NextValue(light, now, ticks), 10u | 20u << 8 | 30u << 16 | uint32_t(full) << 24);
        EXPECT_EQ(ticks, CSyncLight::kSpeedTicks[speed]);
    }

    e.type = 3;  // spectrum walks the wheel one entry per period
    light.SetEffect(e);
    const uint32_t a = NextValue(light, now, ticks);
    const auto w1 = LightingTables::ColourWheel[1];
    EXPECT_EQ(a, w1.red | w1.green << 8 | w1.blue << 16 | uint32_t(full) << 24);

    e.type = 0;  // breathing: level from the curve
    e.forward = true;
    light.SetEffect(e);
    const uint32_t b = NextValue(light, now, ticks);
    EXPECT_EQ(b >> 24, uint32_t(full * LightingTables::BreathingCurve[1] / 256));

    e.type = 4;
    light.SetEffect(e);
    EXPECT_EQ(NextValue(light, now, ticks), 0u);

    // Keyboard modes map; others leave the effect alone.
    EXPECT_TRUE(light.TakeKeyboardMode(23));
    EXPECT_EQ(light.Effect().type, 2);
    EXPECT_FALSE(light.TakeKeyboardMode(7));
    EXPECT_EQ(light.Effect().type, 2);
}

TEST(SyncLight, TheThreadWritesOnlyWhileADeviceTakesPart)
{
    CTempHome home;
    CQtPlatform platform;
    LoadShippedSkin();
    std::atomic<bool> active{false};
    std::atomic<int> writes{0};
    {
        CRecordingShellWnd wnd(NoBusOptions());
        wnd.SetSyncLightSink([&] { return active.load(); }, [&](uint32_t) { ++writes; });
        SSyncLightEffect e;
        e.speed = 4;
        wnd.SyncLight().SetEffect(e);
        ASSERT_TRUE(wnd.CreateMainWindow());
        Pump(100);
        EXPECT_EQ(writes.load(), 0);
        active = true;
        // Idle rounds sleep a second before looking again.
        EXPECT_TRUE(PumpUntil([&] { return writes.load() >= 3; }, 3000));
        wnd.StopShellThreads();
    }
    CResourceManager::Instance().Reset();
}
