// The main window's device layer with the discovery thread against simulated
// devices: arrival, selection, connect and frame timers, cable and receiver
// switching, link watch, loss and reuse of device objects.
#include "../app/DemoWindowFixture.h"
#include "../app/ShellTestSupport.h"
#include "app/AppMessages.h"
#include "app/MainWnd.h"
#include "devicelink/HidBackend.h"
#include "devices/DeviceOptionUI.h"
#include "devices/LightEngine.h"
#include "devices/headset/PelluxAV7420Device.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "devices/mouse/PelluxMouseDevice.h"
#include "devices/mousepad/PelluxMousePadDevice.h"
#include "sim/SimDevice.h"
#include "sim/SimHidBus.h"
#include "TestSupport.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Device objects that record what the list item's timers ask of them; the
// mouse and keyboard ask the receiver whether they are linked, as theirs will.
template <typename Base>
class CRecording : public Base {
public:
    int connected = 0;
    Clock::time_point connectedAt;
    int IsLinkUp() override
    {
        return this->Channel().IsReceiverMode() ? (this->Channel().QueryReceiverLink() ? 1 : 0) : 1;
    }
    void OnConnected() override
    {
        ++connected;
        connectedAt = Clock::now();
    }
    std::atomic<int> notified{0};
    void OnDeviceNotify() override { ++notified; }
};

class CTestMainWnd : public CMainWnd {
public:
    using CMainWnd::CMainWnd;
    std::vector<std::pair<int, bool>> linkStates;

    CControlUI* CreateControl(const std::wstring& name) override
    {
        if (NameEquals(name, L"PelluxKeyboardDevice"))
            return new CRecording<CPelluxKeyboardDevice>;
        if (NameEquals(name, L"PelluxMouseDevice"))
            return new CRecording<CPelluxMouseDevice>;
        if (NameEquals(name, L"PelluxMousePadDevice"))
            return new CRecording<CPelluxMousePadDevice>;
        if (NameEquals(name, L"PelluxAV7420Device"))
            return new CRecording<CPelluxAV7420Device>;
        return CMainWnd::CreateControl(name);
    }
    void OnDeviceLinkState(int kind, bool linked) override
    {
        linkStates.push_back({kind, linked});
        CMainWnd::OnDeviceLinkState(kind, linked);
    }
    template <typename T>
    CRecording<T>* Device(int kind)
    {
        return Devices(kind).empty() ? nullptr : static_cast<CRecording<T>*>(Devices(kind).front());
    }
    CDeviceOptionUI* Item(int kind)
    {
        for (CDeviceOptionUI* i : DeviceItems())
            if (i->GetDevice() && i->GetDevice()->KindIndex() == kind)
                return i;
        return nullptr;
    }
};

class DeviceLayer : public CDemoWindowTest<CTestMainWnd> {
protected:
    bool Visible(const wchar_t* name) { return m_wnd->FindControl(name) && m_wnd->FindControl(name)->IsVisible(); }
};

using namespace DeviceTables;
using CKeyboard = CRecording<CPelluxKeyboardDevice>;
using CMouse = CRecording<CPelluxMouseDevice>;

TEST_F(DeviceLayer, NoDeviceFirstScanPostsVantoliAndShowsTheHint)
{
    CTraceCapture trace;
    CTestMainWnd& wnd = Open();
    ASSERT_TRUE(PumpUntil([&] { return wnd.IsFirstScanDone(); }));
    EXPECT_TRUE(Visible(L"No_device_Link"));
    // The mouse and keyboard objects exist, hidden, without a device.
    ASSERT_EQ(wnd.Devices(kKindMouse).size(), 1u);
    ASSERT_EQ(wnd.Devices(kKindKeyboard).size(), 1u);
    EXPECT_EQ(wnd.Devices(kKindKeyboard)[0]->GetClass(), L"PelluxKeyboardDevice");
    EXPECT_FALSE(wnd.Item(kKindKeyboard)->IsShown());
    EXPECT_EQ(wnd.FindSelectedDevice(), nullptr);
    EXPECT_EQ(wnd.Discovery().Rounds() > 0, true);
    m_wnd.reset();
    EXPECT_TRUE(trace.Contains("抓取设备线程设定退出"));
}

TEST_F(DeviceLayer, KeyboardByCableThenReceiverThenCablePulledThenGoneAndBack)
{
    CTestMainWnd& wnd = Open();
    CSimDevice& sim = Add(ESimKind::Keyboard);
    const auto plugged = Clock::now();
    ASSERT_TRUE(sim.PlugCable());
    CKeyboard* kb = wnd.Device<CPelluxKeyboardDevice>(kKindKeyboard);
    ASSERT_NE(kb, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return kb->connected > 0; }, 4000));
    EXPECT_GE(kb->connectedAt - plugged, std::chrono::milliseconds(450));
    EXPECT_TRUE(wnd.Discovery().IsPresent(0));
    EXPECT_TRUE(wnd.Discovery().IsPresent(1));
    CDeviceOptionUI* item = wnd.Item(kKindKeyboard);
    EXPECT_TRUE(item->IsShown());
    EXPECT_TRUE(item->IsSelected());
    EXPECT_EQ(wnd.FindSelectedDevice(), kb);
    EXPECT_FALSE(Visible(L"No_device_Link"));
    EXPECT_FALSE(kb->Channel().IsReceiverMode());
    EXPECT_EQ(kb->Channel().ChunkSize(), 56);
    EXPECT_TRUE(kb->ListeningChannel().WiredInterface().IsOpen());
    EXPECT_EQ(kb->ModelCode(), 1u);
    // The keyboard streams host-driven frames from its own lighting thread;
    // the frame timer adds nothing while nothing changes (the timer-driven
    // stream of the device base is covered by the device base tests).
    Pump(50);
    ASSERT_TRUE(kb->WaitStreamIdle(3000));
    const uint32_t changed = sim.Firmware().StreamFrameCount();
    Pump(300);
    EXPECT_EQ(sim.Firmware().StreamFrameCount(), changed);

    // The same keyboard also through its receiver: nothing changes.
    ASSERT_TRUE(sim.PlugReceiver());
    ASSERT_TRUE(PumpUntil([&] { return wnd.Discovery().IsPresent(2); }));
    Pump(50);
    EXPECT_FALSE(kb->Channel().ReceiverInterface().IsOpen());
    EXPECT_FALSE(kb->Channel().IsReceiverMode());
    EXPECT_EQ(wnd.Devices(kKindKeyboard).size(), 1u);

    // Cable pulled: the channel falls back to the receiver.
    sim.UnplugCable();
    ASSERT_TRUE(PumpUntil([&] { return kb->Channel().IsReceiverMode(); }));
    EXPECT_TRUE(kb->Channel().IsOpen());
    EXPECT_TRUE(kb->Channel().ReceiverInterface().IsOpen());
    EXPECT_EQ(kb->Channel().ChunkSize(), 24);
    EXPECT_TRUE(item->IsShown());
    // The link watch runs: the keyboard switched off behind its receiver hides the item.
    sim.SetPoweredOn(false);
    ASSERT_TRUE(PumpUntil([&] { return !item->IsShown(); }, 4500));
    ASSERT_FALSE(wnd.linkStates.empty());
    EXPECT_EQ(wnd.linkStates.back(), std::make_pair(static_cast<int>(kKindKeyboard), false));
    EXPECT_TRUE(Visible(L"No_device_Link"));
    sim.SetPoweredOn(true);

    // Gone altogether, then back by cable: the same object, shown again.
    sim.UnplugReceiver();
    ASSERT_TRUE(PumpUntil([&] { return !kb->Channel().IsOpen(); }));
    EXPECT_FALSE(item->IsShown());
    ASSERT_TRUE(sim.PlugCable());
    ASSERT_TRUE(PumpUntil([&] { return item->IsShown() && kb->Channel().IsOpen(); }));
    EXPECT_EQ(wnd.Devices(kKindKeyboard).size(), 1u);
    EXPECT_EQ(wnd.Device<CPelluxKeyboardDevice>(kKindKeyboard), kb);
    EXPECT_FALSE(kb->Channel().IsReceiverMode());
    EXPECT_EQ(wnd.FindSelectedDevice(), kb);
}

TEST_F(DeviceLayer, ReceiverWithTheMouseOffKeepsTheItemHiddenUntilTheMouseComesUp)
{
    CTestMainWnd& wnd = Open();
    CSimDevice& sim = Add(ESimKind::Mouse);
    sim.SetPoweredOn(false);
    ASSERT_TRUE(sim.PlugReceiver());
    CMouse* mouse = wnd.Device<CPelluxMouseDevice>(kKindMouse);
    ASSERT_TRUE(PumpUntil([&] { return mouse->Channel().IsOpen(); }));
    EXPECT_TRUE(mouse->Channel().IsReceiverMode());
    EXPECT_EQ(mouse->Channel().ChunkSize(), 24);
    CDeviceOptionUI* item = wnd.Item(kKindMouse);
    Pump(800);  // the connect timer has asked once
    EXPECT_FALSE(item->IsShown());
    EXPECT_EQ(mouse->connected, 0);
    EXPECT_EQ(item->LinkRetryCount(), 1);
    sim.SetPoweredOn(true);
    ASSERT_TRUE(PumpUntil([&] { return item->IsShown(); }, 4500));
    EXPECT_EQ(wnd.linkStates.back(), std::make_pair(static_cast<int>(kKindMouse), true));
    EXPECT_EQ(mouse->connected, 1);
    EXPECT_EQ(wnd.FindSelectedDevice(), mouse);
    // Nothing streams through a receiver.
    EXPECT_EQ(sim.Firmware().StreamFrameCount(), 0u);
}

TEST_F(DeviceLayer, HeadsetOnInterfaceThreeAndMousepadAreCreatedOnArrival)
{
    CTestMainWnd& wnd = Open();
    CSimDevice& headset = Add(ESimKind::Headset);
    ASSERT_TRUE(headset.PlugCable());
    ASSERT_TRUE(PumpUntil([&] { return !wnd.Devices(kKindHeadset).empty() && wnd.Devices(kKindHeadset)[0]->Channel().IsOpen(); }));
    CPelluxUSBDevice* hd = wnd.Devices(kKindHeadset)[0];
    EXPECT_EQ(hd->GetClass(), L"PelluxAV7420Device");
    EXPECT_EQ(hd->Identity().interfaceNumber, 3);
    EXPECT_EQ(hd->Identity().collection, 0);
    EXPECT_EQ(wnd.Discovery().Row(10).path.find(L"&col"), std::wstring::npos);
    EXPECT_TRUE(wnd.Item(kKindHeadset)->IsShown());
    EXPECT_TRUE(wnd.Item(kKindHeadset)->IsSelected());
    // A notification thread asks for timer 1002: OnDeviceNotify runs on the UI thread.
    std::thread([&] { wnd.Item(kKindHeadset)->PostDeviceNotify(5); }).join();
    auto* recorded = static_cast<CRecording<CPelluxAV7420Device>*>(hd);
    ASSERT_TRUE(PumpUntil([&] { return recorded->notified.load() == 1; }));

    CSimDevice& pad = Add(ESimKind::MousePad);
    ASSERT_TRUE(pad.PlugCable());
    ASSERT_TRUE(PumpUntil([&] { return !wnd.Devices(kKindMousePad).empty() && wnd.Devices(kKindMousePad)[0]->Channel().IsOpen(); }));
    CPelluxUSBDevice* mp = wnd.Devices(kKindMousePad)[0];
    // No connection mode: 24-byte chunks with wired time-outs.
    EXPECT_EQ(mp->Channel().ChunkSize(), 24);
    EXPECT_FALSE(mp->Channel().IsReceiverMode());
    EXPECT_TRUE(wnd.Item(kKindMousePad)->IsShown());
    EXPECT_FALSE(wnd.Item(kKindMousePad)->IsSelected());  // another item was shown
    EXPECT_TRUE(wnd.IsMoreThanOneDeviceShown());
    EXPECT_EQ(wnd.FindSelectedDevice(), hd);

    // The selected headset goes: the mousepad is selected instead.
    headset.UnplugCable();
    ASSERT_TRUE(PumpUntil([&] { return !wnd.Item(kKindHeadset)->IsShown(); }));
    EXPECT_EQ(wnd.FindSelectedDevice(), mp);
    EXPECT_FALSE(wnd.IsMoreThanOneDeviceShown());
    ASSERT_TRUE(headset.PlugCable());
    ASSERT_TRUE(PumpUntil([&] { return wnd.Item(kKindHeadset)->IsShown(); }));
    EXPECT_EQ(wnd.Devices(kKindHeadset).size(), 1u);
    EXPECT_EQ(wnd.Devices(kKindHeadset)[0], hd);
}

TEST_F(DeviceLayer, SwitchingToTheReceiverAsksTheLinkWhileTheWindowRunsOn)
{
    CTraceCapture trace;
    CTestMainWnd& wnd = Open();
    CSimDevice& sim = Add(ESimKind::Keyboard);
    ASSERT_TRUE(sim.PlugCable());
    ASSERT_TRUE(sim.PlugReceiver());
    CKeyboard* kb = wnd.Device<CPelluxKeyboardDevice>(kKindKeyboard);
    ASSERT_TRUE(PumpUntil([&] { return kb->connected > 0 && wnd.Discovery().IsPresent(2); }, 4000));
    // Behind the receiver the keyboard is off, and every link query takes 150 ms:
    // 26 of them would hold a window that asked on its own thread for seconds.
    sim.SetPoweredOn(false);
    SSimFault slow;
    slow.kind = ESimFault::Delay;
    slow.reports = 0;
    slow.onlyCommand = 0xAA;
    slow.delayMs = 150;
    sim.Firmware().ArmFault(slow);
    trace.Clear();
    sim.UnplugCable();
    ASSERT_TRUE(PumpUntil([&] { return kb->Channel().IsReceiverMode(); }, 3000));
    auto linkKnown = [&] {
        const auto lines = trace.Lines();
        return std::find(lines.begin(), lines.end(), "获取2") != lines.end();
    };
    // The window is handling its messages while the queries go on.
    EXPECT_TRUE(kb->IsLinkQueryRunning());
    ASSERT_TRUE(PumpUntil([&] { return trace.Contains("获取2.4G模式失败"); }, 3000));
    EXPECT_LT(sim.Firmware().CommandCount(0xAA), 26u);
    EXPECT_FALSE(linkKnown());
    EXPECT_TRUE(kb->Channel().IsOpen());
    EXPECT_EQ(kb->Channel().ChunkSize(), 24);

    // The keyboard comes up: the query ends, then the status and the link watch follow.
    sim.SetPoweredOn(true);
    ASSERT_TRUE(PumpUntil(linkKnown, 6000));
    EXPECT_FALSE(kb->IsLinkQueryRunning());
    EXPECT_TRUE(wnd.Item(kKindKeyboard)->IsShown());
}

TEST_F(DeviceLayer, AfterResumeDevicesReplugedOrGoneDuringSleepAreReconciled)
{
    CTestMainWnd& wnd = Open();
    CSimDevice& sim = Add(ESimKind::Keyboard);
    ASSERT_TRUE(sim.PlugCable());
    CKeyboard* kb = wnd.Device<CPelluxKeyboardDevice>(kKindKeyboard);
    CDeviceOptionUI* item = wnd.Item(kKindKeyboard);
    ASSERT_TRUE(PumpUntil([&] { return kb->connected > 0; }, 4000));
    auto sleepThen = [&](const std::function<void()>& meanwhile) {
        wnd.SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
        ASSERT_FALSE(wnd.IsSystemAwake());
        meanwhile();
        Pump(50);  // the reports discovery sent meanwhile reach the sleeping window
        wnd.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
        ASSERT_TRUE(wnd.IsSystemAwake());
    };
    uint8_t info[CCommandChannel::kDeviceInfoSize];

    // Replugged while asleep: discovery saw both, the window neither.
    const std::wstring before = wnd.Discovery().Row(0).path;
    sleepThen([&] {
        sim.UnplugCable();
        ASSERT_TRUE(PumpUntil([&] { return !wnd.Discovery().IsPresent(0); }));
        ASSERT_TRUE(sim.PlugCable());
        ASSERT_TRUE(PumpUntil([&] { return wnd.Discovery().IsPresent(0) && wnd.Discovery().IsPresent(1); }));
        Pump(50);
        EXPECT_FALSE(kb->Channel().WiredInterface().IsAlive()) << "still open on the node that went";
    });
    const std::wstring after = wnd.Discovery().Row(0).path;
    ASSERT_NE(after, before);
    EXPECT_TRUE(kb->Channel().IsOpen());
    EXPECT_TRUE(kb->Channel().WiredInterface().IsAlive());
    EXPECT_EQ(kb->Channel().WiredInterface().DevicePath(), after);
    EXPECT_TRUE(kb->ListeningChannel().WiredInterface().IsAlive());
    EXPECT_EQ(kb->Channel().ReadDeviceInfo(info), 1);
    EXPECT_TRUE(item->IsShown());
    const int connectedBefore = kb->connected;
    ASSERT_TRUE(PumpUntil([&] { return kb->connected > connectedBefore; }, 4000)) << "connected again";

    // Moved to the receiver while asleep: the channel follows.
    sleepThen([&] {
        ASSERT_TRUE(sim.MoveToReceiver());
        ASSERT_TRUE(PumpUntil([&] { return !wnd.Discovery().IsPresent(0) && wnd.Discovery().IsPresent(2); }));
    });
    EXPECT_TRUE(kb->Channel().IsOpen());
    EXPECT_TRUE(kb->Channel().IsReceiverMode());
    EXPECT_TRUE(kb->Channel().ReceiverInterface().IsAlive());
    ASSERT_TRUE(PumpUntil([&] { return !kb->IsLinkQueryRunning(); }, 4000));
    EXPECT_EQ(kb->Channel().ReadDeviceInfo(info), 1);
    // A report of the cable's loss that comes after the resume changes nothing.
    wnd.SendMessage(CMainWnd::kMsgInterfaceLost, 0, 0);
    EXPECT_TRUE(kb->Channel().IsOpen());
    EXPECT_TRUE(kb->Channel().IsReceiverMode());
    EXPECT_EQ(kb->Channel().ReadDeviceInfo(info), 1);

    // Gone while asleep: closed and hidden.
    sleepThen([&] {
        sim.UnplugReceiver();
        ASSERT_TRUE(PumpUntil([&] { return !wnd.Discovery().IsPresent(2); }));
    });
    EXPECT_FALSE(kb->Channel().IsOpen());
    EXPECT_FALSE(item->IsShown());
    EXPECT_TRUE(Visible(L"No_device_Link"));
}

} // namespace
