// The main window with simulated devices attached: the lighting-control
// toggle reaching the keyboard, and the screenshots with devices.
#include "DemoWindowFixture.h"
#include "ShellTestSupport.h"

#include "TestSupport.h"
#include "app/MainWnd.h"
#include "devicelink/HidBackend.h"
#include "devices/DeviceOptionUI.h"
#include "devices/PelluxUSBDevice.h"
#include "panels/DeviceKeyButtonUI.h"
#include "platform/StringConv.h"
#include "sim/SimDevice.h"
#include "sim/SimHidBus.h"
#include "ui/PaintManager.h"
#include "ui/Combo.h"
#include "ui/ResourceManager.h"
#include "ui/TabLayout.h"
#include "ui/qt/QtPlatform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

constexpr uint8_t kCmdHostLighting = 0x1C;

using DemoDevices = CDemoWindowTest<CMainWnd>;

}  // namespace

TEST_F(DemoDevices, LightingControlSends0x1COnlyWhenTurnedOn)
{
    CMainWnd& wnd = Open();
    CSimDevice& cable = Add(ESimKind::Keyboard);
    ASSERT_TRUE(cable.PlugCable());
    ASSERT_TRUE(PumpUntil([&] { return wnd.HasShownDevice(); }, 5000));
    // The extra 300 ms of pumping lets the window finish setting up the newly shown keyboard
    // before the command count is sampled.
    Pump(300);

    cable.Firmware().ClearLog();
    // The count is read after ClearLog, so the checks below compare against this value rather than
    // against zero.
    const uint32_t before = cable.Firmware().CommandCount(kCmdHostLighting);
    ASSERT_TRUE(ClickControl(*wnd.GetPaintManager(), L"control_light_status"));
    // The first click turns lighting control off, so the window starts with lighting control on
    // once a device is shown.
    ASSERT_FALSE(wnd.ControlsLighting());
    Pump(200);
    EXPECT_EQ(cable.Firmware().CommandCount(kCmdHostLighting), before) << "turning it off sends no 0x1C";

    ASSERT_TRUE(ClickControl(*wnd.GetPaintManager(), L"control_light_status"));
    ASSERT_TRUE(wnd.ControlsLighting());
    // Only the switch back on must raise the count; PumpUntil waits up to 3000 ms for the command
    // to arrive.
    EXPECT_TRUE(PumpUntil([&] { return cable.Firmware().CommandCount(kCmdHostLighting) > before; }, 3000));
}

TEST_F(DemoDevices, NoHostLightingCommandBehindTheReceiver)
{
    CMainWnd& wnd = Open();
    CSimDevice& cable = Add(ESimKind::Keyboard);
    ASSERT_TRUE(cable.PlugCable());
    ASSERT_TRUE(PumpUntil([&] { return wnd.HasShownDevice(); }, 5000));
    // The same keyboard behind its receiver gets no 0x1C.
    ASSERT_TRUE(cable.MoveToReceiver());
    // at(0) throws if the window lists no keyboard, which ends the test instead of dereferencing a
    // missing device.
    CPelluxUSBDevice* kb = wnd.Devices(DeviceTables::kKindKeyboard).at(0);
    ASSERT_TRUE(PumpUntil([&] { return kb->Channel().IsReceiverMode(); }, 5000));
    Pump(300);
    const uint32_t viaReceiver = cable.Firmware().CommandCount(kCmdHostLighting);
    ASSERT_TRUE(ClickControl(*wnd.GetPaintManager(), L"control_light_status"));
    // Two clicks switch lighting control off and back on, so the turning-on path is exercised
    // while the state ends where it began.
    ASSERT_TRUE(ClickControl(*wnd.GetPaintManager(), L"control_light_status"));
    Pump(300);
    EXPECT_EQ(cable.Firmware().CommandCount(kCmdHostLighting), viaReceiver);
}

TEST_F(DemoDevices, ScreenshotsWithAKeyboardAndAMouseInBothLanguages)
{
    CMainWnd& wnd = Open();
    ASSERT_TRUE(Add(ESimKind::Keyboard).PlugCable());
    ASSERT_TRUE(Add(ESimKind::Mouse).PlugCable());
    // Both items must exist and the window must show more than one device before the screenshot is
    // worth taking.
    ASSERT_TRUE(PumpUntil([&] { return wnd.DeviceItems().size() >= 2 && wnd.IsMoreThanOneDeviceShown(); }, 6000));
    Pump(500);
    EXPECT_FALSE(wnd.FindControl(L"No_device_Link")->IsVisible());
    const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR");
    // An empty or unset VANTOLI_SCREENSHOT_DIR falls back to the temporary home, so the files are
    // always written somewhere.
    const std::string folder = dir && *dir ? std::string(dir) : m_home.Path();
    for (int index : {0, 1}) {
        wnd.SwitchLanguage(index);
        Pump(100);
        // Index 0 is saved as main_devices_cn.png and index 1 as main_devices_en.png.
        const std::string path = folder + "/main_devices_" + (index == 0 ? "cn" : "en") + ".png";
        ASSERT_TRUE(CQtPlatform::SaveWindowToPng(&wnd, FromUtf8(path)));
        // More than 1000 bytes rules out an empty or header-only image.
        EXPECT_GT(ReadFileBytes(path).size(), 1000u);
    }
}

TEST_F(DemoDevices, ClickingADeviceInTheListShowsItsDevicePageAndItsPowerPage)
{
    CMainWnd& wnd = Open();
    ASSERT_TRUE(Add(ESimKind::Keyboard).PlugCable());
    ASSERT_TRUE(Add(ESimKind::Mouse).PlugCable());
    // Items are re-collected on each call, so the loop below always works on the items shown at
    // that moment.
    auto shown = [&] {
        std::vector<CDeviceOptionUI*> items;
        for (CDeviceOptionUI* item : wnd.DeviceItems())
            if (item->IsShown())
                items.push_back(item);
        return items;
    };
    ASSERT_TRUE(PumpUntil([&] { return shown().size() == 2; }, 5000));
    CPaintManagerUI& pm = *wnd.GetPaintManager();
    auto* deviceSwitch = static_cast<CTabLayoutUI*>(pm.FindControl(L"device_switch")->GetInterface(L"TabLayout"));
    auto* powerSwitch = static_cast<CTabLayoutUI*>(pm.FindControl(L"device_power_switch")->GetInterface(L"TabLayout"));
    ASSERT_NE(deviceSwitch, nullptr);
    ASSERT_NE(powerSwitch, nullptr);

    // Each item in turn, clicked by the pointer: both pages follow, whichever was shown before.
    for (int round = 0; round < 2; ++round)
        for (CDeviceOptionUI* item : shown()) {
            CControlUI* select = pm.FindSubControlByName(item, L"device_select");
            ASSERT_NE(select, nullptr);
            // Layout runs before GetPos so the rectangle matches what is on screen; for a rect of
            // {10, 20, 110, 60} the click lands at (60, 40).
            pm.DoLayout();
            const UiRect& rc = select->GetPos();
            const UiPoint pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
            // Moving the pointer first, then pressing and releasing at the same point, follows the
            // order of events a real pointer produces.
            pm.OnMouseMove(pt);
            pm.OnButtonDown(pt);
            pm.OnButtonUp(pt);
            Pump();
            EXPECT_TRUE(item->IsSelected());
            EXPECT_EQ(wnd.FindSelectedDevice(), item->GetDevice());
            EXPECT_EQ(deviceSwitch->GetCurSel(), item->GetDevicePage());
            EXPECT_EQ(powerSwitch->GetCurSel(), item->GetPowerIndex()) << "the status area follows the device";
        }
}

TEST_F(DemoDevices, TheKeyboardPictureIsPaintedAtScreenRateWhileEveryStreamedFrameReachesTheKeyboard)
{
    CMainWnd& wnd = Open();
    CSimDevice& cable = Add(ESimKind::Keyboard);
    ASSERT_TRUE(cable.PlugCable());
    ASSERT_TRUE(PumpUntil([&] { return wnd.HasShownDevice(); }, 5000));
    Pump(1000);  // connected and showing its own light
    CPelluxUSBDevice* kb = wnd.Devices(DeviceTables::kKindKeyboard).at(0);
    ASSERT_EQ(wnd.FindSelectedDevice(), kb) << "the keyboard's picture is the one in view";
    // The user picks the external-colour mode (30) in the lighting panel:
    // the host's colour is streamed to the keyboard frame by frame.
    CControlUI* modes = wnd.GetPaintManager()->FindSubControlByName(kb, L"light_combo_modeSelect");
    ASSERT_NE(modes, nullptr);
    // Item 30 of the mode combo is the external-colour mode; the assertion below confirms the
    // device record took it.
    static_cast<CComboUI*>(modes->GetInterface(L"Combo"))->SelectItem(30);
    Pump(100);
    ASSERT_EQ(kb->LightRecord().SelectItem, 30);
    const uint32_t frameMs = wnd.FrameIntervalMs();
    ASSERT_GT(frameMs, 0u) << "the window paints at its screen's rate";
    CDeviceKeyButtonUI* dot = nullptr;
    // The first visible key button serves as the probe for the colour the picture paints.
    for (int i = 0; i < kb->LightCount() && !dot; ++i)
        if (CDeviceKeyButtonUI* d = kb->LightButton(i); d && d->IsVisible())
            dot = d;
    ASSERT_NE(dot, nullptr);

    // Colours as fast as the keyboard takes them: each one reaches the
    // keyboard, the window paints no more often than its screen frames.
    constexpr int kFrames = 40;
    const int paintsBefore = CQtPlatform::PaintCount(&wnd);
    const uint32_t streamedBefore = cable.Firmware().StreamFrameCount();
    const auto start = std::chrono::steady_clock::now();
    uint32_t red = 0, green = 0;
    for (int k = 1; k <= kFrames; ++k) {
        // With k from 1 to 40, red runs from 6 to 240 and green from 249 to 15, so both stay
        // within 0..255.
        red = static_cast<uint32_t>(6 * k);
        green = 255 - red;
        const uint32_t colour[6] = {red, green, 0, 0, 0, 0};
        kb->SetSyncColour(colour, 6);
        // Full intensity 255 scaled by brightness 4 (255 / 256) is 254.
        const std::vector<uint8_t> expected = {static_cast<uint8_t>(red * 254 >> 8), static_cast<uint8_t>(green * 254 >> 8), 0};
        // Each frame must arrive before the next one is sent, so a lost or merged frame fails at
        // its own index.
        ASSERT_TRUE(PumpUntil([&] { return cable.Firmware().ReadMemory(ESimMemory::StreamFrame, 0, 3) == expected; }, 3000))
            << "frame " << k << " never reached the keyboard: it shows "
            << testing::PrintToString(cable.Firmware().ReadMemory(ESimMemory::StreamFrame, 0, 3)) << ", light "
            << std::hex << kb->GetLedEntry(0) << ", brightness " << int(kb->LightRecord().Light);
    }
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    const int paints = CQtPlatform::PaintCount(&wnd) - paintsBefore;
    // The firmware may receive more stream frames than were sent here, hence at least kFrames
    // rather than exactly.
    EXPECT_GE(cable.Firmware().StreamFrameCount() - streamedBefore, static_cast<uint32_t>(kFrames));
    // The allowance is one paint per screen frame plus two; for example, 400 ms at 16 ms per frame
    // allows 25 + 2 = 27 paints.
    EXPECT_LE(paints, elapsedMs / static_cast<long>(frameMs) + 2)
        << paints << " paints in " << elapsedMs << " ms for " << kFrames << " frames";
    // The picture catches up with the last colour within a screen frame or two.
    const uint32_t shown = red | 0u << 8 | green << 16;
    EXPECT_TRUE(PumpUntil([&] { return dot->GetLightColour() == shown; }, 1000))
        << std::hex << dot->GetLightColour() << " instead of " << shown;
}
