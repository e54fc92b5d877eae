// The device base against simulated devices through the real channel: the
// picture binding, frames painted and streamed, host lighting, function
// pages, and transfers cut by a vanishing device.
#include "devicelink/HidBackend.h"
#include "devices/DeviceOptionUI.h"
#include "devices/LightEngine.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "devices/mousepad/PelluxMousePadDevice.h"
#include "panels/DeviceKeyButtonUI.h"
#include "panels/LightControlUI.h"
#include "panels/KeySetControlUI.h"
#include "panels/MacroControlUI.h"
#include "panels/SelectPanelUI.h"
#include "sim/SimDevice.h"
#include "sim/SimHidBus.h"
#include "TestSupport.h"
#include "platform/StringConv.h"
#include "ui/DialogBuilder.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"
#include "ui/TabLayout.h"
#include "ui/VerticalLayout.h"

#include "../sim/SimBusFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace {

// The device base under a keyboard's picture and identity, without the
// keyboard's own lighting (which streams from its lighting thread).
class CBaseKeyboard : public CPelluxUSBDevice {
public:
    std::wstring GetClass() const override { return L"PelluxKeyboardDevice"; }
    void* GetInterface(std::wstring_view name) override
    {
        // Answers a lookup by the keyboard's class name with itself. MakeKeyboard relies on this
        // to reach the device inside the built picture, and every other name goes to the base
        // lookup.
        if (NameEquals(name, L"PelluxKeyboardDevice"))
            return this;
        return CPelluxUSBDevice::GetInterface(name);
    }
};

// Maps element names in the picture files to the controls these tests need. The keyboard element
// is built as the bare device base, and any unlisted name gets nullptr.
class CPictureFactory : public IDialogBuilderCallback {
public:
    CControlUI* CreateControl(const std::wstring& name) override
    {
        if (NameEquals(name, L"PelluxKeyboardDevice"))
            return new CBaseKeyboard;
        if (NameEquals(name, L"PelluxMousePadDevice"))
            return new CPelluxMousePadDevice;
        if (NameEquals(name, L"SelectPanel"))
            return new CSelectPanelUI;
        if (NameEquals(name, L"DeviceKeyButton"))
            return new CDeviceKeyButtonUI;
        // A page's tabs count its lighting panel.
        if (NameEquals(name, L"LightControl"))
            return new CLightControlUI;
        if (NameEquals(name, L"DeviceOption"))
            return new CDeviceOptionUI;
        if (NameEquals(name, L"KeySetControl"))
            return new CKeySetControlUI;
        if (NameEquals(name, L"MacroControl"))
            return new CMacroControlUI;
        return nullptr;
    }
};

// Fixture on the simulated bus. m_keyboard holds the keyboard a test made through MakeKeyboard,
// unless the test hands it on to a paint manager.
class DeviceBase : public CSimBusTest {
protected:
    void SetUp() override
    {
        CSimBusTest::SetUp();
        // Points resource lookup at the skin directory, so the relative XML paths used below
        // resolve.
        CResourceManager::Instance().SetResourcePath(FromUtf8(VANTOLI_SKIN_DIR));
    }
    void TearDown() override
    {
        // The keyboard goes first, so the device and its channel are destroyed while the bus
        // fixture's simulated devices still exist.
        m_keyboard.reset();
        CSimBusTest::TearDown();
    }

    // A keyboard object built from its picture and bound like discovery does.
    CBaseKeyboard& MakeKeyboard(uint16_t row = 0)
    {
        CDialogBuilder builder;
        // Builds the whole picture. The factory turns its keyboard element into a CBaseKeyboard.
        CControlUI* root = builder.Create(L"XML\\DeviceXml\\keyboarddevice.xml", &m_factory);
        // The root's interface lookup yields the keyboard object. A null root gives nullptr.
        auto* device = root ? static_cast<CBaseKeyboard*>(root->GetInterface(L"PelluxKeyboardDevice")) : nullptr;
        EXPECT_NE(device, nullptr);
        // Takes ownership. A keyboard from an earlier call in the same test is deleted here.
        m_keyboard.reset(device);
        device->SetLayoutFile(L"XML\\DeviceXml\\keyboarddevice.xml");
        device->SetKeyCount(170);
        device->SetLightCount(170);
        // The identity comes from the given InterfaceTable row, which is how later tests switch
        // between model and route cases.
        device->BindIdentity(DeviceTables::InterfaceTable[row]);
        // OnAttach binds key and light buttons by number from the layout file and the counts, so
        // both must be set before it.
        device->OnAttach();
        device->SetFailurePause(5);
        return *device;
    }

    CPictureFactory m_factory;
    std::unique_ptr<CBaseKeyboard> m_keyboard;
};

TEST_F(DeviceBase, OnAttachBindsKeysAndLightsByNumberAndClearsWithoutALayout)
{
    CBaseKeyboard& kb = MakeKeyboard();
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
    // A fresh light shows white at full level before any frame has been pushed.
    EXPECT_EQ(kb.LightButton(5)->GetLightColour(), 0xFFFFFFu);
    EXPECT_EQ(kb.LightButton(5)->GetLightLevel(), 255);
    // Numbers past the vectors are ignored.
    kb.SetKeyCount(10);
    // Re-attaching rebinds with counts of 10, so only ids 0 to 9 get buttons.
    kb.SetLightCount(10);
    kb.OnAttach();
    EXPECT_NE(kb.KeyButton(9), nullptr);
    EXPECT_EQ(kb.KeyButton(10), nullptr);
    // With an empty layout file, re-attaching leaves both counts at zero.
    kb.SetLayoutFile(L"");
    kb.OnAttach();
    EXPECT_EQ(kb.KeyCount(), 0);
    EXPECT_EQ(kb.LightCount(), 0);
}

TEST_F(DeviceBase, PushLightFramePaintsThePictureAndStreamsScaledValuesOnTheCable)
{
    CSimDevice& sim = Add(ESimKind::Keyboard);
    // The cable is plugged before the channel is opened on the cable route.
    ASSERT_TRUE(sim.PlugCable());
    CBaseKeyboard& kb = MakeKeyboard();
    ASSERT_TRUE(OpenChannel(kb.Channel(), sim, ESimRoute::Cable));
    // Entries are packed as red, green, blue, level.
    kb.SetLedEntry(0, CLightEngine::Pack(255, 128, 0, 128));
    kb.SetLedEntry(1, CLightEngine::Pack(10, 20, 30, 255));
    kb.PushLightFrame();
    // Waits for the stream thread to finish before reading firmware memory, which might not hold
    // the frame yet otherwise.
    ASSERT_TRUE(kb.WaitStreamIdle(3000));
    const auto frame = sim.Firmware().ReadMemory(ESimMemory::StreamFrame, 0, 6);
    // Each channel is scaled as value * level >> 8. For example, 255 * 128 >> 8 = 127 and 128 *
    // 128 >> 8 = 64; at level 255, 10, 20 and 30 become 9, 19 and 29.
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
    // The frame count stays at 1, and the painted level keeps 128 from the earlier frame rather
    // than the new entry's 4.
    EXPECT_EQ(sim.Firmware().StreamFrameCount(), 1u);
    EXPECT_EQ(kb.LightButton(0)->GetLightLevel(), 128);
}

TEST_F(DeviceBase, ThroughTheReceiverFramesArePaintedButNotStreamed)
{
    CSimDevice& sim = Add(ESimKind::Keyboard);
    ASSERT_TRUE(sim.PlugReceiver());
    CBaseKeyboard& kb = MakeKeyboard(0);
    ASSERT_TRUE(OpenChannel(kb.Channel(), sim, ESimRoute::Receiver));
    kb.SetLedEntry(3, CLightEngine::Pack(0, 0, 255, 200));
    kb.PushLightFrame();
    EXPECT_TRUE(kb.WaitStreamIdle(1000));
    // Blue lands in bits 8 to 15 of the painted colour.
    EXPECT_EQ(kb.LightButton(3)->GetLightColour(), 255u << 8);
    EXPECT_EQ(kb.LightButton(3)->GetLightLevel(), 200);
    EXPECT_EQ(sim.Firmware().StreamFrameCount(), 0u);
    // Not a single 0x12 report went out, not merely no completed frame.
    EXPECT_EQ(sim.Firmware().CommandCount(0x12), 0u);
}

TEST_F(DeviceBase, HostLightingCommandGoesOnlyToAKeyboardOnItsCable)
{
    struct SCase {
        uint16_t row;
        ESimRoute route;
        uint32_t expected;
    };
    // Row 0 on the cable expects one 0x1C command, and row 2 through the receiver expects none.
    for (const SCase& c : {SCase{0, ESimRoute::Cable, 1}, SCase{2, ESimRoute::Receiver, 0}}) {
        // A fresh simulated device each round, so command counts from the previous case do not
        // carry over.
        m_devices.clear();
        CSimDevice& sim = Add(ESimKind::Keyboard);
        ASSERT_TRUE(c.route == ESimRoute::Cable ? sim.PlugCable() : sim.PlugReceiver());
        CBaseKeyboard& kb = MakeKeyboard(c.row);
        ASSERT_TRUE(OpenChannel(kb.Channel(), sim, c.route));
        kb.SetHostLighting(true);
        EXPECT_EQ(sim.Firmware().CommandCount(0x1C), c.expected) << "row " << c.row;
        EXPECT_EQ(sim.Firmware().HostLighting(), c.expected == 1);
        // Drops this round's keyboard before the next round clears the devices.
        m_keyboard.reset();
    }
}

TEST_F(DeviceBase, FunctionPagesSelectTheirTabs)
{
    CBaseKeyboard& kb = MakeKeyboard();
    CPaintManagerUI pm;
    // Ownership moves to the paint manager, so TearDown finds m_keyboard empty. kb stays valid
    // while pm lives.
    pm.AttachDialog(m_keyboard.release());
    CBaseKeyboard* device = static_cast<CBaseKeyboard*>(pm.GetRoot());
    ASSERT_EQ(device, &kb);
    // Both tab layouts are found by name only once the picture is attached.
    auto* function = static_cast<CTabLayoutUI*>(pm.FindControl(L"device_function_switch")->GetInterface(L"TabLayout"));
    auto* keyFunction = static_cast<CTabLayoutUI*>(pm.FindControl(L"device_key_function_switch")->GetInterface(L"TabLayout"));
    struct SCase {
        int page;
        uint16_t row;  // 0 keyboard (model 1), 8 mousepad (model 3)
        int function, keyFunction;
    };
    // Each case gives the page, the identity row and the expected tabs of the two switches. Page 4
    // gives tabs 3 and 1 on the keyboard but 0 and 2 on the mousepad, and page 42 on the mousepad
    // leaves both at 0.
    for (const SCase& c : {SCase{2, 0, 0, 1}, SCase{9, 0, 4, 1}, SCase{4, 0, 3, 1}, SCase{1, 0, 0, 0}, SCase{3, 0, 1, 0},
                           SCase{4, 8, 0, 2}, SCase{5, 8, 2, 2}, SCase{42, 8, 0, 0}}) {
        device->BindIdentity(DeviceTables::InterfaceTable[c.row]);
        device->SelectFunctionPage(c.page);
        // The page number is kept as given, even for 42, which selects no tab of its own.
        EXPECT_EQ(device->GetFunctionPage(), c.page);
        EXPECT_EQ(function->GetCurSel(), c.function) << "page " << c.page;
        EXPECT_EQ(keyFunction->GetCurSel(), c.keyFunction) << "page " << c.page;
    }
}

TEST_F(DeviceBase, OnlyNotificationsOfItsOwnChildrenReachTheMessageMap)
{
    CBaseKeyboard& kb = MakeKeyboard();
    CPaintManagerUI pm;
    auto* root = new CContainerUI;
    auto* outsider = new CControlUI;
    outsider->SetName(L"outsider");
    root->Add(m_keyboard.release());
    // The keyboard and an outsider are siblings under a plain container, so only the keyboard's
    // subtree counts as its children.
    root->Add(outsider);
    pm.AttachDialog(root);
    std::vector<std::wstring> seen;
    // The handler records the sender's name of every click that reaches the keyboard's message
    // map.
    kb.OnNotifyType(L"click", [&](TNotifyUI& msg) { seen.push_back(msg.pSender->GetName()); });
    CTraceCapture trace;
    pm.SendNotify(kb.KeyButton(4), L"click");
    pm.SendNotify(outsider, L"click");
    // A click sent by the keyboard itself is not recorded either: only the key button's click is.
    pm.SendNotify(&kb, L"click");
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"key_4"}));
    // The trace must also hold the given text logged while these notifications ran.
    EXPECT_TRUE(trace.Contains("测试成功"));
}

TEST_F(DeviceBase, ADeviceVanishingMidStreamEndsTheTransferAndNothingHangs)
{
    CSimDevice& sim = Add(ESimKind::Keyboard);
    ASSERT_TRUE(sim.PlugCable());
    CBaseKeyboard& kb = MakeKeyboard();
    ASSERT_TRUE(OpenChannel(kb.Channel(), sim, ESimRoute::Cable));
    SSimFault fault;
    fault.kind = ESimFault::Vanish;
    fault.atReport = 3;
    fault.onlyCommand = 0x12;
    // The vanish fires on the third report of command 0x12 only, so the channel opens normally and
    // the frame is cut mid-transfer.
    sim.Firmware().ArmFault(fault);
    kb.PushLightFrame();
    ASSERT_TRUE(kb.WaitStreamIdle(5000));
    // The cut frame counts as failed, not as streamed.
    EXPECT_EQ(kb.StreamedFrames(), 0u);
    EXPECT_EQ(kb.FailedStreams(), 1u);
    // The next frames fail at once on the gone interface; a command too.
    kb.PushLightFrame();
    ASSERT_TRUE(kb.WaitStreamIdle(5000));
    EXPECT_EQ(kb.FailedStreams(), 2u);
    uint8_t info[CCommandChannel::kDeviceInfoSize];
    const int status = kb.Channel().ReadDeviceInfo(info);
    // Either result is accepted for a command on the gone interface. The test only needs the call
    // to return rather than hang.
    EXPECT_TRUE(status == 0 || status == -1) << status;
    // Threads are stopped before the fixture tears down the device.
    kb.StopThreads();
}

TEST_F(DeviceBase, ADeviceVanishingMidConfigurationTransferWhileFramesStreamEndsBoth)
{
    CSimDevice& sim = Add(ESimKind::Keyboard);
    ASSERT_TRUE(sim.PlugCable());
    CBaseKeyboard& kb = MakeKeyboard();
    ASSERT_TRUE(OpenChannel(kb.Channel(), sim, ESimRoute::Cable));
    SSimFault fault;
    fault.kind = ESimFault::Vanish;
    fault.atReport = 2;
    fault.onlyCommand = 0x06;
    // Only reports of command 0x06 set off the vanish. The frame pushed next and the parameter
    // write then run together, and both must end within the waits below.
    sim.Firmware().ArmFault(fault);
    kb.PushLightFrame();
    // A 200-byte parameter block, every byte 0x5A.
    std::vector<uint8_t> block(200, 0x5A);
    const int status = kb.Channel().WriteParameters(block.data(), static_cast<uint32_t>(block.size()), 0);
    EXPECT_TRUE(status == 0 || status == -1) << status;
    kb.PushLightFrame();
    ASSERT_TRUE(kb.WaitStreamIdle(5000));
    kb.StopThreads();
    // The cable reads unplugged afterwards, which shows the fault fired.
    EXPECT_FALSE(sim.IsCablePlugged());
}

TEST_F(DeviceBase, LightRecordDrivesTheEngine)
{
    CBaseKeyboard& kb = MakeKeyboard();
    // mode 2, brightness 4, speed 1, forward; colourful 0, red 200, green 100, blue 50.
    kb.SetLightInfo(0x01010402u, 0x3264C800u, 0x0C0B0A09u, 0xFF0F0E0Du);
    // The first word's low byte is the mode (SelectItem 2) and its next byte the brightness (Light
    // 4). In the second word, byte 1, 0xC8, is red 200, and LEDOFF reads byte 2 of the fourth
    // word, 0x0F.
    EXPECT_EQ(kb.LightRecord().SelectItem, 2);
    EXPECT_EQ(kb.LightRecord().Light, 4);
    EXPECT_EQ(kb.LightRecord().Red, 200);
    EXPECT_EQ(kb.LightRecord().LEDOFF, 0x0F);
    kb.StepStatic();
    // The static step gives light 7 the record's colour, red 200, green 100, blue 50, at level
    // 255.
    EXPECT_EQ(kb.GetLedEntry(7), CLightEngine::Pack(200, 100, 50, 255));
    kb.StepBreathing();
    // With the direction byte set to forward, one breathing step leaves the counter at 1.
    EXPECT_EQ(kb.Engine().StepCounter(), 1);  // forward
}

} // namespace

namespace {

// One command report as the firmware received it: code, chunk length, offset
// and a hash of all 64 bytes.
std::string WireDigest(const SimReport& r)
{
    // Starts from a fixed value, then xors in each of the 64 bytes and multiplies, so a change to
    // any byte or to their order changes the digest.
    uint32_t hash = 2166136261u;
    for (uint8_t b : r)
        hash = (hash ^ b) * 16777619u;
    char text[32];
    // Byte 3 is the command code, byte 4 the chunk length and bytes 5 and 6 a little-endian
    // offset. For example, "12 38 0038" is command 0x12, 56 bytes, at offset 56.
    std::snprintf(text, sizeof text, "%02x %02x %04x %08x", r[3], r[4], r[5] | r[6] << 8, hash);
    return text;
}

} // namespace

TEST_F(DeviceBase, ScriptedLightingChangesReachTheKeyboardAsTheSameReportsInTheSameOrder)
{
    // A scripted sequence of lighting changes, each followed by one frame push:
    // the reports and their order on the wire are what this program has always
    // sent for it, whatever the stream path does to save work.
    CSimDevice& sim = Add(ESimKind::Keyboard);
    ASSERT_TRUE(sim.PlugCable());
    CBaseKeyboard& kb = MakeKeyboard();
    ASSERT_TRUE(OpenChannel(kb.Channel(), sim, ESimRoute::Cable));
    // Reports from opening the channel are dropped, so the log starts with the first frame.
    sim.Firmware().ClearLog();
    // An ASSERT inside a lambda returns only from the lambda, so a timeout marks the test failed
    // while the script goes on.
    auto push = [&] {
        kb.PushLightFrame();
        ASSERT_TRUE(kb.WaitStreamIdle(3000));
    };
    kb.SetLightInfo(0x00000400u, 0x0000FF00u, 0, 0);  // static red, brightness 4
    kb.StepStatic();
    push();
    kb.SetLightInfo(0x00000200u, 0x0000FF00u, 0, 0);  // brightness 2
    kb.StepStatic();
    push();
    kb.SetLightInfo(0x00000400u, 0xFF800000u, 0, 0);  // (0, 128, 255)
    kb.StepStatic();
    push();
    // Lights 0, 57 and 169 are set, 169 being the last of the 170 lights.
    kb.SetLedEntry(0, CLightEngine::Pack(255, 255, 255, 255));  // single keys
    kb.SetLedEntry(57, CLightEngine::Pack(12, 34, 56, 135));
    kb.SetLedEntry(169, CLightEngine::Pack(0, 0, 255, 80));
    push();
    kb.SetLightInfo(0x01010400u, 0x0000FF01u, 0, 0);  // colourful breathing, from mid-rise
    kb.Engine().SetStepCounter(40);
    for (int i = 0; i < 3; ++i) {
        kb.StepBreathing();
        push();
    }
    for (int i = 0; i < 2; ++i) {
        kb.StepSpectrum();
        push();
    }
    kb.StepOff();
    push();
    // From here the record changes but the frame is held back, not streamed, until host lighting
    // returns.
    kb.SetHostLighting(false);  // nothing streams
    // This is the same record as the third frame, so the held-back frame's digests in the list
    // match that frame's.
    kb.SetLightInfo(0x00000400u, 0xFF800000u, 0, 0);
    kb.StepStatic();
    push();
    // Turning host lighting on sends 0x1C first and then the held frame.
    kb.SetHostLighting(true);  // 0x1C, then the frame held back
    push();
    // Turning it on while already on still sends 0x1C and then the unchanged frame once more.
    kb.SetHostLighting(true);  // the device re-entered host lighting: the frame again
    push();

    // Expects 122 reports in all: ten frames of ten, 0x1C, ten, 0x1C, ten. Each frame is nine
    // 56-byte chunks at offsets 0 to 0x1c0 plus 6 bytes at 0x1f8, making 510 bytes, or 3 per
    // light.
    std::vector<std::string> wire;
    for (const SSimLogEntry& e : sim.Firmware().Log())
        wire.push_back(WireDigest(e.request));
    // Recorded from the stream path as it was before frames were compared:
    // ten frames of ten reports, then 0x1C and the held-back frame, then 0x1C
    // and that frame once more.
    const std::vector<std::string> expected = {
        "12 38 0000 c7fb91ba", "12 38 0038 337ac3ee", "12 38 0070 f6eb0127",
        "12 38 00a8 ff93cf5a", "12 38 00e0 832509c5", "12 38 0118 d5d3f569",
        "12 38 0150 01e0ea10", "12 38 0188 8cae9374", "12 38 01c0 47c91a39",
        "12 06 01f8 fb8ef7b9", "12 38 0000 4e80536b", "12 38 0038 051d0b1b",
        "12 38 0070 0caa70ef", "12 38 00a8 c043feab", "12 38 00e0 8f153dc6",
        "12 38 0118 fadfb152", "12 38 0150 36d13121", "12 38 0188 314eaef1",
        "12 38 01c0 32969741", "12 06 01f8 ae2bd701", "12 38 0000 bebc5e42",
        "12 38 0038 a8c78ba9", "12 38 0070 134ce802", "12 38 00a8 bbc85e4d",
        "12 38 00e0 22743dd9", "12 38 0118 b2f7e6b7", "12 38 0150 f00dbafa",
        "12 38 0188 25fe59eb", "12 38 01c0 8ec7975a", "12 06 01f8 31411a12",
        "12 38 0000 b0659a0c", "12 38 0038 a8c78ba9", "12 38 0070 134ce802",
        "12 38 00a8 b8a92e3d", "12 38 00e0 22743dd9", "12 38 0118 b2f7e6b7",
        "12 38 0150 f00dbafa", "12 38 0188 25fe59eb", "12 38 01c0 8ec7975a",
        "12 06 01f8 fb648711", "12 38 0000 d750da23", "12 38 0038 5472100c",
        "12 38 0070 85fac519", "12 38 00a8 5cd0ccca", "12 38 00e0 50f97c2c",
        "12 38 0118 798f8dcf", "12 38 0150 dbcd534a", "12 38 0188 bd2aa75c",
        "12 38 01c0 2ea0497e", "12 06 01f8 c31e2b2a", "12 38 0000 b97961f0",
        "12 38 0038 f7a54a74", "12 38 0070 abc8c3cc", "12 38 00a8 2a353643",
        "12 38 00e0 8da6bb8b", "12 38 0118 f14f324b", "12 38 0150 011c3afa",
        "12 38 0188 606c1126", "12 38 01c0 52e95bb2", "12 06 01f8 aacb32e2",
        "12 38 0000 a9ddfd4a", "12 38 0038 f200b8e4", "12 38 0070 a5e85954",
        "12 38 00a8 ff694301", "12 38 00e0 b8583b3b", "12 38 0118 7caa4742",
        "12 38 0150 59cff7d1", "12 38 0188 972d94fb", "12 38 01c0 03cd2b62",
        "12 06 01f8 d8074146", "12 38 0000 3fc3a235", "12 38 0038 68ff15bb",
        "12 38 0070 bf2e14db", "12 38 00a8 3f993a68", "12 38 00e0 e69ae24b",
        "12 38 0118 797e8e09", "12 38 0150 ff908bb0", "12 38 0188 2156f3db",
        "12 38 01c0 102c9cd8", "12 06 01f8 3f95616c", "12 38 0000 d2581ac5",
        "12 38 0038 efd4f188", "12 38 0070 c2241d43", "12 38 00a8 b8eaad75",
        "12 38 00e0 5d1da078", "12 38 0118 ddb4941a", "12 38 0150 40a86355",
        "12 38 0188 5ca94448", "12 38 01c0 d2517639", "12 06 01f8 1a58a14d",
        "12 38 0000 a6ca3001", "12 38 0038 597152f1", "12 38 0070 2bf671e1",
        "12 38 00a8 a3bdf871", "12 38 00e0 a5f6880c", "12 38 0118 2a0f7b1f",
        "12 38 0150 8c37472f", "12 38 0188 949742ff", "12 38 01c0 2534174a",
        "12 06 01f8 d09330d2", "1c 00 0000 8c646411", "12 38 0000 bebc5e42",
        "12 38 0038 a8c78ba9", "12 38 0070 134ce802", "12 38 00a8 bbc85e4d",
        "12 38 00e0 22743dd9", "12 38 0118 b2f7e6b7", "12 38 0150 f00dbafa",
        "12 38 0188 25fe59eb", "12 38 01c0 8ec7975a", "12 06 01f8 31411a12",
        "1c 00 0000 8c646411", "12 38 0000 bebc5e42", "12 38 0038 a8c78ba9",
        "12 38 0070 134ce802", "12 38 00a8 bbc85e4d", "12 38 00e0 22743dd9",
        "12 38 0118 b2f7e6b7", "12 38 0150 f00dbafa", "12 38 0188 25fe59eb",
        "12 38 01c0 8ec7975a", "12 06 01f8 31411a12",
    };
    // On a mismatch, the actual digests are printed one per line in the same quoted form as the
    // list above.
    EXPECT_EQ(wire, expected) << [&] {
        std::string all;
        for (const auto& w : wire)
            all += "        \"" + w + "\",\n";
        return all;
    }();
}

TEST_F(DeviceBase, AFrameHeldBackIsNotStreamedOnceHostLightingIsOffOrTheReceiverTakesOver)
{
    // One round ends the second frame by turning host lighting off, the other by moving the
    // connection to the receiver.
    for (const bool toReceiver : {false, true}) {
        SCOPED_TRACE(toReceiver ? "switched to the receiver" : "host lighting turned off");
        m_devices.clear();
        CSimDevice& sim = Add(ESimKind::Keyboard);
        ASSERT_TRUE(sim.PlugCable());
        // Both routes are plugged, so the receiver interface can be opened in the second round.
        ASSERT_TRUE(sim.PlugReceiver());
        CBaseKeyboard& kb = MakeKeyboard();
        ASSERT_TRUE(OpenChannel(kb.Channel(), sim, ESimRoute::Cable));
        if (toReceiver) {
            // The receiver interface is opened with the channel's IO lock held.
            std::lock_guard lock(kb.Channel().IoLock());
            ASSERT_TRUE(kb.Channel().ReceiverInterface().Open(sim.CommandPath(ESimRoute::Receiver), true, true, true, false));
        }
        // Each streamed report is answered 20 ms late: a frame takes 200 ms.
        SSimFault slow;
        slow.kind = ESimFault::Delay;
        slow.reports = 0;
        slow.onlyCommand = 0x12;
        slow.delayMs = 20;
        sim.Firmware().ArmFault(slow);
        kb.SetLedEntry(0, CLightEngine::Pack(255, 0, 0, 255));
        kb.PushLightFrame();
        // Polls up to 200 × 2 ms, about 400 ms, for the first stream report, so the second push
        // lands while the first frame is under way.
        for (int i = 0; i < 200 && sim.Firmware().CommandCount(0x12) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GT(sim.Firmware().CommandCount(0x12), 0u);
        // Green at full level. Had it been streamed, memory would read 0, 254, 0, since 255 * 255
        // >> 8 = 254.
        kb.SetLedEntry(0, CLightEngine::Pack(0, 255, 0, 255));
        kb.PushLightFrame();  // held back while the first one goes out
        // The move to the receiver is made as connection mode 2.
        if (toReceiver)
            kb.Channel().SetConnectionMode(2);
        else
            kb.SetHostLighting(false);
        // The 0x12 count at the moment of the change. Afterwards at most one more report may
        // arrive.
        const uint32_t atChange = sim.Firmware().CommandCount(0x12);
        ASSERT_TRUE(kb.WaitStreamIdle(5000));
        EXPECT_LE(sim.Firmware().CommandCount(0x12), atChange + 1) << "at most the report already under way";
        const auto shown = sim.Firmware().ReadMemory(ESimMemory::StreamFrame, 0, 3);
        EXPECT_NE(shown, (std::vector<uint8_t>{0, 254, 0})) << "the frame held back never went";
        // In neither round may a stream report travel the receiver route.
        for (const SSimLogEntry& e : sim.Firmware().Log())
            EXPECT_FALSE(e.route == ESimRoute::Receiver && e.request[3] == 0x12) << "streamed through the receiver";
        // The dropped frame is not counted as a failed stream.
        EXPECT_EQ(kb.FailedStreams(), 0u);
        // Drops this round's keyboard before the next round clears the devices.
        m_keyboard.reset();
    }
}

namespace {

// Counts what the picture asks to repaint.
class CRecordingHost : public IPaintHost {
public:
    // Each invalidation is kept, so tests can count repaints and compare their rects with light
    // positions.
    void InvalidateRect(const UiRect& rc) override { rects.push_back(rc); }
    // Timers are kept by id. Starting an id again replaces its interval and stopping removes it,
    // so an empty map means no timer runs.
    void StartTimer(uint32_t id, uint32_t ms) override { timers[id] = ms; }
    void StopTimer(uint32_t id) override { timers.erase(id); }
    void PostTask(std::function<void()> fn) override
    {
        // Tasks may be posted from any thread, hence the mutex around the queue.
        std::lock_guard lock(mutex);
        tasks.push_back(std::move(fn));
    }
    void CaptureMouse(bool) override {}
    uint32_t FrameIntervalMs() const override { return frameMs; }
    // Runs what other threads posted; returns how many ran.
    size_t RunTasks()
    {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard lock(mutex);
            // Swapping under the lock and running outside it lets a task post again without
            // deadlock. Such a task waits for the next RunTasks.
            run.swap(tasks);
        }
        for (auto& fn : run)
            fn();
        // Counts only the tasks taken at the swap.
        return run.size();
    }
    std::vector<UiRect> rects;
    std::map<uint32_t, uint32_t> timers;
    uint32_t frameMs = 0;  // 0: every repaint at once
    std::mutex mutex;
    std::vector<std::function<void()>> tasks;
};

} // namespace

TEST_F(DeviceBase, AnUnchangedFrameIsNeitherStreamedNorRepaintedAndAChangeRepaintsOnlyItsLight)
{
    CSimDevice& sim = Add(ESimKind::Keyboard);
    ASSERT_TRUE(sim.PlugCable());
    CRecordingHost host;
    CPaintManagerUI pm;
    // The paint manager reports repaints, timers and posted tasks to the recording host.
    pm.Init(&host);
    auto* root = new CVerticalLayoutUI;
    ASSERT_TRUE(pm.AttachDialog(root));
    CDialogBuilder builder;
    // The list item and the picture are both built through the factory.
    auto* item = static_cast<CDeviceOptionUI*>(builder.Create(L"XML\\CustomControlXML\\DeviceOption.xml", &m_factory));
    CControlUI* picture = builder.Create(L"XML\\DeviceXml\\keyboarddevice.xml", &m_factory);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(picture, nullptr);
    auto* kb = static_cast<CBaseKeyboard*>(picture->GetInterface(L"PelluxKeyboardDevice"));
    root->Add(item);
    // The keyboard sits in the attached tree here, not in m_keyboard.
    root->Add(kb);
    kb->SetLayoutFile(L"XML\\DeviceXml\\keyboarddevice.xml");
    kb->SetKeyCount(170);
    kb->SetLightCount(170);
    kb->BindIdentity(DeviceTables::InterfaceTable[0]);
    kb->OnAttach();
    item->SetDevice(kb);
    item->SetPicture(kb->SelectPanel());
    item->Select(true);
    pm.SetClientSize({1200, 900});
    // Layout gives the buttons their positions, which the rect checks compare against.
    pm.DoLayout();
    ASSERT_TRUE(OpenChannel(kb->Channel(), sim, ESimRoute::Cable));
    ASSERT_NE(kb->LightButton(5), nullptr);

    // The list item's timers, fired by hand: connect, then frame after frame.
    item->StartConnect();
    // Runs the one host timer through the paint manager, then waits for the stream to settle. It
    // fails if no timer or several timers run.
    auto fire = [&] {
        ASSERT_EQ(host.timers.size(), 1u);
        pm.OnHostTimer(host.timers.begin()->first);
        ASSERT_TRUE(kb->WaitStreamIdle(3000));
    };
    fire();  // connect
    fire();  // the first frame: every light turns from white to dark
    const uint32_t streamed = sim.Firmware().StreamFrameCount();
    EXPECT_EQ(streamed, 1u);
    // Repaints from the first frame are dropped, so only later ones are counted.
    host.rects.clear();
    // The next tick finds nothing changed and the timer stops: an unchanged
    // frame costs nothing from then on.
    fire();
    EXPECT_TRUE(host.timers.empty()) << "the frame timer still runs for an unchanged frame";
    EXPECT_FALSE(item->IsFrameTimerRunning());
    // The 20 ms wait lets any late work be posted. None is expected.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(host.RunTasks(), 0u);
    EXPECT_TRUE(host.rects.empty()) << host.rects.size() << " repaints for an unchanged frame";
    EXPECT_EQ(sim.Firmware().StreamFrameCount(), streamed);
    // Ten reports make one 510-byte frame: nine chunks of 56 and one of 6.
    EXPECT_EQ(sim.Firmware().CommandCount(0x12), 10u) << "one frame of ten reports in all";

    // A change from another thread wakes the timer through the window's
    // queue: the frame goes out at once, repainting only its light.
    std::thread([&] { kb->SetLedEntry(5, CLightEngine::Pack(0, 0, 255, 255)); }).join();
    // The change from the other thread posted exactly one task, the timer's wake.
    EXPECT_EQ(host.RunTasks(), 1u);
    ASSERT_TRUE(kb->WaitStreamIdle(3000));
    ASSERT_EQ(host.rects.size(), 1u);
    // Only light 5's rect was repainted.
    EXPECT_EQ(host.rects[0], kb->LightButton(5)->GetPos());
    EXPECT_EQ(sim.Firmware().StreamFrameCount(), streamed + 1);
    // Light 5 starts at byte 15 (5 × 3), and blue 255 at level 255 streams as 254.
    EXPECT_EQ(sim.Firmware().ReadMemory(ESimMemory::StreamFrame, 15, 3), (std::vector<uint8_t>{0, 0, 254}));
    // It ticks on while frames change, and sleeps again after one still tick.
    EXPECT_EQ(host.timers.size(), 1u);
    kb->SetLedEntry(6, CLightEngine::Pack(0, 255, 0, 255));
    EXPECT_EQ(host.RunTasks(), 0u) << "a running timer needs no wake";
    // This tick streams light 6's change. The next tick finds nothing changed and stops the timer.
    fire();
    EXPECT_EQ(sim.Firmware().StreamFrameCount(), streamed + 2);
    fire();
    EXPECT_TRUE(host.timers.empty());
    // Host lighting turned on again re-sends the frame the device may have lost.
    kb->SetHostLighting(true);
    // Turning host lighting on posts one wake task and streams the unchanged frame once more.
    EXPECT_EQ(host.RunTasks(), 1u);
    ASSERT_TRUE(kb->WaitStreamIdle(3000));
    EXPECT_EQ(sim.Firmware().StreamFrameCount(), streamed + 3);
    // Threads stop before the test's objects go out of scope.
    kb->StopThreads();
}

TEST_F(DeviceBase, ThePicturePaintsOncePerScreenFrameWhileEveryFrameIsStreamed)
{
    CSimDevice& sim = Add(ESimKind::Keyboard);
    ASSERT_TRUE(sim.PlugCable());
    CRecordingHost host;
    // A long screen frame, so that the pushes below surely fall inside one
    // even on a loaded machine.
    host.frameMs = 1000;
    // The paint manager reports to the host with the long screen frame.
    CPaintManagerUI pm;
    pm.Init(&host);
    auto* root = new CVerticalLayoutUI;
    ASSERT_TRUE(pm.AttachDialog(root));
    CDialogBuilder builder;
    auto* item = static_cast<CDeviceOptionUI*>(builder.Create(L"XML\\CustomControlXML\\DeviceOption.xml", &m_factory));
    CControlUI* picture = builder.Create(L"XML\\DeviceXml\\keyboarddevice.xml", &m_factory);
    ASSERT_NE(item, nullptr);
    ASSERT_NE(picture, nullptr);
    auto* kb = static_cast<CBaseKeyboard*>(picture->GetInterface(L"PelluxKeyboardDevice"));
    root->Add(item);
    root->Add(kb);
    kb->SetLayoutFile(L"XML\\DeviceXml\\keyboarddevice.xml");
    kb->SetKeyCount(170);
    kb->SetLightCount(170);
    kb->BindIdentity(DeviceTables::InterfaceTable[0]);
    kb->OnAttach();
    item->SetDevice(kb);
    item->SetPicture(kb->SelectPanel());
    item->Select(true);
    pm.SetClientSize({1200, 900});
    pm.DoLayout();
    ASSERT_TRUE(OpenChannel(kb->Channel(), sim, ESimRoute::Cable));
    // Light 5 is the one the loop below changes.
    CDeviceKeyButtonUI* dot = kb->LightButton(5);
    ASSERT_NE(dot, nullptr);

    auto fire = [&] {
        ASSERT_EQ(host.timers.size(), 1u);
        pm.OnHostTimer(host.timers.begin()->first);
        ASSERT_TRUE(kb->WaitStreamIdle(3000));
    };
    item->StartConnect();
    fire();  // connect
    // frameStart is taken before the first frame's tick, and painted after its paint. Together
    // they bound the screen frame used below.
    const uint32_t frameStart = UiTickCount();
    fire();  // the first frame is painted at once: every light turns dark
    const uint32_t painted = UiTickCount();
    EXPECT_EQ(dot->GetLightLevel(), 0);
    const uint32_t streamed = sim.Firmware().StreamFrameCount();

    // Frames changing on every 5 ms tick inside one screen frame: each goes
    // to the keyboard, none reaches the picture yet.
    const uint8_t reds[] = {40, 80, 120, 160, 200};
    // Each step changes light 5, runs the posted wake if there is one, and fires one tick, which
    // streams the new frame at once.
    for (size_t k = 0; k < std::size(reds); ++k) {
        kb->SetLedEntry(5, CLightEngine::Pack(reds[k], 0, 0, 255));
        host.RunTasks();
        fire();
        EXPECT_EQ(sim.Firmware().StreamFrameCount(), streamed + k + 1) << "frame " << k << " was not streamed";
        // The streamed value is red * 255 >> 8, for example 40 becomes 39 and 200 becomes 199.
        EXPECT_EQ(sim.Firmware().ReadMemory(ESimMemory::StreamFrame, 15, 3),
                  (std::vector<uint8_t>{static_cast<uint8_t>(reds[k] * 255 >> 8), 0, 0}));
    }
    // If the loop outran the screen frame, the no-paint checks below would prove nothing, so the
    // test stops here.
    ASSERT_LT(UiTickCount() - frameStart, host.frameMs) << "the machine was too slow for this test's screen frame";
    EXPECT_EQ(dot->GetLightLevel(), 0) << "the picture changed inside a screen frame";
    EXPECT_EQ(dot->GetLightColour(), 0u);
    // The paint is owed, so the timer ticks on although nothing changes.
    fire();
    // The unchanged tick keeps the timer running because a paint is still owed.
    EXPECT_FALSE(host.timers.empty());
    EXPECT_EQ(sim.Firmware().StreamFrameCount(), streamed + std::size(reds)) << "an unchanged frame was streamed";

    // The first tick of the next screen frame paints the newest light, and
    // only that light; with nothing changed or owed the timer then sleeps.
    host.rects.clear();
    // Waits in 20 ms steps until a full screen frame has passed since the last paint.
    while (UiTickCount() - painted < host.frameMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fire();
    // Only the newest value reaches the picture: red 200 in the low byte at level 255. The four
    // values before it are never painted.
    EXPECT_EQ(dot->GetLightColour(), 200u);
    EXPECT_EQ(dot->GetLightLevel(), 255);
    ASSERT_EQ(host.rects.size(), 1u);
    EXPECT_EQ(host.rects[0], dot->GetPos());
    EXPECT_TRUE(host.timers.empty()) << "the timer still runs with nothing changed and nothing owed";
    // The paint tick streams nothing new.
    EXPECT_EQ(sim.Firmware().StreamFrameCount(), streamed + std::size(reds));
    // Threads stop before the test's objects go out of scope.
    kb->StopThreads();
}
