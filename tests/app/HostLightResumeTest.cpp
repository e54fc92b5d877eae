// Host-only lighting comes back by itself after a resume and after a replug:
// the main window on the simulated bus with its discovery thread, a keyboard
// streaming its host-driven mode and a keyboard + mousepad synchronised pair.
// The settle timer is driven by its timer message (the delay is set long, so
// that it never fires by itself), except where the real timer is the point.
#include "DemoWindowFixture.h"
#include "ShellTestSupport.h"

#include "TestSupport.h"
#include "app/AppMessages.h"
#include "app/HostLightResume.h"
#include "app/MainWnd.h"
#include "app/SyncLight.h"
#include "devices/DeviceOptionUI.h"
#include "devices/PelluxUSBDevice.h"
#include "sim/SimProtocol.h"
#include "ui/Combo.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using HostLightResumeDemo = CDemoWindowTest<CMainWnd>;

constexpr uint32_t kNeverByItself = 600000;

// Configuration writes the device took: each writes the block from offset 0.
int ConfigWrites(CSimDevice& sim)
{
    int writes = 0;
    for (const SSimLogEntry& e : sim.Firmware().Log())
        if (e.request[3] == 0x06 && SimGet16(&e.request[5]) == 0)
            ++writes;
    return writes;
}

CDeviceOptionUI* ItemOf(CMainWnd& wnd, int kind)
{
    for (CDeviceOptionUI* item : wnd.DeviceItems())
        if (item->GetDevice() && item->GetDevice()->KindIndex() == kind)
            return item;
    return nullptr;
}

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

void Settle(CMainWnd& wnd)
{
    ASSERT_TRUE(wnd.HostLightResume().IsSettling());
    wnd.SendMessage(WM_TIMER, CHostLightResume::kTimerSettle, 0);
    Pump();
    EXPECT_FALSE(wnd.HostLightResume().IsSettling());
}

// The first light's colour as the device last took it.
std::vector<uint8_t> Shown(CSimDevice& sim)
{
    return sim.Firmware().ReadMemory(ESimMemory::StreamFrame, 0, 3);
}

enum class EEvent {
    Resume,            // the keyboard resets as the system wakes
    Replug,            // the cable pulled and plugged again
    ReplugTwice,       // a wobbling connector: two losses and arrivals
    ReplugWhileAsleep  // both while the system sleeps, then the resume
};

const char* Name(EEvent e)
{
    switch (e) {
    case EEvent::Resume: return "resume";
    case EEvent::Replug: return "replug";
    case EEvent::ReplugTwice: return "replug twice";
    case EEvent::ReplugWhileAsleep: return "replug while asleep";
    }
    return "";
}

// One event on one simulated device, waiting (bounded) until the window has
// seen it; the settle timer is left to the caller.
void Cause(CMainWnd& wnd, CSimDevice& sim, CDeviceOptionUI* item, EEvent event)
{
    CPelluxUSBDevice* device = item->GetDevice();
    auto replug = [&] {
        sim.UnplugCable();
        ASSERT_TRUE(PumpUntil([&] { return !item->IsShown() && !device->Channel().IsOpen(); }, 5000));
        ASSERT_TRUE(sim.PlugCable());
        ASSERT_TRUE(PumpUntil([&] { return item->IsShown() && device->Channel().IsOpen(); }, 5000));
    };
    switch (event) {
    case EEvent::Resume:
        wnd.SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
        wnd.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
        // What the window sent at once on the wake did not survive the reset.
        sim.Firmware().ResetHostLighting();
        break;
    case EEvent::Replug:
        replug();
        break;
    case EEvent::ReplugTwice:
        replug();
        replug();
        break;
    case EEvent::ReplugWhileAsleep: {
        const std::wstring before = wnd.Discovery().Row(0).path;
        wnd.SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
        sim.UnplugCable();
        ASSERT_TRUE(PumpUntil([&] { return !wnd.Discovery().IsPresent(0); }, 5000));
        ASSERT_TRUE(sim.PlugCable());
        ASSERT_TRUE(PumpUntil([&] { return wnd.Discovery().IsPresent(0) && wnd.Discovery().Row(0).path != before; }, 5000));
        Pump(50);  // the reports discovery sent reach the sleeping window
        wnd.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
        ASSERT_TRUE(item->IsShown());
        break;
    }
    }
}

}  // namespace

TEST_F(HostLightResumeDemo, AKeyboardInItsHostDrivenModeStreamsAgainAfterOneConfigurationWrite)
{
    struct SCase {
        EEvent event;
        bool lightingControl;  // the user's lighting-control flag
    };
    const SCase cases[] = {
        {EEvent::Resume, true},
        {EEvent::Replug, true},
        {EEvent::ReplugTwice, true},
        {EEvent::ReplugWhileAsleep, true},
        {EEvent::Replug, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << Name(c.event) << ", lighting control " << c.lightingControl);
        m_wnd.reset();
        m_devices.clear();
        CMainWnd& wnd = Open();
        wnd.HostLightResume().SetSettleDelay(kNeverByItself);
        CSimDevice& keyboard = Add(ESimKind::Keyboard);
        ASSERT_TRUE(keyboard.PlugCable());
        CDeviceOptionUI* item = nullptr;
        ASSERT_TRUE(PumpUntil([&] { return (item = ItemOf(wnd, DeviceTables::kKindKeyboard)) && item->IsShown(); }, 6000));
        CPelluxUSBDevice* kb = item->GetDevice();
        // The first arrival connects as always, without waiting for a settle.
        ASSERT_TRUE(PumpUntil([&] { return ConfigWrites(keyboard) == 1; }, 4000));
        EXPECT_FALSE(wnd.HostLightResume().IsSettling());

        // The user picks the audio-reactive mode (29), and the lighting control.
        item->Select(true);
        Pump();
        CControlUI* modes = wnd.GetPaintManager()->FindSubControlByName(kb, L"light_combo_modeSelect");
        ASSERT_NE(modes, nullptr);
        static_cast<CComboUI*>(modes->GetInterface(L"Combo"))->SelectItem(29);
        Pump();
        ASSERT_EQ(kb->LightRecord().SelectItem, 29);
        wnd.SetLightingControl(c.lightingControl, false);
        EXPECT_EQ(keyboard.Firmware().HostLighting(), c.lightingControl);
        // A timer message with nothing to settle does nothing.
        keyboard.Firmware().ClearLog();
        wnd.SendMessage(WM_TIMER, CHostLightResume::kTimerSettle, 0);
        Pump(50);
        EXPECT_EQ(ConfigWrites(keyboard), 0);

        Cause(wnd, keyboard, item, c.event);
        if (HasFatalFailure())
            return;
        Pump(100);
        EXPECT_EQ(ConfigWrites(keyboard), 0) << "nothing is written before the settle";
        // Waking, the window tells the keyboards it found at once (0x1C);
        // a keyboard replugged meanwhile took it, the others lost it since.
        if (c.event != EEvent::ReplugWhileAsleep) {
            EXPECT_FALSE(keyboard.Firmware().HostLighting());
        }
        const uint32_t framesBefore = keyboard.Firmware().StreamFrameCount();
        const uint32_t hostCommandsBefore = keyboard.Firmware().CommandCount(0x1C);

        Settle(wnd);
        EXPECT_EQ(ConfigWrites(keyboard), 1);
        EXPECT_EQ(kb->LightRecord().SelectItem, 29) << "the user's mode is kept";
        EXPECT_EQ(kb->IsHostLighting(), c.lightingControl);
        if (c.lightingControl) {
            EXPECT_TRUE(keyboard.Firmware().HostLighting());
            EXPECT_TRUE(PumpUntil([&] { return keyboard.Firmware().StreamFrameCount() > framesBefore + 2; }, 5000))
                << "streams again";
        } else {
            EXPECT_FALSE(keyboard.Firmware().HostLighting());
            EXPECT_EQ(keyboard.Firmware().CommandCount(0x1C), hostCommandsBefore);
        }
        Pump(300);
        EXPECT_EQ(ConfigWrites(keyboard), 1) << "written once";
        EXPECT_TRUE(item->IsShown());
    }
}

TEST_F(HostLightResumeDemo, ASynchronisedPairIsSynchronisedAgain)
{
    struct SCase {
        EEvent event;
        bool padGoes;  // the mousepad is the one replugged
    };
    const SCase cases[] = {
        {EEvent::Replug, false},
        {EEvent::Replug, true},
        {EEvent::ReplugWhileAsleep, false},
        {EEvent::Resume, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << Name(c.event) << (c.padGoes ? " of the mousepad" : " of the keyboard"));
        m_wnd.reset();
        m_devices.clear();
        CMainWnd& wnd = Open();
        wnd.HostLightResume().SetSettleDelay(kNeverByItself);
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
        ASSERT_TRUE(PumpUntil([&] { return ConfigWrites(keyboard) == 1 && pad.Firmware().StreamFrameCount() > 0; }, 4000));

        wnd.SetLightingControl(true, false);
        ClickOn(*wnd.GetPaintManager(), kbItem->SynchroButton());
        ClickOn(*wnd.GetPaintManager(), padItem->SynchroButton());
        ASSERT_TRUE(kb->IsSynchronised() && mp->IsSynchronised());
        SSyncLightEffect e;
        e.type = 1;
        e.speed = 4;
        e.red = 0, e.green = 200, e.blue = 100;
        wnd.SyncLight().SetEffect(e);
        const std::vector<uint8_t> expected = {0, 199, 99};
        ASSERT_TRUE(PumpUntil([&] { return Shown(keyboard) == expected && Shown(pad) == expected; }, 5000));

        CDeviceOptionUI* goesItem = c.padGoes ? padItem : kbItem;
        if (c.padGoes) {
            pad.UnplugCable();
            ASSERT_TRUE(PumpUntil([&] { return !padItem->IsShown() && !mp->Channel().IsOpen(); }, 5000));
            // Alone, the keyboard is synchronised with nothing.
            EXPECT_FALSE(kb->IsSynchronised());
            ASSERT_TRUE(pad.PlugCable());
            ASSERT_TRUE(PumpUntil([&] { return padItem->IsShown() && mp->Channel().IsOpen(); }, 5000));
        } else {
            Cause(wnd, keyboard, kbItem, c.event);
            if (HasFatalFailure())
                return;
        }
        // The devices lost what the host gave them; the frames they show go stale.
        keyboard.Firmware().PresetMemory(ESimMemory::StreamFrame, 0, {1, 2, 3});
        pad.Firmware().PresetMemory(ESimMemory::StreamFrame, 0, {1, 2, 3});
        keyboard.Firmware().ClearLog();
        if (c.event != EEvent::Resume) {
            EXPECT_FALSE(kbItem->IsSynchronised() && padItem->IsSynchronised()) << "left apart until the settle";
        }

        Settle(wnd);
        EXPECT_TRUE(kbItem->IsSynchronised());
        EXPECT_TRUE(padItem->IsSynchronised());
        EXPECT_TRUE(kb->IsSynchronised());
        EXPECT_TRUE(mp->IsSynchronised());
        EXPECT_TRUE(wnd.HostLightResume().RememberedMembers().empty());
        EXPECT_TRUE(PumpUntil([&] { return Shown(keyboard) == expected && Shown(pad) == expected; }, 5000))
            << "keyboard " << testing::PrintToString(Shown(keyboard)) << ", mousepad "
            << testing::PrintToString(Shown(pad));
        EXPECT_TRUE(keyboard.Firmware().HostLighting());
        // The keyboard connected again once when it was the one that went.
        EXPECT_EQ(ConfigWrites(keyboard), c.padGoes ? 0 : 1);
        EXPECT_TRUE(goesItem->IsShown());
    }
}

TEST_F(HostLightResumeDemo, ABurstOfEventsSettlesByItselfWithOneWrite)
{
    CMainWnd& wnd = Open();
    wnd.HostLightResume().SetSettleDelay(400);
    CSimDevice& keyboard = Add(ESimKind::Keyboard);
    ASSERT_TRUE(keyboard.PlugCable());
    CDeviceOptionUI* item = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (item = ItemOf(wnd, DeviceTables::kKindKeyboard)) && item->IsShown(); }, 6000));
    ASSERT_TRUE(PumpUntil([&] { return ConfigWrites(keyboard) == 1; }, 4000));
    wnd.SetLightingControl(true, false);
    keyboard.Firmware().ClearLog();

    // A resume, a replug and a second resume, as a wake with a re-enumeration
    // may bring them.
    wnd.SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    wnd.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    Cause(wnd, keyboard, item, EEvent::Replug);
    ASSERT_FALSE(HasFatalFailure());
    wnd.SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    wnd.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    ASSERT_TRUE(PumpUntil([&] { return ConfigWrites(keyboard) >= 1; }, 5000)) << "no user action needed";
    EXPECT_TRUE(keyboard.Firmware().HostLighting());
    Pump(900);
    EXPECT_EQ(ConfigWrites(keyboard), 1);
    EXPECT_FALSE(wnd.HostLightResume().IsSettling());
}

TEST_F(HostLightResumeDemo, NothingIsSentWhileTheSystemSleeps)
{
    CMainWnd& wnd = Open();
    wnd.HostLightResume().SetSettleDelay(kNeverByItself);
    CSimDevice& keyboard = Add(ESimKind::Keyboard);
    ASSERT_TRUE(keyboard.PlugCable());
    CDeviceOptionUI* item = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (item = ItemOf(wnd, DeviceTables::kKindKeyboard)) && item->IsShown(); }, 6000));
    ASSERT_TRUE(PumpUntil([&] { return ConfigWrites(keyboard) == 1; }, 4000));
    Cause(wnd, keyboard, item, EEvent::Replug);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(wnd.HostLightResume().IsSettling());
    keyboard.Firmware().ClearLog();
    // The system goes to sleep before the replug settled: the timer's message
    // finds nothing to do until the resume starts the delay again.
    wnd.SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    EXPECT_FALSE(wnd.HostLightResume().IsSettling());
    wnd.SendMessage(WM_TIMER, CHostLightResume::kTimerSettle, 0);
    Pump(50);
    EXPECT_EQ(ConfigWrites(keyboard), 0);
    EXPECT_EQ(keyboard.Firmware().CommandCount(0x1C), 0u);
    wnd.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    Settle(wnd);
    EXPECT_EQ(ConfigWrites(keyboard), 1);
    EXPECT_TRUE(keyboard.Firmware().HostLighting());
}

TEST_F(HostLightResumeDemo, AMouseBackOnItsReceiverRejoinsItsSynchronisedPair)
{
    CMainWnd& wnd = Open();
    wnd.HostLightResume().SetSettleDelay(kNeverByItself);
    CSimDevice& mouse = Add(ESimKind::Mouse);
    CSimDevice& pad = Add(ESimKind::MousePad);
    ASSERT_TRUE(mouse.PlugReceiver());
    ASSERT_TRUE(pad.PlugCable());
    ASSERT_TRUE(PumpUntil([&] { return wnd.IsMoreThanOneDeviceShown(); }, 8000));
    CDeviceOptionUI* mouseItem = ItemOf(wnd, DeviceTables::kKindMouse);
    CDeviceOptionUI* padItem = ItemOf(wnd, DeviceTables::kKindMousePad);
    ASSERT_NE(mouseItem, nullptr);
    ASSERT_NE(padItem, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return pad.Firmware().StreamFrameCount() > 0; }, 4000));
    Pump(600);  // the mouse's first connect has run
    // Its first link through the receiver showed it, which also starts a
    // settle (the host-lighting flag only); let it pass.
    if (wnd.HostLightResume().IsSettling())
        Settle(wnd);
    ClickOn(*wnd.GetPaintManager(), mouseItem->SynchroButton());
    ClickOn(*wnd.GetPaintManager(), padItem->SynchroButton());
    ASSERT_TRUE(mouseItem->GetDevice()->IsSynchronised() && padItem->GetDevice()->IsSynchronised());

    // Switched off: the link watch hides it, and the mousepad alone leaves.
    mouse.SetPoweredOn(false);
    ASSERT_TRUE(PumpUntil([&] { return !mouseItem->IsShown(); }, 8000));
    EXPECT_FALSE(padItem->IsSynchronised());
    // Back on: shown again, and after the settle synchronised again.
    mouse.SetPoweredOn(true);
    ASSERT_TRUE(PumpUntil([&] { return mouseItem->IsShown(); }, 8000));
    Settle(wnd);
    EXPECT_TRUE(mouseItem->IsSynchronised());
    EXPECT_TRUE(padItem->IsSynchronised());
    EXPECT_TRUE(mouseItem->GetDevice()->IsSynchronised());
    EXPECT_TRUE(padItem->GetDevice()->IsSynchronised());
}
