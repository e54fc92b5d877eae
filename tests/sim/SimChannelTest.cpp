// The firmware models through the real command channel and command set:
// every command each device is sent, chunked writes at their offsets, the
// receiver's link, and every fault turned into the channel's status code.
#include "SimBusFixture.h"

#include "sim/SimProtocol.h"

#include <chrono>
#include <numeric>

using namespace std::chrono;

namespace {

using Bytes = std::vector<uint8_t>;

// Byte i is seed + 13 × i, cut to 8 bits, so blocks made with different seeds differ and a byte
// stored at the wrong offset shows up. For example, seed 1 gives 1, 14, 27, 40 and wraps after
// 255.
Bytes Pattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 13);
    return b;
}

// Offsets (bytes 5-6) of the logged reports of one code.
std::vector<uint32_t> Offsets(const CSimFirmware& fw, uint8_t code)
{
    // Walks the firmware log in the order the requests arrived and keeps only those whose byte 3
    // is the code. The result lists offsets in sending order, with repeats kept, so a test can
    // compare it with an exact sequence.
    std::vector<uint32_t> offsets;
    for (const auto& e : fw.Log())
        if (e.request[3] == code)
            offsets.push_back(SimGet16(&e.request[5]));
    return offsets;
}

// Fixture for tests that drive a single device through one shared channel. SetUp installs the
// simulated bus through the base class before the channel is used.
class CSimChannelTest : public CSimBusTest {
protected:
    void SetUp() override
    {
        CSimBusTest::SetUp();
        // Every pause the channel asks for is recorded in m_sleeps and never slept, so those
        // pauses cost no wall time.
        m_channel.SetSleepFunction([this](uint32_t ms) { m_sleeps.push_back(ms); });
    }
    // EXPECT is used instead of ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void. A connection mode is set only for the keyboard and the mouse, as in the
    // per-device test below.
    CSimDevice& Connect(ESimKind kind, ESimRoute route)
    {
        CSimDevice& device = Add(kind);
        EXPECT_TRUE(route == ESimRoute::Cable ? device.PlugCable() : device.PlugReceiver());
        EXPECT_TRUE(OpenChannel(m_channel, device, route, kind == ESimKind::Keyboard || kind == ESimKind::Mouse));
        return device;
    }

    CCommandChannel m_channel;
    // Each millisecond value passed to the channel's sleep function, in call order.
    std::vector<uint32_t> m_sleeps;
};

}  // namespace

TEST_F(CSimChannelTest, KeyboardFirstReadByCableAndThroughTheReceiver)
{
    for (ESimRoute route : {ESimRoute::Cable, ESimRoute::Receiver}) {
        // Each route gets its own channel and a newly added device, so the command counts checked
        // below start from zero on each pass.
        CCommandChannel channel;
        CSimDevice& keyboard = Add(ESimKind::Keyboard);
        ASSERT_TRUE(route == ESimRoute::Cable ? keyboard.PlugCable() : keyboard.PlugReceiver());
        ASSERT_TRUE(OpenChannel(channel, keyboard, route));
        channel.SetSleepFunction([](uint32_t) {});
        uint8_t info[34] = {};
        uint8_t table[512] = {};
        uint8_t leds[512] = {};
        EXPECT_EQ(channel.QueryReceiverLink(), true);
        EXPECT_EQ(channel.BeginConfig(), 1);
        ASSERT_EQ(channel.ReadDeviceInfo(info), 1);
        // info[5] is 104 for the keyboard (see the receiver test), so the transfer length is 312,
        // the key table's size compared below.
        ASSERT_TRUE(channel.SetTransferLength(info[5] * 3));
        EXPECT_EQ(channel.ReadKeyTable(table), 1);
        EXPECT_EQ(channel.ReadKeyLightTable(leds), 1);
        EXPECT_EQ(channel.EndConfig(), 1);
        // A cable report carries 56 data bytes and a receiver report 24, so 312 bytes take 6
        // reports by cable (5 × 56 = 280, plus 32) and 13 through the receiver (13 × 24 = 312).
        const CSimFirmware& fw = keyboard.Firmware();
        EXPECT_EQ(Bytes(info, info + 34), fw.ReadMemory(ESimMemory::DeviceInfo));
        EXPECT_EQ(Bytes(table, table + 312), fw.ReadMemory(ESimMemory::KeyTable));
        EXPECT_EQ(Bytes(leds, leds + 104), fw.ReadMemory(ESimMemory::LedIndex));
        // 312 bytes: 6 reports by cable, 13 through the receiver.
        EXPECT_EQ(fw.CommandCount(0x07), route == ESimRoute::Cable ? 6u : 13u);
        EXPECT_EQ(fw.CommandCount(0x03), route == ESimRoute::Cable ? 1u : 2u);
        // By cable, QueryReceiverLink returned true above without sending any 0xAA request.
        // Through the receiver it sends exactly one.
        EXPECT_EQ(fw.CommandCount(0xAA), route == ESimRoute::Cable ? 0u : 1u);
        EXPECT_EQ(fw.RefusedCount(), 0u);
    }
}

TEST_F(CSimChannelTest, EveryCommandOfEachDeviceSucceedsAndLandsInItsMemory)
{
    struct Case {
        ESimKind kind;
        ESimRoute route;
    };
    // The mouse pad and headset cases run by cable only.
    for (const auto& c : std::initializer_list<Case>{{ESimKind::Keyboard, ESimRoute::Cable},
                                                      {ESimKind::Keyboard, ESimRoute::Receiver},
                                                      {ESimKind::Mouse, ESimRoute::Cable},
                                                      {ESimKind::Mouse, ESimRoute::Receiver},
                                                      {ESimKind::MousePad, ESimRoute::Cable},
                                                      {ESimKind::Headset, ESimRoute::Cable}}) {
        SCOPED_TRACE(std::string(SimKindName(c.kind)) + (c.route == ESimRoute::Cable ? " cable" : " receiver"));
        CCommandChannel channel;
        channel.SetSleepFunction([](uint32_t) {});
        CSimDevice& device = Add(c.kind);
        ASSERT_TRUE(c.route == ESimRoute::Cable ? device.PlugCable() : device.PlugReceiver());
        // Without a mode, the mouse pad and headset are held to the 24-byte reports checked at the
        // end of their case.
        const bool modeSet = c.kind == ESimKind::Keyboard || c.kind == ESimKind::Mouse;
        ASSERT_TRUE(OpenChannel(channel, device, c.route, modeSet));
        CSimFirmware& fw = device.Firmware();

        EXPECT_EQ(channel.BeginConfig(), 1);
        uint8_t info[34] = {};
        EXPECT_EQ(channel.ReadDeviceInfo(info), 1);
        uint8_t status[6] = {};
        EXPECT_EQ(channel.ReadBlock(status, 6, 0), 1);
        // Byte 3 of the 6-byte status block gives the route: 1 through the receiver, 0 by cable.
        EXPECT_EQ(status[3], c.route == ESimRoute::Receiver ? 1 : 0);

        switch (c.kind) {
        case ESimKind::Keyboard: {
            const Bytes block = Pattern(46, 1);
            // Keyboard parameter pages are 45 bytes apart (see the onboard-profile test), so
            // offset 45 starts page 1.
            EXPECT_EQ(channel.WriteParameters(block.data(), 46, 45), 1);
            EXPECT_EQ(fw.ReadMemory(ESimMemory::Parameters, 45, 46), block);
            uint8_t back[46] = {};
            EXPECT_EQ(channel.ReadParameters(back, 46, 45), 1);
            EXPECT_EQ(Bytes(back, back + 46), block);
            // WriteKeyTable takes no length argument, so it relies on this call. The test stops
            // here if the length is refused.
            ASSERT_TRUE(channel.SetTransferLength(312));
            const Bytes keys = Pattern(312, 2);
            EXPECT_EQ(channel.WriteKeyTable(keys.data(), 0), 1);
            EXPECT_EQ(fw.ReadMemory(ESimMemory::KeyTable), keys);
            const Bytes colours = Pattern(312, 3);
            EXPECT_EQ(channel.WriteCustomLighting(colours.data(), 312, 2, 512), 1);
            // The written block lands at 1024 = 2 × 512: the third argument is scaled by the
            // fourth.
            EXPECT_EQ(fw.ReadMemory(ESimMemory::CustomLighting, 1024, 312), colours);
            const Bytes frame = Pattern(312, 4);
            EXPECT_EQ(channel.StreamLighting(frame.data(), 312), 1);
            EXPECT_EQ(fw.ReadMemory(ESimMemory::StreamFrame, 0, 312), frame);
            // One StreamLighting call of 312 bytes counts as a single frame, even though it spans
            // several reports.
            EXPECT_EQ(fw.StreamFrameCount(), 1u);
            const Bytes macros = Pattern(60, 5);
            EXPECT_EQ(channel.WriteMacroData(macros.data(), 60), 1);
            EXPECT_EQ(fw.ReadMemory(ESimMemory::Macros, 0, 60), macros);
            EXPECT_EQ(channel.EnterHostLighting(), 1);
            EXPECT_EQ(fw.HostLighting(), true);
            // The screen data, two frames long, is only checked by cable.
            if (c.route == ESimRoute::Cable) {
                const Bytes screen = Pattern(kSimScreenFrameBytes * 2, 6);
                EXPECT_EQ(channel.WriteScreenData(screen.data(), static_cast<uint32_t>(screen.size())), 1);
                EXPECT_EQ(fw.ReadMemory(ESimMemory::Screen, 0, screen.size()), screen);
            }
            break;
        }
        case ESimKind::Mouse: {
            const Bytes page = Pattern(66, 7);
            // Mouse parameter pages are 128 bytes apart, so page 2 starts at 256.
            EXPECT_EQ(channel.WriteParameters(page.data(), 66, 2 * 128), 1);
            EXPECT_EQ(fw.ReadMemory(ESimMemory::Parameters, 256, 66), page);
            uint8_t back[71] = {};
            EXPECT_EQ(channel.ReadParameters(back, 71, 256), 1);
            // Only the 66 bytes that were written are compared. The read asked for 71.
            EXPECT_EQ(Bytes(back, back + 66), page);
            ASSERT_TRUE(channel.SetTransferLength(48));
            uint8_t slots[512] = {};
            // The factory key table is read and compared first, then overwritten with a pattern.
            EXPECT_EQ(channel.ReadKeyTable(slots), 1);
            EXPECT_EQ(Bytes(slots, slots + 48), fw.ReadMemory(ESimMemory::KeyTable));
            const Bytes map = Pattern(48, 8);
            EXPECT_EQ(channel.WriteKeyTable(map.data(), 0), 1);
            EXPECT_EQ(fw.ReadMemory(ESimMemory::KeyTable), map);
            const Bytes shoot = Pattern(2920, 9);
            EXPECT_EQ(channel.WriteShootData(shoot.data(), 2920), 1);
            EXPECT_EQ(fw.ReadMemory(ESimMemory::Shooting, 0, 2920), shoot);
            const Bytes macros = Pattern(200, 10);
            EXPECT_EQ(channel.WriteMacroData(macros.data(), 200), 1);
            EXPECT_EQ(fw.ReadMemory(ESimMemory::Macros, 0, 200), macros);
            const Bytes frame = Pattern(45, 11);
            EXPECT_EQ(channel.StreamLighting(frame.data(), 45), 1);
            EXPECT_EQ(fw.ReadMemory(ESimMemory::StreamFrame, 0, 45), frame);
            break;
        }
        case ESimKind::MousePad:
        case ESimKind::Headset: {
            // Light page: 1 byte at 0, then 46 at page x 45; written as 21 at page x 64.
            uint8_t page = 0xEE;
            // The byte starts as 0xEE, so a read that stored nothing would fail this check.
            EXPECT_EQ(channel.ReadParameters(&page, 1, 0), 1);
            EXPECT_EQ(page, 0);
            uint8_t light[46] = {};
            EXPECT_EQ(channel.ReadParameters(light, 46, 0), 1);
            EXPECT_EQ(Bytes(light, light + 46), fw.ReadMemory(ESimMemory::Parameters, 0, 46));
            const Bytes written = Pattern(21, 12);
            EXPECT_EQ(channel.WriteParameters(written.data(), 21, 0), 1);
            EXPECT_EQ(fw.ReadMemory(ESimMemory::Parameters, 0, 21), written);
            // The streamed frame is 45 bytes for the mouse pad and 39 for the headset.
            const Bytes frame = Pattern(c.kind == ESimKind::MousePad ? 45 : 39, 13);
            EXPECT_EQ(channel.StreamLighting(frame.data(), static_cast<uint32_t>(frame.size())), 1);
            EXPECT_EQ(fw.ReadMemory(ESimMemory::StreamFrame, 0, frame.size()), frame);
            // Never given a connection mode: 24-byte reports.
            for (const auto& e : fw.Log())
                EXPECT_LE(e.request[4], 24);
            break;
        }
        }
        EXPECT_EQ(channel.EndConfig(), 1);
        // After the case, no request was refused and none carried a bad checksum.
        EXPECT_EQ(fw.RefusedCount(), 0u);
        EXPECT_EQ(fw.BadChecksumCount(), 0u);
    }
}

TEST_F(CSimChannelTest, KeyTableWriteGoesOutInFiftySixByteReports)
{
    CSimDevice& keyboard = Connect(ESimKind::Keyboard, ESimRoute::Cable);
    ASSERT_TRUE(m_channel.SetTransferLength(312));
    const Bytes keys = Pattern(312, 20);
    EXPECT_EQ(m_channel.WriteKeyTable(keys.data(), 0), 1);
    // 312 bytes in reports of 56 give six offsets. The last one, 280, carries the remaining 32
    // bytes.
    EXPECT_EQ(Offsets(keyboard.Firmware(), 0x09), (std::vector<uint32_t>{0, 56, 112, 168, 224, 280}));
    // Index 1 is rejected with -201 before anything is sent, which is why the 0x09 count stays at
    // 6.
    EXPECT_EQ(m_channel.WriteKeyTable(keys.data(), 1), -201);
    EXPECT_EQ(keyboard.Firmware().CommandCount(0x09), 6u);
}

TEST_F(CSimChannelTest, EveryFaultGivesItsStatusCode)
{
    CSimDevice& keyboard = Connect(ESimKind::Keyboard, ESimRoute::Cable);
    CSimFirmware& fw = keyboard.Firmware();
    ASSERT_TRUE(m_channel.SetTransferLength(312));
    const Bytes keys = Pattern(312, 30);

    fw.ArmFault({ESimFault::Refuse, 1, 1, 0, 0, 0xFF});
    // A refused BeginConfig and a refused key-table write map to different codes, -102 and -103.
    EXPECT_EQ(m_channel.BeginConfig(), -102);
    fw.ArmFault({ESimFault::Refuse, 3, 1, 0x09, 0, 0xFE});
    EXPECT_EQ(m_channel.WriteKeyTable(keys.data(), 0), -103);
    // The write stops at the refused 0x09 report, so no further 0x09 reports are sent after it.
    EXPECT_EQ(fw.CommandCount(0x09), 3u);

    // A late reply with another code is dropped and the right one read next.
    fw.ArmFault({ESimFault::WrongCode, 1, 1, 0, 0, 0xFF, true});
    EXPECT_EQ(m_channel.BeginConfig(), 1);
    fw.ArmFault({ESimFault::Delay, 1, 1, 0, 300});
    auto start = steady_clock::now();
    // A delayed reply still succeeds, and the elapsed time is at least the 300 ms delay.
    EXPECT_EQ(m_channel.BeginConfig(), 1);
    EXPECT_GE(steady_clock::now() - start, milliseconds(300));

    // No reply: two read time-outs of 1000 ms, then 0.
    fw.ArmFault({ESimFault::NoReply, 1, 1});
    start = steady_clock::now();
    EXPECT_EQ(m_channel.BeginConfig(), 0);
    auto took = steady_clock::now() - start;
    // The bounds leave slack around two 1000 ms reads.
    EXPECT_GE(took, milliseconds(1900));
    EXPECT_LT(took, milliseconds(4000));
    // A wrong code with nothing after it: the second read times out.
    fw.ArmFault({ESimFault::WrongCode, 1, 1});
    start = steady_clock::now();
    EXPECT_EQ(m_channel.BeginConfig(), 0);
    took = steady_clock::now() - start;
    // 900 ms allows for timer slack around a single 1000 ms read time-out.
    EXPECT_GE(took, milliseconds(900));
    EXPECT_LT(took, milliseconds(3000));

    // A request with a bad checksum is refused and counted.
    uint8_t request[64] = {4, 0x00, 0x00, 0x01};
    uint8_t reply[64] = {};
    // Transceive returns 1 because a reply arrived. The refusal is carried in reply[7].
    EXPECT_EQ(m_channel.Transceive(request, 64, reply, 64, nullptr), 1);
    EXPECT_EQ(reply[7], 0xFF);
    EXPECT_EQ(fw.BadChecksumCount(), 1u);

    // Vanishing in the middle of a transfer: that report is lost at once, the
    // next write fails.
    fw.ClearFault();
    fw.ArmFault({ESimFault::Vanish, 2, 1, 0x09});
    start = steady_clock::now();
    EXPECT_EQ(m_channel.WriteKeyTable(keys.data(), 0), 0);
    // Finishing under 900 ms shows the write ended on the loss, not on a read time-out.
    EXPECT_LT(steady_clock::now() - start, milliseconds(900));
    // Once the device is gone, calls fail at once with -1.
    EXPECT_EQ(m_channel.BeginConfig(), -1);
    EXPECT_FALSE(keyboard.IsCablePlugged());
}

TEST_F(CSimChannelTest, ReceiverReportsTheKeyboardBehindItOffAndOn)
{
    CSimDevice& keyboard = Connect(ESimKind::Keyboard, ESimRoute::Receiver);
    // The keyboard is reached only through the receiver here. While it is powered off, the link
    // query is false and commands fail with -101 instead of timing out.
    EXPECT_TRUE(m_channel.QueryReceiverLink());
    keyboard.SetPoweredOn(false);
    EXPECT_FALSE(m_channel.QueryReceiverLink());
    uint8_t info[34] = {};
    EXPECT_EQ(m_channel.ReadDeviceInfo(info), -101);
    EXPECT_EQ(m_channel.BeginConfig(), -101);
    keyboard.SetPoweredOn(true);
    EXPECT_TRUE(m_channel.QueryReceiverLink());
    EXPECT_EQ(m_channel.ReadDeviceInfo(info), 1);
    // 104 is the same info byte the keyboard test multiplies by 3.
    EXPECT_EQ(info[5], 104);
}

TEST_F(CSimChannelTest, MovingFromCableToReceiverKeepsTheMemories)
{
    CSimDevice& mouse = Connect(ESimKind::Mouse, ESimRoute::Cable);
    const Bytes page = Pattern(66, 40);
    EXPECT_EQ(m_channel.WriteParameters(page.data(), 66, 0), 1);
    // The parameters written by cable must still be there when read back through the receiver.
    ASSERT_TRUE(mouse.MoveToReceiver());
    // The cable's handle is gone; discovery switches the channel over.
    EXPECT_EQ(m_channel.BeginConfig(), -1);
    {
        // The switch-over mirrors OpenChannel: the interfaces are changed under the I/O lock, then
        // the mode is set.
        std::lock_guard lock(m_channel.IoLock());
        m_channel.WiredInterface().Close();
        ASSERT_TRUE(m_channel.ReceiverInterface().Open(mouse.CommandPath(ESimRoute::Receiver), true, true, true, false));
    }
    // Mode 2 is the one OpenChannel sets for the receiver route. In that mode, the 71-byte read
    // below is split into 24-byte reports.
    m_channel.SetConnectionMode(2);
    uint8_t back[71] = {};
    EXPECT_EQ(m_channel.ReadParameters(back, 71, 0), 1);
    EXPECT_EQ(Bytes(back, back + 66), page);
    EXPECT_EQ(mouse.Firmware().CommandCount(0x05), 3u);  // 24 + 24 + 23
}
