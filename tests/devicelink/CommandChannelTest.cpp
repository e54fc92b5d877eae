// The exchange: framing, checksum, echo check with its second read, receiver
// mode, time-outs, status codes, mode and length settings, the trace dump.
#include "ChannelFixture.h"
#include "TestSupport.h"

#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

// The checksum is a plain sum of bytes 3 to 63, 61 bytes in all, kept in 16 bits; bytes 0 to 2
// stay out of it, as the all-zero case shows, since byte 0 is 4 there and the sum is still 0. For
// all 0xFF the sum is 61 × 0xFF = 15555 = 0x3CC3.
TEST(CommandChannelChecksum, SumsBytes3To63IntoBytes1And2)
{
    struct Case {
        const char* what;
        uint8_t fill;      // bytes 3-63
        uint8_t code;      // byte 3 afterwards
        // Expected checksum; the last case is 60 bytes of 0x01 (bytes 4 to 63) plus the code 0x12
        // in byte 3.
        uint16_t sum;
    };
    const Case cases[] = {
        {"all 0xFF", 0xFF, 0xFF, 0x3CC3},
        {"all zero", 0x00, 0x00, 0x0000},
        {"a bare BeginConfig", 0x00, 0x01, 0x0001},
        {"all 0x01 but the code", 0x01, 0x12, 0x0012 + 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint8_t r[64];
        std::memset(r, c.fill, sizeof r);
        r[0] = 4;
        r[1] = r[2] = 0xEE;  // not part of the sum
        r[3] = c.code;
        EXPECT_EQ(CCommandChannel::Checksum(r), c.sum);
        // PutChecksum stores the same sum low byte first: byte 1 gets the low 8 bits, byte 2 the
        // high 8.
        CCommandChannel::PutChecksum(r);
        EXPECT_EQ(r[1], c.sum & 0xFF);
        EXPECT_EQ(r[2], c.sum >> 8);
    }
}

// A new channel chunks by 24 bytes and transfers 512. Only connection mode 2 counts as receiver
// mode and keeps the 24-byte chunk; modes 0, 1 and 3 all use 56.
TEST(CommandChannelSettings, ModesChunksAndTransferLength)
{
    CCommandChannel channel;
    EXPECT_EQ(channel.ChunkSize(), 24);
    EXPECT_EQ(channel.TransferLength(), 512);
    EXPECT_FALSE(channel.IsOpen());
    for (int mode : {0, 1, 3}) {
        channel.SetConnectionMode(mode);
        EXPECT_FALSE(channel.IsReceiverMode());
        EXPECT_EQ(channel.ChunkSize(), 56);
    }
    channel.SetConnectionMode(2);
    EXPECT_TRUE(channel.IsReceiverMode());
    EXPECT_EQ(channel.ChunkSize(), 24);

    // A refused length leaves the previous one in place: 513 and 0xFFFF are refused, 312 is
    // accepted.
    EXPECT_FALSE(channel.SetTransferLength(513));
    EXPECT_EQ(channel.TransferLength(), 512);
    EXPECT_TRUE(channel.SetTransferLength(312));
    EXPECT_EQ(channel.TransferLength(), 312);
    EXPECT_FALSE(channel.SetTransferLength(0xFFFF));
    EXPECT_EQ(channel.TransferLength(), 312);
}

// A 5-byte request goes out as a full 64-byte report, zero-filled from byte 5. Bytes 1 and 2 are
// sent as the caller wrote them (0x12 0x34), not recomputed, and got reports the 64 bytes read.
TEST_F(ChannelTest, ShortRequestGoesOutPaddedWithTheCallersChecksumAndIsDumped)
{
    Connect(kWired);
    CTraceCapture trace;
    const uint8_t request[5] = {4, 0x12, 0x34, 0x01, 0x07};
    uint8_t reply[64] = {};
    uint32_t got = 0;
    EXPECT_EQ(channel->Transceive(request, sizeof request, reply, sizeof reply, &got), 1);
    EXPECT_EQ(got, 64u);
    ASSERT_EQ(dev->ReceivedCount(), 1u);
    const auto sent = dev->Received()[0];
    EXPECT_EQ(sent[1], 0x12);
    EXPECT_EQ(sent[2], 0x34);
    EXPECT_EQ(sent[4], 0x07);
    for (size_t i = 5; i < 64; ++i)
        EXPECT_EQ(sent[i], 0) << i;
    EXPECT_EQ(reply[3], 0x01);

    const auto lines = trace.Lines();
    // The trace holds a header line, the 64 request bytes as two lines of 32, a second header,
    // then the reply in the same layout.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "命令");
    EXPECT_EQ(lines[1], "04 12 34 01   07 00 00 00   00 00 00 00   00 00 00 00  00 00 00 00  00 00 00 00  "
                        "00 00 00 00  00 00 00 00");
    EXPECT_EQ(lines[2], "00 00 00 00   00 00 00 00   00 00 00 00   00 00 00 00  00 00 00 00  00 00 00 00  "
                        "00 00 00 00  00 00 00 00");
    EXPECT_EQ(lines[3], "返回");
    EXPECT_EQ(lines[4].substr(0, 11), "04 12 34 01");

    // The quiet exchange writes nothing to the trace.
    trace.Clear();
    EXPECT_EQ(channel->TransceiveQuiet(request, sizeof request, reply, sizeof reply, &got), 1);
    EXPECT_TRUE(trace.Lines().empty());
}

// With the channel marked closed, Transceive returns 0 at once. It zeroes got, which was set to 5
// beforehand, sends no report, writes no trace and leaves the channel not busy.
TEST_F(ChannelTest, ClosedChannelSendsNothing)
{
    Connect(kWired);
    channel->SetOpen(false);
    CTraceCapture trace;
    uint8_t request[64] = {4, 0, 0, 1};
    uint8_t reply[64] = {};
    uint32_t got = 5;
    EXPECT_EQ(channel->Transceive(request, 64, reply, 64, &got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(dev->ReceivedCount(), 0u);
    EXPECT_TRUE(trace.Lines().empty());
    EXPECT_FALSE(channel->IsBusy());
}

TEST_F(ChannelTest, StaleRepliesFailTheEchoCheck)
{
    Connect(kWired);
    uint8_t request[64] = {4, 0, 0, 0x07};
    uint8_t reply[64] = {};

    // Rules are keyed by the index of the report the device receives. Report 0 gets a wrong code
    // first, then the echo on the second read, so the exchange returns 1.
    dev->SetRule(0, {CScriptedDevice::EReply::WrongCodeFirst, 0});
    EXPECT_EQ(channel->Transceive(request, 64, reply, 64, nullptr), 1);
    EXPECT_EQ(reply[3], 0x07) << "the stale reply is dropped, the second one kept";

    // Two stale replies: the second comes back as it is, read successfully.
    dev->SetRule(1, {CScriptedDevice::EReply::WrongCodeTwice, 0});
    EXPECT_EQ(channel->Transceive(request, 64, reply, 64, nullptr), 1);
    // The scripted stale reply flips bit 6 of the code (0x07 ^ 0x40 = 0x47) and inverts the data
    // pattern. These checks prove the second stale reply was kept as it came, not replaced by an
    // echo.
    EXPECT_EQ(reply[3], 0x07 ^ 0x40);
    EXPECT_EQ(reply[8], static_cast<uint8_t>(CScriptedDevice::Pattern(0x07, 0) ^ 0xFF));
}

// A wired read times out after about 1000 ms. A silent device costs the first read plus the second
// read the echo check asks for, about 2000 ms, and the call returns 0.
TEST_F(ChannelTest, SilentDeviceCostsTwoReadTimeoutsUnlessTheBufferAlreadyEchoes)
{
    Connect(kWired);
    dev->SetDefaultRule({CScriptedDevice::EReply::Silent, 0});
    uint8_t request[64] = {4, 0, 0, 0x01};
    uint8_t reply[64] = {};
    auto start = Clock::now();
    EXPECT_EQ(channel->Transceive(request, 64, reply, 64, nullptr), 0);
    const long long twice = MsSince(start);
    EXPECT_GE(twice, 2000);
    EXPECT_LT(twice, 3000);

    reply[3] = 0x01;  // left over from an earlier exchange
    start = Clock::now();
    // With 0x01 already in byte 3 of the reply buffer, the echo check passes on the leftover. Only
    // one read time-out is spent, yet the result stays 0.
    EXPECT_EQ(channel->Transceive(request, 64, reply, 64, nullptr), 0);
    const long long once = MsSince(start);
    EXPECT_GE(once, 1000);
    EXPECT_LT(once, 2000);
}

// In receiver mode a not-linked answer returns -101 straight after the first read.
TEST_F(ChannelTest, ReceiverNotLinkedIsReportedAfterTheFirstRead)
{
    Connect(kReceiver);
    dev->SetDefaultRule({CScriptedDevice::EReply::NotLinked, 0});
    uint8_t request[64] = {4, 0, 0, 0x07};
    uint8_t reply[64] = {};
    const auto start = Clock::now();
    EXPECT_EQ(channel->Transceive(request, 64, reply, 64, nullptr), -101);
    EXPECT_LT(MsSince(start), 4000) << "no second read of 5000 ms";

    // 0xAA is a valid echo of 0xAA itself.
    request[3] = 0xAA;
    EXPECT_EQ(channel->Transceive(request, 64, reply, 64, nullptr), 1);
}

TEST_F(ChannelTest, WiredAnswerCarrying0xAAIsJustAStaleReply)
{
    Connect(kWired);
    dev->SetRule(0, {CScriptedDevice::EReply::NotLinked, 0});
    dev->SetRule(1, {CScriptedDevice::EReply::Echo, 0});
    uint8_t request[64] = {4, 0, 0, 0x07};
    uint8_t reply[64] = {};
    // The 0xAA reply is read once, then the read times out (wired: 1000 ms).
    EXPECT_EQ(channel->Transceive(request, 64, reply, 64, nullptr), 0);
    EXPECT_EQ(reply[3], 0xAA);
}

// A write that never completes gives -1 after the write time-out of about 1000 ms. No read
// follows, and the device receives nothing.
TEST_F(ChannelTest, StalledWriteGivesMinusOneWithoutReading)
{
    Connect(kWired);
    sim.bus.SetWriteDelay(dev->Id(), kInfinite);
    uint8_t request[64] = {4, 0, 0, 0x01};
    uint8_t reply[64] = {};
    const auto start = Clock::now();
    EXPECT_EQ(channel->Transceive(request, 64, reply, 64, nullptr), -1);
    const long long spent = MsSince(start);
    EXPECT_GE(spent, 1000);
    EXPECT_LT(spent, 2000) << "one write time-out and no read";
    EXPECT_EQ(dev->ReceivedCount(), 0u);
}

// At 56 bytes a report, the 312-byte key table needs six reports. The device vanishes at the
// third, so WriteKeyTable returns 0 after three reports without waiting out any time-out. The next
// command then fails its write with -1.
TEST_F(ChannelTest, DeviceVanishingMidTransferEndsItAtOnce)
{
    Connect(kWired);
    ASSERT_TRUE(channel->SetTransferLength(312));
    dev->SetRule(2, {CScriptedDevice::EReply::Vanish, 0});
    std::vector<uint8_t> table(312, 0x11);
    const auto start = Clock::now();
    EXPECT_EQ(channel->WriteKeyTable(table.data(), 0), 0) << "the read of the third report fails";
    EXPECT_EQ(dev->ReceivedCount(), 3u);
    EXPECT_EQ(channel->BeginConfig(), -1) << "later writes fail";
    EXPECT_LT(MsSince(start), 1000);
}
