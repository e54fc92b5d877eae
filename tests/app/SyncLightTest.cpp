// The synchronised light: effect steps per speed period, the devices'
// lighting it takes over, the thread that writes it to the taking-part
// devices, and a keyboard and a mousepad showing the same colour.
#include "DemoWindowFixture.h"
#include "ShellTestSupport.h"

#include "TestSupport.h"
#include "app/MainWnd.h"
#include "app/SyncLight.h"
#include "devices/DeviceOptionUI.h"
#include "devices/LightingTables.h"
#include "devices/PelluxUSBDevice.h"
#include "panels/DeviceKeyButtonUI.h"
#include "ui/Combo.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

TEST(SyncLight, ADevicesLightingIsTakenOverByItsOwnModeNumbers)
{
    struct SCase {
        uint32_t model;
        uint8_t mode;
        int type;  // -1: not taken
    };
    const SCase cases[] = {
        {1, 4, 3}, {1, 5, 0}, {1, 6, 1}, {1, 23, 2}, {1, 28, 4}, {1, 7, -1}, {9, 6, 1},
        {2, 1, 3}, {2, 2, 0}, {2, 3, 1}, {2, 4, 2}, {2, 9, 4}, {2, 5, -1}, {6, 9, 4},
        {3, 1, 3}, {3, 2, 0}, {3, 3, 1}, {3, 4, 2}, {3, 8, 4}, {3, 9, -1},
        {7, 8, 4}, {7, 3, 1}, {0, 3, -1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " mode " << int(c.mode));
        CSyncLight light;
        SSyncLightEffect before;
        before.type = 1;
        before.red = 1;
        light.SetEffect(before);
        LightRecord r;
        r.SelectItem = c.mode;
        r.Light = 3;
        r.Speed = 1;
        r.Fx = 0;
        r.MultiColor = 1;
        r.Red = 10, r.Green = 20, r.Blue = 30;
        EXPECT_EQ(light.TakeLight(c.model, r), c.type >= 0);
        const SSyncLightEffect e = light.Effect();
        if (c.type < 0) {
            EXPECT_EQ(e.red, 1) << "an unmapped mode leaves the light alone";
            continue;
        }
        EXPECT_EQ(e.type, c.type);
        EXPECT_EQ(e.brightness, 3);
        EXPECT_EQ(e.speed, 1);
        EXPECT_FALSE(e.forward);
        EXPECT_TRUE(e.colourful);
        EXPECT_EQ(e.red | e.green << 8 | e.blue << 16, 10 | 20 << 8 | 30 << 16);
    }
}

TEST(SyncLight, TheThreadSleepsWhileNobodyTakesPartAndAWakeStartsItAtOnce)
{
    CSyncLight light;
    SSyncLightEffect e;
    e.speed = 4;  // a value every 7 ticks of 2 ms
    e.red = 10, e.green = 20, e.blue = 30;
    light.SetEffect(e);
    std::atomic<bool> active{false};
    std::atomic<int> writes{0};
    std::atomic<uint32_t> last{0};
    CEvent stop;
    std::thread thread([&] {
        light.Run(stop, [&] { return active.load(); }, [&](uint32_t packed) {
            last = packed;
            ++writes;
        });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(writes.load(), 0);
    // Without the wake the thread would look again only after a second.
    const auto joined = std::chrono::steady_clock::now();
    active = true;
    light.Wake();
    while (writes.load() == 0 && std::chrono::steady_clock::now() - joined < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_LT(std::chrono::steady_clock::now() - joined, std::chrono::milliseconds(800));
    EXPECT_EQ(last.load(), 10u | 20u << 8 | 30u << 16 | uint32_t(LightingTables::BrightnessLevel(4)) << 24);
    // Leaving: no value after the thread has looked again.
    active = false;
    light.Wake();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const int settled = writes.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(writes.load(), settled);
    stop.Set();
    thread.join();
}

namespace {

using SyncLightDemo = CDemoWindowTest<CMainWnd>;

// Clicks one control (several items carry the same names).
void ClickOn(CPaintManagerUI& pm, CControlUI* control)
{
    ASSERT_NE(control, nullptr);
    pm.DoLayout();
    const UiRect& rc = control->GetPos();
    const UiPoint pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    pm.OnMouseMove(pt);
    pm.OnButtonDown(pt);
    pm.OnButtonUp(pt);
    Pump();
}

CDeviceOptionUI* ItemOf(CMainWnd& wnd, int kind)
{
    for (CDeviceOptionUI* item : wnd.DeviceItems())
        if (item->GetDevice() && item->GetDevice()->KindIndex() == kind)
            return item;
    return nullptr;
}

// The first light's colour as the device last took it (0x12 frame).
std::vector<uint8_t> Shown(CSimDevice& sim)
{
    return sim.Firmware().ReadMemory(ESimMemory::StreamFrame, 0, 3);
}

}  // namespace

TEST_F(SyncLightDemo, AKeyboardAndAMousepadSynchronisedShowTheSameColour)
{
    CMainWnd& wnd = Open();
    CSimDevice& keyboard = Add(ESimKind::Keyboard);
    CSimDevice& pad = Add(ESimKind::MousePad);
    ASSERT_TRUE(keyboard.PlugCable());
    ASSERT_TRUE(pad.PlugCable());
    ASSERT_TRUE(PumpUntil([&] { return wnd.IsMoreThanOneDeviceShown(); }, 6000));
    CDeviceOptionUI* kbItem = ItemOf(wnd, DeviceTables::kKindKeyboard);
    CDeviceOptionUI* padItem = ItemOf(wnd, DeviceTables::kKindMousePad);
    ASSERT_NE(kbItem, nullptr);
    ASSERT_NE(padItem, nullptr);
    CPelluxUSBDevice* kb = kbItem->GetDevice();
    CPelluxUSBDevice* mp = padItem->GetDevice();
    Pump(1000);  // both connected (500 ms) and showing their own light

    // The user ticks both marks; the light is a steady blue-green.
    ClickOn(*wnd.GetPaintManager(), kbItem->SynchroButton());
    ClickOn(*wnd.GetPaintManager(), padItem->SynchroButton());
    ASSERT_TRUE(kbItem->IsSynchronised());
    ASSERT_TRUE(padItem->IsSynchronised());
    EXPECT_TRUE(kb->IsSynchronised());
    EXPECT_TRUE(mp->IsSynchronised());
    // The user picks flash (23) in the selected keyboard's lighting panel:
    // the synchronised light follows it.
    kbItem->Select(true);
    Pump();
    ASSERT_EQ(wnd.FindSelectedDevice(), kb);
    CControlUI* modes = wnd.GetPaintManager()->FindSubControlByName(kb, L"light_combo_modeSelect");
    ASSERT_NE(modes, nullptr);
    static_cast<CComboUI*>(modes->GetInterface(L"Combo"))->SelectItem(23);
    Pump();
    EXPECT_EQ(kb->LightRecord().SelectItem, 23);
    EXPECT_EQ(wnd.SyncLight().Effect().type, 2);
    SSyncLightEffect e;
    e.type = 1;
    e.speed = 4;
    e.red = 0, e.green = 200, e.blue = 100;
    wnd.SyncLight().SetEffect(e);
    const std::vector<uint8_t> expected = {0, 199, 99};  // scaled by level 255
    EXPECT_TRUE(PumpUntil([&] { return Shown(keyboard) == expected && Shown(pad) == expected; }, 5000))
        << "keyboard " << testing::PrintToString(Shown(keyboard)) << ", mousepad " << testing::PrintToString(Shown(pad));
    // Every light of both frames, and the keyboard's picture, carry it.
    const uint32_t packed = 0u | 200u << 8 | 100u << 16 | 255u << 24;
    for (CPelluxUSBDevice* d : {kb, mp})
        for (int i = 0; i < d->LightCount(); ++i)
            ASSERT_EQ(d->GetLedEntry(i), packed) << "light " << i;
    const auto padFrame = pad.Firmware().ReadMemory(ESimMemory::StreamFrame, 0, 3 * 15);
    for (size_t i = 0; i < padFrame.size(); i += 3)
        EXPECT_EQ(std::vector<uint8_t>(padFrame.begin() + i, padFrame.begin() + i + 3), expected);
    // The picture is painted on the list item's frame timer, which may come
    // a little after the stream.
    auto pictureShows = [&] {
        for (int i = 0; i < kb->LightCount(); ++i)
            if (CDeviceKeyButtonUI* dot = kb->LightButton(i); dot && dot->IsVisible() && dot->GetLightColour() != (0u | 100u << 8 | 200u << 16))
                return false;
        return true;
    };
    EXPECT_TRUE(PumpUntil(pictureShows, 3000));
    int painted = 0;
    for (int i = 0; i < kb->LightCount(); ++i)
        if (CDeviceKeyButtonUI* dot = kb->LightButton(i); dot && dot->IsVisible()) {
            EXPECT_EQ(dot->GetLightColour(), 0u | 100u << 8 | 200u << 16) << "light " << i;
            EXPECT_EQ(dot->GetLightLevel(), 255);
            ++painted;
        }
    EXPECT_GT(painted, 0);

    // A breathing light moves both together.
    e.type = 0;
    wnd.SyncLight().SetEffect(e);
    ASSERT_TRUE(PumpUntil([&] { return Shown(keyboard) != expected; }, 3000));
    ASSERT_TRUE(PumpUntil([&] { return kb->GetLedEntry(0) == mp->GetLedEntry(0); }, 3000));

    // The keyboard leaves: its own lighting takes its frame back, while the
    // mousepad goes on alone.
    ClickOn(*wnd.GetPaintManager(), kbItem->SynchroButton());
    EXPECT_FALSE(kb->IsSynchronised());
    EXPECT_TRUE(mp->IsSynchronised());
    const uint32_t padFrames = pad.Firmware().StreamFrameCount();
    const uint32_t kbFrames = keyboard.Firmware().StreamFrameCount();
    Pump(300);
    EXPECT_GT(pad.Firmware().StreamFrameCount(), padFrames);
    EXPECT_LE(keyboard.Firmware().StreamFrameCount(), kbFrames + 1) << "the keyboard streams no synchronised frames";
}
