// Simulated devices on the simulated bus, seen through CHidDevice as the
// discovery code and the listeners see real hardware.
#include "SimBusFixture.h"

#include "sim/SimProtocol.h"

#include <chrono>
#include <set>
#include <tuple>

using namespace std::chrono;

namespace {

// When gotReply is given, a missing reply is reported through it instead of failing the test, for
// exchanges expected to get no reply. The reply is returned either way, zeroed if nothing was
// read.
SimReport Exchange(CHidDevice& dev, const SimReport& request, bool* gotReply = nullptr)
{
    uint32_t n = 0;
    EXPECT_TRUE(dev.WriteReport(request.data(), 64, &n, 1000));
    SimReport reply{};
    const bool ok = dev.ReadReport(reply.data(), 64, &n, 1000);
    if (gotReply)
        *gotReply = ok;
    else
        EXPECT_TRUE(ok);
    return reply;
}

}  // namespace

TEST_F(CSimBusTest, DiscoverySeesExactlyTheRowsOfTheInterfaceTable)
{
    // With no devices, the scan finds nothing.
    EXPECT_TRUE(ScanRows().empty());
    CSimDevice& keyboard = Add(ESimKind::Keyboard);
    ASSERT_TRUE(keyboard.PlugCable());
    EXPECT_EQ(ScanRows(), (std::multiset<size_t>{0, 1}));

    ASSERT_TRUE(keyboard.PlugReceiver());
    CSimDevice& mouse = Add(ESimKind::Mouse);
    ASSERT_TRUE(mouse.PlugCable());
    ASSERT_TRUE(mouse.PlugReceiver());
    ASSERT_TRUE(Add(ESimKind::MousePad).PlugCable());
    CSimDevice& headset = Add(ESimKind::Headset);
    ASSERT_TRUE(headset.PlugCable());
    // All 11 rows appear, each exactly once: keyboard cable 0–1, keyboard receiver 2–3, mouse
    // cable 4–5, mouse receiver 6–7, mouse pad 8–9 and headset 10.
    EXPECT_EQ(ScanRows(), (std::multiset<size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // The headset's one collection carries no &col marker.
    EXPECT_EQ(headset.CommandPath(ESimRoute::Cable).find(L"&col"), std::wstring::npos);
    EXPECT_EQ(headset.CommandPath(ESimRoute::Cable), headset.NotificationPath(ESimRoute::Cable));
    // The headset cannot be plugged into a receiver.
    EXPECT_FALSE(headset.PlugReceiver());

    keyboard.UnplugCable();
    mouse.UnplugReceiver();
    // Unplugging drops exactly the rows of that route: 0–1 for the keyboard cable and 6–7 for the
    // mouse receiver.
    EXPECT_EQ(ScanRows(), (std::multiset<size_t>{2, 3, 4, 5, 8, 9, 10}));
}

TEST_F(CSimBusTest, CommandCollectionAnswersRawReports)
{
    CSimDevice& keyboard = Add(ESimKind::Keyboard);
    ASSERT_TRUE(keyboard.PlugCable());
    CHidDevice dev;
    ASSERT_TRUE(dev.Open(keyboard.CommandPath(ESimRoute::Cable), true, true, true, false));
    EXPECT_EQ(dev.Caps().InputReportByteLength(), 64);
    EXPECT_EQ(dev.Caps().OutputReportByteLength(), 64);
    const SimReport reply = Exchange(dev, MakeSimRequest(0x03, 34, 0));
    EXPECT_EQ(reply[3], 0x03);
    EXPECT_EQ(reply[7], 0x00);
    // The payload starts at byte 8, so byte 5 of the device info is at 13.
    EXPECT_EQ(reply[8 + 5], 104);
    // The keyboard's own collections are not disturbed by the reply.
    CHidDevice notes;
    ASSERT_TRUE(notes.Open(keyboard.NotificationPath(ESimRoute::Cable), true, false, true, false));
    Exchange(dev, MakeSimRequest(0x01, 0, 0));
    uint8_t buf[64];
    uint32_t n = 0;
    // A command reply goes only to the command collection, so the notification handle reads
    // nothing within 20 ms.
    EXPECT_FALSE(notes.ReadReport(buf, sizeof buf, &n, 20));
}

TEST_F(CSimBusTest, NotificationsUnpackToTheirUsages)
{
    CSimDevice& keyboard = Add(ESimKind::Keyboard);
    CSimDevice& mouse = Add(ESimKind::Mouse);
    CSimDevice& pad = Add(ESimKind::MousePad);
    CSimDevice& headset = Add(ESimKind::Headset);
    ASSERT_TRUE(keyboard.PlugReceiver());
    ASSERT_TRUE(mouse.PlugCable());
    ASSERT_TRUE(pad.PlugCable());
    ASSERT_TRUE(headset.PlugCable());
    struct Case {
        CSimDevice* device;
        ESimRoute route;
        std::vector<uint16_t> usages;
    };
    for (const auto& c : std::vector<Case>{{&keyboard, ESimRoute::Receiver, {0x0401, 0x0402, 0x1023, 0x1123}},
                                           {&mouse, ESimRoute::Cable, {0x0401, 0x0403, 0x1003, 0x1123}},
                                           {&pad, ESimRoute::Cable, {0x0401}},
                                           {&headset, ESimRoute::Cable, {0x0401}}}) {
        CHidDevice listener;
        ASSERT_TRUE(listener.Open(c.device->NotificationPath(c.route), true, false, true, false));
        EXPECT_EQ(listener.Caps().usagePage, 0x000C);
        for (uint16_t usage : c.usages) {
            SCOPED_TRACE(std::string(SimKindName(c.device->Kind())) + " " + std::to_string(usage));
            ASSERT_TRUE(c.device->SendNotification(usage));
            uint8_t report[64] = {};
            uint32_t n = 0;
            ASSERT_TRUE(listener.ReadReport(report, sizeof report, &n, 1000));
            // Each notification read back unpacks, as the listeners see it, to the usage that was
            // sent.
            EXPECT_EQ(FirstUsage(listener, report, n), usage);
        }
    }
    // The keyboard was plugged only into the receiver, so sending by cable fails.
    EXPECT_FALSE(keyboard.SendNotification(0x0401, ESimRoute::Cable));  // no cable
    keyboard.SetPoweredOn(false);
    EXPECT_FALSE(keyboard.SendNotification(0x0401));  // nothing to send it
}

TEST_F(CSimBusTest, ReceiverAnswersForTheDeviceBehindIt)
{
    CSimDevice& keyboard = Add(ESimKind::Keyboard);
    ASSERT_TRUE(keyboard.PlugCable());
    // MoveToReceiver also unplugs the cable.
    ASSERT_TRUE(keyboard.MoveToReceiver());
    EXPECT_FALSE(keyboard.IsCablePlugged());
    const std::wstring path = keyboard.CommandPath(ESimRoute::Receiver);
    EXPECT_EQ(GetPidFromPath(path), 0x5088);
    CHidDevice dev;
    ASSERT_TRUE(dev.Open(path, true, true, true, false));
    // While the keyboard is powered on, the receiver's 0xAA reply has 0xFF at byte 8.
    EXPECT_EQ(Exchange(dev, MakeSimRequest(0xAA, 0, 0))[8], 0xFF);

    keyboard.SetPoweredOn(false);
    const SimReport query = Exchange(dev, MakeSimRequest(0xAA, 0, 0));
    EXPECT_EQ(query[3], 0xAA);
    EXPECT_NE(query[8], 0xFF);
    // While the keyboard is off, a command for it is answered with code 0xAA instead of its own
    // code.
    EXPECT_EQ(Exchange(dev, MakeSimRequest(0x07, 24, 0))[3], 0xAA);

    keyboard.SetPoweredOn(true);
    EXPECT_EQ(Exchange(dev, MakeSimRequest(0x07, 24, 0))[3], 0x07);
    // Status: on battery and reached by radio.
    const SimReport status = Exchange(dev, MakeSimRequest(0x1A, 6, 0));
    // Through the receiver, status byte 1 is 2 and byte 3 is 1.
    EXPECT_EQ(status[8 + 1], 2);
    EXPECT_EQ(status[8 + 3], 1);

    ASSERT_TRUE(keyboard.MoveToCable());
    CHidDevice wired;
    ASSERT_TRUE(wired.Open(keyboard.CommandPath(ESimRoute::Cable), true, true, true, false));
    keyboard.SetBattery(55);
    const SimReport charging = Exchange(wired, MakeSimRequest(0x1A, 6, 0));
    // By cable, byte 0 is the battery level just set, byte 1 becomes 1 and byte 3 becomes 0.
    EXPECT_EQ(charging[8], 55);
    EXPECT_EQ(charging[8 + 1], 1);
    EXPECT_EQ(charging[8 + 3], 0);
}

TEST_F(CSimBusTest, UnpluggingAnInterfaceEndsItsOpenHandles)
{
    CSimDevice& mouse = Add(ESimKind::Mouse);
    ASSERT_TRUE(mouse.PlugCable());
    // Interface 1 holds four of the mouse's five paths.
    EXPECT_EQ(mouse.Paths(ESimRoute::Cable).size(), 5u);  // boot mouse + four collections
    CHidDevice listener;
    ASSERT_TRUE(listener.Open(mouse.NotificationPath(ESimRoute::Cable), true, false, true, false));
    std::thread unplug([&] {
        std::this_thread::sleep_for(milliseconds(30));
        EXPECT_TRUE(mouse.UnplugInterface(ESimRoute::Cable, 1));
    });
    uint8_t buf[64];
    uint32_t n = 0;
    const auto start = steady_clock::now();
    // The read waits with no time-out, so only the unplug, made from another thread 30 ms later,
    // can end it.
    EXPECT_FALSE(listener.ReadReport(buf, sizeof buf, &n, kInfinite));
    EXPECT_LT(steady_clock::now() - start, seconds(5));
    unplug.join();
    // Interface 0 stays plugged and keeps its one path. The notification path is gone, and the
    // command path can no longer be opened.
    EXPECT_TRUE(mouse.IsInterfacePlugged(ESimRoute::Cable, 0));
    EXPECT_EQ(mouse.Paths(ESimRoute::Cable).size(), 1u);
    EXPECT_TRUE(mouse.NotificationPath(ESimRoute::Cable).empty());
    EXPECT_FALSE(listener.Open(mouse.CommandPath(ESimRoute::Cable), true, false, true, false));
    ASSERT_TRUE(mouse.PlugInterface(ESimRoute::Cable, 1));
    // Plugging interface 1 back in makes the notification collection openable again.
    EXPECT_TRUE(listener.Open(mouse.NotificationPath(ESimRoute::Cable), true, false, true, false));
}

TEST_F(CSimBusTest, ADeviceVanishingMidTransferFailsTheNextWrite)
{
    CSimDevice& keyboard = Add(ESimKind::Keyboard);
    ASSERT_TRUE(keyboard.PlugCable());
    CHidDevice dev;
    ASSERT_TRUE(dev.Open(keyboard.CommandPath(ESimRoute::Cable), true, true, true, false));
    // Armed with 2, the vanish acts on the second request: the first exchange succeeds.
    keyboard.Firmware().ArmFault({ESimFault::Vanish, 2});
    Exchange(dev, MakeSimRequest(0x09, 56, 0));
    bool got = true;
    const auto start = steady_clock::now();
    Exchange(dev, MakeSimRequest(0x09, 56, 56), &got);
    EXPECT_FALSE(got);
    EXPECT_LT(steady_clock::now() - start, milliseconds(900));  // ended by the loss, not the time-out
    uint32_t n = 0;
    const SimReport next = MakeSimRequest(0x09, 56, 112);
    // After the loss, the handle refuses writes and the cable counts as unplugged.
    EXPECT_FALSE(dev.WriteReport(next.data(), 64, &n, 1000));
    EXPECT_FALSE(keyboard.IsCablePlugged());
}

TEST_F(CSimBusTest, RealisticTimingDelaysWritesAndReplies)
{
    CSimDevice& keyboard = Add(ESimKind::Keyboard);
    ASSERT_TRUE(keyboard.PlugReceiver());
    keyboard.SetTiming({true, 1, 8});
    CHidDevice dev;
    ASSERT_TRUE(dev.Open(keyboard.CommandPath(ESimRoute::Receiver), true, true, true, false));
    // The lower bound is 5 exchanges × (1 + 1 + 8) ms = 50 ms.
    const auto start = steady_clock::now();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Exchange(dev, MakeSimRequest(0x01, 0, 0))[3], 0x01);
    // Each exchange: one frame out, one frame back plus the receiver's 8 ms.
    EXPECT_GE(steady_clock::now() - start, milliseconds(5 * 10));
}

TEST_F(CSimBusTest, HeadsetTakesCommandsAndLightOutputReportsOnItsOneCollection)
{
    CSimDevice& headset = Add(ESimKind::Headset);
    ASSERT_TRUE(headset.PlugCable());
    CHidDevice dev;
    ASSERT_TRUE(dev.Open(headset.CommandPath(ESimRoute::Cable), true, true, true, false));
    EXPECT_EQ(dev.Caps().usagePage, 0x000C);
    // The headset's one collection is on the consumer page and still answers commands. Status byte
    // 0 reads 100.
    EXPECT_EQ(Exchange(dev, MakeSimRequest(0x1A, 6, 0))[8], 100);
    // Green of LED slots 7-12 on the second target: register 0xAE.
    const uint8_t lights[17] = {0xFF, 0x44, 0xAE, 0, 1, 2, 3, 4, 5, 6};
    uint32_t n = 0;
    ASSERT_TRUE(dev.WriteReport(lights, sizeof lights, &n, 1000));
    // The light report is counted separately from commands.
    EXPECT_EQ(headset.Firmware().LightReportCount(), 1u);
    // Slot 9 lies in the 7–12 range of the register, and its green channel reads 3.
    EXPECT_EQ(headset.Firmware().HeadsetSlotColour(1, 9), (std::array<uint8_t, 3>{0, 3, 0}));
    // No reply to a light report: the next read sees nothing.
    uint8_t buf[64];
    EXPECT_FALSE(dev.ReadReport(buf, sizeof buf, &n, 20));
}

TEST_F(CSimBusTest, SwitchingTheOnboardProfileStoresItAndNotifies)
{
    CSimDevice& keyboard = Add(ESimKind::Keyboard);
    CSimDevice& mouse = Add(ESimKind::Mouse);
    ASSERT_TRUE(keyboard.PlugCable());
    ASSERT_TRUE(mouse.PlugReceiver());
    struct Case {
        CSimDevice* device;
        ESimRoute route;
        uint8_t slot;
        int value;
        uint16_t usage;
        size_t valueAt;
    };
    // The value offsets come from the page sizes: 45 × 3 + 17 = 152 on the keyboard and 128 × 3 +
    // 12 = 396 on the mouse.
    for (const auto& c : std::initializer_list<Case>{{&keyboard, ESimRoute::Cable, 3, 2, 0x1123, 45 * 3 + 17},
                                                      {&keyboard, ESimRoute::Cable, 3, -1, 0x1003, 0},
                                                      {&mouse, ESimRoute::Receiver, 3, 2, 0x1123, 128 * 3 + 12}}) {
        CHidDevice listener;
        ASSERT_TRUE(listener.Open(c.device->NotificationPath(c.route), true, false, true, false));
        // The device stores the slot in parameter byte 0 and sends a notification. When a value is
        // given, it is stored in that slot's page and the usage is 0x1123; with -1 nothing is
        // stored and the usage is 0x1003.
        ASSERT_TRUE(c.device->SelectOnboardProfile(c.slot, c.value));
        uint8_t report[64] = {};
        uint32_t n = 0;
        ASSERT_TRUE(listener.ReadReport(report, sizeof report, &n, 1000));
        EXPECT_EQ(FirstUsage(listener, report, n), c.usage);
        EXPECT_EQ(c.device->Firmware().ReadMemory(ESimMemory::Parameters, 0, 1).at(0), c.slot);
        if (c.value >= 0)
            EXPECT_EQ(c.device->Firmware().ReadMemory(ESimMemory::Parameters, c.valueAt, 1).at(0), c.value);
    }
    // Slot 8 is refused for the keyboard, the value 16 is refused for the mouse, and the mouse pad
    // refuses any onboard profile.
    EXPECT_FALSE(keyboard.SelectOnboardProfile(8));
    EXPECT_FALSE(mouse.SelectOnboardProfile(0, 16));
    CSimDevice& pad = Add(ESimKind::MousePad);
    ASSERT_TRUE(pad.PlugCable());
    EXPECT_FALSE(pad.SelectOnboardProfile(0));
}
