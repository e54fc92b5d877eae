// The device base against simulated devices through the real channel: the
// picture binding, frames painted and streamed, host lighting, function
// pages, and transfers cut by a vanishing device.
#include "devicelink/HidBackend.h"
#include "devices/LightEngine.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "devices/PelluxMousePadDevice.h"
#include "panels/DeviceKeyButtonUI.h"
#include "panels/SelectPanelUI.h"
#include "sim/SimDevice.h"
#include "sim/SimHidBus.h"
#include "TestSupport.h"
#include "platform/StringConv.h"
#include "ui/DialogBuilder.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"
#include "ui/TabLayout.h"

#include "../sim/SimBusFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class CPictureFactory : public IDialogBuilderCallback {
public:
    CControlUI* CreateControl(const std::wstring& name) override
    {
        if (NameEquals(name, L"PelluxKeyboardDevice"))
            return new CPelluxKeyboardDevice;
        if (NameEquals(name, L"PelluxMousePadDevice"))
            return new CPelluxMousePadDevice;
        if (NameEquals(name, L"SelectPanel"))
            return new CSelectPanelUI;
        if (NameEquals(name, L"DeviceKeyButton"))
            return new CDeviceKeyButtonUI;
        return nullptr;
    }
};

class DeviceBase : public CSimBusTest {
protected:
    void SetUp() override
    {
        CSimBusTest::SetUp();
        CResourceManager::Instance().SetResourcePath(FromUtf8(VANTOLI_SKIN_DIR));
    }
    void TearDown() override
    {
        m_keyboard.reset();
        CSimBusTest::TearDown();
    }

    // A keyboard object built from its picture and bound like discovery does.
    CPelluxKeyboardDevice& MakeKeyboard(uint16_t row = 0)
    {
        CDialogBuilder builder;
        CControlUI* root = builder.Create(L"XML\\DeviceXml\\keyboarddevice.xml", &m_factory);
        auto* device = root ? static_cast<CPelluxKeyboardDevice*>(root->GetInterface(L"PelluxKeyboardDevice")) : nullptr;
        EXPECT_NE(device, nullptr);
        m_keyboard.reset(device);
        device->SetLayoutFile(L"XML\\DeviceXml\\keyboarddevice.xml");
        device->SetKeyCount(170);
        device->SetLightCount(170);
        device->BindIdentity(DeviceTables::InterfaceTable[row]);
        device->OnAttach();
        device->SetFailurePause(5);
        return *device;
    }

    CPictureFactory m_factory;
    std::unique_ptr<CPelluxKeyboardDevice> m_keyboard;
};

TEST_F(DeviceBase, OnAttachBindsKeysAndLightsByNumberAndClearsWithoutALayout)
{
    CPelluxKeyboardDevice& kb = MakeKeyboard();
    ASSERT_NE(kb.SelectPanel(), nullptr);
    EXPECT_EQ(kb.SelectPanel()->GetClass(), L"SelectPanel");
    ASSERT_NE(kb.KeyButton(0), nullptr);
    EXPECT_EQ(kb.KeyButton(0)->GetName(), L"key_0");
    EXPECT_EQ(kb.KeyButton(93)->GetName(), L"key_93");
    // Every key id has its button; ids the picture does not place are hidden.
    ASSERT_NE(kb.KeyButton(150), nullptr);
    EXPECT_EQ(kb.KeyButton(150)->GetName(), L"key_150");
    EXPECT_FALSE(kb.KeyButton(150)->IsVisible());
    ASSERT_NE(kb.LightButton(5), nullptr);
    EXPECT_EQ(kb.LightButton(5)->GetLightColour(), 0xFFFFFFu);
    EXPECT_EQ(kb.LightButton(5)->GetLightLevel(), 255);
    // Numbers past the vectors are ignored.
    kb.SetKeyCount(10);
    kb.SetLightCount(10);
    kb.OnAttach();
    EXPECT_NE(kb.KeyButton(9), nullptr);
    EXPECT_EQ(kb.KeyButton(10), nullptr);
    kb.SetLayoutFile(L"");
    kb.OnAttach();
    EXPECT_EQ(kb.KeyCount(), 0);
    EXPECT_EQ(kb.LightCount(), 0);
}

TEST_F(DeviceBase, PushLightFramePaintsThePictureAndStreamsScaledValuesOnTheCable)
{
    CSimDevice& sim = Add(ESimKind::Keyboard);
    ASSERT_TRUE(sim.PlugCable());
    CPelluxKeyboardDevice& kb = MakeKeyboard();
    ASSERT_TRUE(OpenChannel(kb.Channel(), sim, ESimRoute::Cable));
    kb.SetLedEntry(0, CLightEngine::Pack(255, 128, 0, 128));
    kb.SetLedEntry(1, CLightEngine::Pack(10, 20, 30, 255));
    kb.PushLightFrame();
    ASSERT_TRUE(kb.WaitStreamIdle(3000));
    const auto frame = sim.Firmware().ReadMemory(ESimMemory::StreamFrame, 0, 6);
    EXPECT_EQ(frame, (std::vector<uint8_t>{127, 64, 0, 9, 19, 29}));
    EXPECT_EQ(sim.Firmware().StreamFrameCount(), 1u);
    // Painted as red | blue << 8 | green << 16 with the entry's level.
    EXPECT_EQ(kb.LightButton(0)->GetLightColour(), 255u | 0u << 8 | 128u << 16);
    EXPECT_EQ(kb.LightButton(0)->GetLightLevel(), 128);
    EXPECT_TRUE(kb.LightButton(0)->IsLightOn());

    // Host lighting off: neither painted nor streamed.
    kb.SetLedEntry(0, CLightEngine::Pack(1, 2, 3, 4));
    kb.SetHostLighting(false);
    kb.PushLightFrame();
    ASSERT_TRUE(kb.WaitStreamIdle(3000));
    EXPECT_EQ(sim.Firmware().StreamFrameCount(), 1u);
    EXPECT_EQ(kb.LightButton(0)->GetLightLevel(), 128);
}

TEST_F(DeviceBase, ThroughTheReceiverFramesArePaintedButNotStreamed)
{
    CSimDevice& sim = Add(ESimKind::Keyboard);
    ASSERT_TRUE(sim.PlugReceiver());
    CPelluxKeyboardDevice& kb = MakeKeyboard(0);
    ASSERT_TRUE(OpenChannel(kb.Channel(), sim, ESimRoute::Receiver));
    kb.SetLedEntry(3, CLightEngine::Pack(0, 0, 255, 200));
    kb.PushLightFrame();
    EXPECT_TRUE(kb.WaitStreamIdle(1000));
    EXPECT_EQ(kb.LightButton(3)->GetLightColour(), 255u << 8);
    EXPECT_EQ(kb.LightButton(3)->GetLightLevel(), 200);
    EXPECT_EQ(sim.Firmware().StreamFrameCount(), 0u);
    EXPECT_EQ(sim.Firmware().CommandCount(0x12), 0u);
}

TEST_F(DeviceBase, HostLightingCommandGoesOnlyToAKeyboardOnItsCable)
{
    struct SCase {
        uint16_t row;
        ESimRoute route;
        uint32_t expected;
    };
    for (const SCase& c : {SCase{0, ESimRoute::Cable, 1}, SCase{2, ESimRoute::Receiver, 0}}) {
        m_devices.clear();
        CSimDevice& sim = Add(ESimKind::Keyboard);
        ASSERT_TRUE(c.route == ESimRoute::Cable ? sim.PlugCable() : sim.PlugReceiver());
        CPelluxKeyboardDevice& kb = MakeKeyboard(c.row);
        ASSERT_TRUE(OpenChannel(kb.Channel(), sim, c.route));
        kb.SetHostLighting(true);
        EXPECT_EQ(sim.Firmware().CommandCount(0x1C), c.expected) << "row " << c.row;
        EXPECT_EQ(sim.Firmware().HostLighting(), c.expected == 1);
        m_keyboard.reset();
    }
}

TEST_F(DeviceBase, FunctionPagesSelectTheirTabs)
{
    CPelluxKeyboardDevice& kb = MakeKeyboard();
    CPaintManagerUI pm;
    pm.AttachDialog(m_keyboard.release());
    CPelluxKeyboardDevice* device = static_cast<CPelluxKeyboardDevice*>(pm.GetRoot());
    ASSERT_EQ(device, &kb);
    auto* function = static_cast<CTabLayoutUI*>(pm.FindControl(L"device_function_switch")->GetInterface(L"TabLayout"));
    auto* keyFunction = static_cast<CTabLayoutUI*>(pm.FindControl(L"device_key_function_switch")->GetInterface(L"TabLayout"));
    struct SCase {
        int page;
        uint16_t row;  // 0 keyboard (model 1), 8 mousepad (model 3)
        int function, keyFunction;
    };
    for (const SCase& c : {SCase{2, 0, 0, 1}, SCase{9, 0, 4, 1}, SCase{4, 0, 3, 1}, SCase{1, 0, 0, 0}, SCase{3, 0, 1, 0},
                           SCase{4, 8, 0, 2}, SCase{5, 8, 2, 2}, SCase{42, 8, 0, 0}}) {
        device->BindIdentity(DeviceTables::InterfaceTable[c.row]);
        device->SelectFunctionPage(c.page);
        EXPECT_EQ(device->GetFunctionPage(), c.page);
        EXPECT_EQ(function->GetCurSel(), c.function) << "page " << c.page;
        EXPECT_EQ(keyFunction->GetCurSel(), c.keyFunction) << "page " << c.page;
    }
}

TEST_F(DeviceBase, OnlyNotificationsOfItsOwnChildrenReachTheMessageMap)
{
    CPelluxKeyboardDevice& kb = MakeKeyboard();
    CPaintManagerUI pm;
    auto* root = new CContainerUI;
    auto* outsider = new CControlUI;
    outsider->SetName(L"outsider");
    root->Add(m_keyboard.release());
    root->Add(outsider);
    pm.AttachDialog(root);
    std::vector<std::wstring> seen;
    kb.OnNotifyType(L"click", [&](TNotifyUI& msg) { seen.push_back(msg.pSender->GetName()); });
    CTraceCapture trace;
    pm.SendNotify(kb.KeyButton(4), L"click");
    pm.SendNotify(outsider, L"click");
    pm.SendNotify(&kb, L"click");
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"key_4"}));
    EXPECT_TRUE(trace.Contains("测试成功"));
}

TEST_F(DeviceBase, ADeviceVanishingMidStreamEndsTheTransferAndNothingHangs)
{
    CSimDevice& sim = Add(ESimKind::Keyboard);
    ASSERT_TRUE(sim.PlugCable());
    CPelluxKeyboardDevice& kb = MakeKeyboard();
    ASSERT_TRUE(OpenChannel(kb.Channel(), sim, ESimRoute::Cable));
    SSimFault fault;
    fault.kind = ESimFault::Vanish;
    fault.atReport = 3;
    fault.onlyCommand = 0x12;
    sim.Firmware().ArmFault(fault);
    kb.PushLightFrame();
    ASSERT_TRUE(kb.WaitStreamIdle(5000));
    EXPECT_EQ(kb.StreamedFrames(), 0u);
    EXPECT_EQ(kb.FailedStreams(), 1u);
    // The next frames fail at once on the gone interface; a command too.
    kb.PushLightFrame();
    ASSERT_TRUE(kb.WaitStreamIdle(5000));
    EXPECT_EQ(kb.FailedStreams(), 2u);
    uint8_t info[CCommandChannel::kDeviceInfoSize];
    const int status = kb.Channel().ReadDeviceInfo(info);
    EXPECT_TRUE(status == 0 || status == -1) << status;
    kb.StopThreads();
}

TEST_F(DeviceBase, ADeviceVanishingMidConfigurationTransferWhileFramesStreamEndsBoth)
{
    CSimDevice& sim = Add(ESimKind::Keyboard);
    ASSERT_TRUE(sim.PlugCable());
    CPelluxKeyboardDevice& kb = MakeKeyboard();
    ASSERT_TRUE(OpenChannel(kb.Channel(), sim, ESimRoute::Cable));
    SSimFault fault;
    fault.kind = ESimFault::Vanish;
    fault.atReport = 2;
    fault.onlyCommand = 0x06;
    sim.Firmware().ArmFault(fault);
    kb.PushLightFrame();
    std::vector<uint8_t> block(200, 0x5A);
    const int status = kb.Channel().WriteParameters(block.data(), static_cast<uint32_t>(block.size()), 0);
    EXPECT_TRUE(status == 0 || status == -1) << status;
    kb.PushLightFrame();
    ASSERT_TRUE(kb.WaitStreamIdle(5000));
    kb.StopThreads();
    EXPECT_FALSE(sim.IsCablePlugged());
}

TEST_F(DeviceBase, LightRecordDrivesTheEngine)
{
    CPelluxKeyboardDevice& kb = MakeKeyboard();
    // mode 2, brightness 4, speed 1, forward; colourful 0, red 200, green 100, blue 50.
    kb.SetLightInfo(0x01010402u, 0x3264C800u, 0x0C0B0A09u, 0xFF0F0E0Du);
    EXPECT_EQ(kb.LightRecord().SelectItem, 2);
    EXPECT_EQ(kb.LightRecord().Light, 4);
    EXPECT_EQ(kb.LightRecord().Red, 200);
    EXPECT_EQ(kb.LightRecord().LEDOFF, 0x0F);
    kb.StepStatic();
    EXPECT_EQ(kb.GetLedEntry(7), CLightEngine::Pack(200, 100, 50, 255));
    kb.StepBreathing();
    EXPECT_EQ(kb.Engine().StepCounter(), 1);  // forward
}

} // namespace
