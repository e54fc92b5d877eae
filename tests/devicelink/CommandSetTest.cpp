// The command set against the scripted device: chunk sizes and offsets,
// offset encodings, reply checks, gathering, pauses, receiver link query and
// streamed lighting that gives way to other exchanges.
#include "ChannelFixture.h"
#include "TestSupport.h"

#include <future>
#include <numeric>
#include <thread>

namespace {

// One report's addressing as the device sees it: the code from byte 3, the length from byte 4, and
// the 16-bit offset from bytes 5 and 6, low byte first.
struct SChunk {
    uint8_t code;
    uint32_t length;
    uint32_t offset;
    bool operator==(const SChunk&) const = default;
};

std::vector<SChunk> Chunks(const std::vector<CScriptedDevice::Report>& reports)
{
    std::vector<SChunk> out;
    for (const auto& r : reports)
        out.push_back({r[3], r[4], WireOffset16(r)});
    return out;
}

// Every report must start with report ID 4 and carry, in bytes 1 and 2 with the low byte first,
// the checksum of its own bytes.
void ExpectFramed(const std::vector<CScriptedDevice::Report>& reports)
{
    for (const auto& r : reports) {
        EXPECT_EQ(r[0], 4);
        EXPECT_EQ(r[1] | (r[2] << 8), CCommandChannel::Checksum(r.data()));
    }
}

// Bytes are i × 13 + 5 cut to 8 bits; index 20, for example, gives 265 → 9. Since 13 is odd,
// values repeat only every 256 bytes, so a byte copied from a wrong offset within that span shows
// as a mismatch.
std::vector<uint8_t> Sequence(size_t n)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 13 + 5);
    return v;
}

} // namespace

// Wired, the 34-byte info block fits in one 56-byte report, so a single 0x03 request of length 34
// at offset 0 is sent.
TEST_F(ChannelTest, ReadDeviceInfoWiredTakesOneReport)
{
    Connect(kWired);
    uint8_t info[34] = {};
    EXPECT_EQ(channel->ReadDeviceInfo(info), 1);
    EXPECT_EQ(Chunks(dev->Received()), (std::vector<SChunk>{{0x03, 34, 0}}));
    for (uint32_t i = 0; i < 34; ++i)
        EXPECT_EQ(info[i], CScriptedDevice::Pattern(0x03, i)) << i;
    ExpectFramed(dev->Received());
}

// Through the receiver the chunk is 24 bytes, so 34 bytes take a 24-byte report at 0 and a 10-byte
// one at 24.
TEST_F(ChannelTest, ReadDeviceInfoThroughTheReceiverTakesTwoAndGathersFirst)
{
    Connect(kReceiver);
    uint8_t info[34] = {};
    EXPECT_EQ(channel->ReadDeviceInfo(info), 1);
    EXPECT_EQ(Chunks(dev->Received()), (std::vector<SChunk>{{0x03, 24, 0}, {0x03, 10, 24}}));
    for (uint32_t i = 0; i < 34; ++i)
        EXPECT_EQ(info[i], CScriptedDevice::Pattern(0x03, i)) << i;

    // A refused second report leaves the caller's block untouched.
    dev->SetRule(3, {CScriptedDevice::EReply::Echo, 0xFF});
    uint8_t untouched[34];
    std::fill(std::begin(untouched), std::end(untouched), 0xEE);
    EXPECT_EQ(channel->ReadDeviceInfo(untouched), -102);
    for (uint8_t b : untouched)
        EXPECT_EQ(b, 0xEE);
}

// 312 bytes in 56-byte wired chunks: five full reports cover bytes 0 to 279, and the sixth carries
// the last 32 at offset 280.
TEST_F(ChannelTest, WriteKeyTableOf312BytesInWiredChunks)
{
    Connect(kWired);
    ASSERT_TRUE(channel->SetTransferLength(312));
    const auto table = Sequence(312);
    EXPECT_EQ(channel->WriteKeyTable(table.data(), 0), 1);
    const auto sent = dev->Received();
    EXPECT_EQ(Chunks(sent), (std::vector<SChunk>{{0x09, 56, 0}, {0x09, 56, 56}, {0x09, 56, 112},
                                                 {0x09, 56, 168}, {0x09, 56, 224}, {0x09, 32, 280}}));
    ExpectFramed(sent);
    for (size_t r = 0; r < sent.size(); ++r)
        for (uint32_t i = 0; i < sent[r][4]; ++i)
            ASSERT_EQ(sent[r][8 + i], table[r * 56 + i]);
    // The shorter last report still carries the previous report's tail.
    for (uint32_t i = 32; i < 56; ++i)
        EXPECT_EQ(sent[5][8 + i], table[224 + i]);

    // The old device is destroyed before Connect creates the next one, so only one scripted device
    // sits on the bus. Through the receiver, 312 bytes take 13 reports of 24.
    dev.reset();
    Connect(kReceiver);
    ASSERT_TRUE(channel->SetTransferLength(312));
    EXPECT_EQ(channel->WriteKeyTable(table.data(), 0), 1);
    EXPECT_EQ(dev->ReceivedCount(), 13u);
}

TEST_F(ChannelTest, WriteKeyTableOnAnotherPageSendsNothing)
{
    Connect(kWired);
    const auto table = Sequence(512);
    // Only page 0 is accepted; page 1 returns -201 before anything is sent.
    EXPECT_EQ(channel->WriteKeyTable(table.data(), 1), -201);
    EXPECT_EQ(dev->ReceivedCount(), 0u);
}

TEST_F(ChannelTest, ParametersAreAddressedFromTheirBase)
{
    Connect(kWired);
    const auto params = Sequence(46);
    // The base 256 goes into bytes 5, 6 and 7, low byte first: 0x00, 0x01, 0x00.
    EXPECT_EQ(channel->WriteParameters(params.data(), 46, 256), 1);
    ASSERT_EQ(dev->ReceivedCount(), 1u);
    const auto sent = dev->Received()[0];
    EXPECT_EQ(sent[3], 0x06);
    EXPECT_EQ(sent[4], 46);
    EXPECT_EQ(sent[5], 0x00);
    EXPECT_EQ(sent[6], 0x01);
    EXPECT_EQ(sent[7], 0x00);

    uint8_t read[70] = {};
    // 70 bytes from 0x120 take 56 at 0x120 and 14 at 0x120 + 56 = 0x158. The device's pattern is
    // keyed by absolute address, so the data checks prove each chunk landed at its offset.
    EXPECT_EQ(channel->ReadParameters(read, 70, 0x0120), 1);
    const auto all = dev->Received();
    EXPECT_EQ(Chunks({all.begin() + 1, all.end()}), (std::vector<SChunk>{{0x05, 56, 0x120}, {0x05, 14, 0x158}}));
    for (uint32_t i = 0; i < 70; ++i)
        EXPECT_EQ(read[i], CScriptedDevice::Pattern(0x05, 0x120 + i)) << i;
}

TEST_F(ChannelTest, OffsetsThatDoNotFitTheReportAreRefusedBeforeSending)
{
    Connect(kWired);
    const auto data = Sequence(100);
    // 0xFFF0 + 100 runs past 0xFFFF, the end of a 16-bit offset. Both calls are refused with -201
    // and send nothing.
    EXPECT_EQ(channel->WriteParameters(data.data(), 100, 0xFFF0), -201);
    EXPECT_EQ(channel->WriteCustomLighting(data.data(), 100, 200, 512), -201);
    EXPECT_EQ(dev->ReceivedCount(), 0u);
}

TEST_F(ChannelTest, ScreenDataUses24BitOffsetsAndPausesAfterTheFirstReport)
{
    Connect(kWired);
    const auto image = Sequence(100000);
    // 100000 bytes in 56-byte reports: 1785 full reports reach 99960, and the 1786th carries the
    // last 40. Its offset, 99960 = 0x018678, goes into bytes 5 to 7 low byte first as 0x78, 0x86,
    // 0x01.
    EXPECT_EQ(channel->WriteScreenData(image.data(), 100000), 1);
    const auto sent = dev->Received();
    ASSERT_EQ(sent.size(), 1786u);
    const auto& last = sent.back();
    EXPECT_EQ(last[3], 0x21);
    EXPECT_EQ(last[4], 40);
    EXPECT_EQ(last[5], 0x78);
    EXPECT_EQ(last[6], 0x86);
    EXPECT_EQ(last[7], 0x01);
    EXPECT_EQ(last[8], image[99960]);
    // Exactly one pause, 500 ms, recorded when the device had received one report.
    EXPECT_EQ(sleeps, (std::vector<SSleep>{{500, 1}}));
    ExpectFramed(sent);
}

TEST_F(ChannelTest, ShootDataAlwaysTravelsIn56ByteReports)
{
    Connect(kReceiver);
    // Receiver mode would chunk by 24, yet shoot data still goes out in 56: 120 bytes become 56,
    // 56 and 8.
    const auto shoot = Sequence(120);
    EXPECT_EQ(channel->WriteShootData(shoot.data(), 120), 1);
    EXPECT_EQ(Chunks(dev->Received()), (std::vector<SChunk>{{0x17, 56, 0}, {0x17, 56, 56}, {0x17, 8, 112}}));
}

TEST_F(ChannelTest, RefusalEndsATransferAtTheReportThatCarriedIt)
{
    struct Case {
        uint8_t status;
        int result;
    };
    for (const Case c : {Case{0xFE, -103}, Case{0xFF, -102}}) {
        // Connect makes a fresh device and channel on each pass, so the rule index and the
        // received count start at 0. A refusal on report 2 stops the 400-byte transfer after three
        // reports, with 0xFE giving -103 and 0xFF giving -102.
        Connect(kWired);
        dev->SetRule(2, {CScriptedDevice::EReply::Echo, c.status});
        const auto macros = Sequence(400);
        EXPECT_EQ(channel->WriteMacroData(macros.data(), 400), c.result);
        EXPECT_EQ(dev->ReceivedCount(), 3u);
    }
}

TEST_F(ChannelTest, SingleReportCommandsAndTheirStatus)
{
    Connect(kWired);
    EXPECT_EQ(channel->BeginConfig(), 1);
    EXPECT_EQ(channel->EnterHostLighting(), 1);
    // Report 2 is EndConfig's, the third report of this test.
    dev->SetRule(2, {CScriptedDevice::EReply::Echo, 0xFE});
    EXPECT_EQ(channel->EndConfig(), -103);
    const auto sent = dev->Received();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0][3], 0x01);
    EXPECT_EQ(sent[1][3], 0x1C);
    EXPECT_EQ(sent[2][3], 0x02);
    // These commands carry only their code; every byte after byte 3 stays zero.
    for (const auto& r : sent)
        for (size_t i = 4; i < 64; ++i)
            ASSERT_EQ(r[i], 0);
    ExpectFramed(sent);
    EXPECT_EQ(sleeps, (std::vector<SSleep>{{10, 2}})) << "10 ms before EndConfig is sent";
}

TEST_F(ChannelTest, ReadBlockAndTheKeyTables)
{
    Connect(kWired);
    uint8_t status[6] = {};
    EXPECT_EQ(channel->ReadBlock(status, 6, 0), 1);
    EXPECT_EQ(Chunks(dev->Received()), (std::vector<SChunk>{{0x1A, 6, 0}}));
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(status[i], CScriptedDevice::Pattern(0x1A, i));
    uint8_t tooLong[64];
    // 57 bytes is more than a 56-byte wired report holds, so ReadBlock returns 0 and sends
    // nothing.
    EXPECT_EQ(channel->ReadBlock(tooLong, 57, 0), 0);
    EXPECT_EQ(dev->ReceivedCount(), 1u);

    ASSERT_TRUE(channel->SetTransferLength(312));
    std::vector<uint8_t> keys(312), lights(104);
    EXPECT_EQ(channel->ReadKeyTable(keys.data()), 1);
    EXPECT_EQ(channel->ReadKeyLightTable(lights.data()), 1);
    const auto all = dev->Received();
    // One ReadBlock report, six for the 312-byte key table at 56 bytes each, and two for the
    // 104-byte key light table, 56 plus 48.
    ASSERT_EQ(all.size(), 1u + 6u + 2u);
    EXPECT_EQ(Chunks({all.end() - 2, all.end()}), (std::vector<SChunk>{{0x1B, 56, 0}, {0x1B, 48, 56}}));
    // The key table's data follows the device's pattern for code 0x07.
    for (uint32_t i = 0; i < 312; ++i)
        ASSERT_EQ(keys[i], CScriptedDevice::Pattern(0x07, i));
    for (uint32_t i = 0; i < 104; ++i)
        ASSERT_EQ(lights[i], CScriptedDevice::Pattern(0x1B, i));
}

TEST_F(ChannelTest, QueryReceiverLinkInBothModes)
{
    Connect(kWired);
    // On a cable, QueryReceiverLink answers true without any traffic. Through the receiver it
    // sends code 0xAA and reads the link byte from the reply.
    EXPECT_TRUE(channel->QueryReceiverLink());
    EXPECT_EQ(dev->ReceivedCount(), 0u) << "no traffic on a cable";

    Connect(kReceiver);
    EXPECT_TRUE(channel->QueryReceiverLink());
    EXPECT_EQ(dev->Received().back()[3], 0xAA);
    // Link bytes 0x00, 0x01 and 0xFE all count as not linked.
    for (uint8_t linkByte : {0x00, 0x01, 0xFE}) {
        dev->SetLinkByte(linkByte);
        EXPECT_FALSE(channel->QueryReceiverLink()) << int(linkByte);
    }
    dev->SetLinkByte(0xFF);
    // A rule at the current count targets the very next report, the query's own. A 0xFE refusal
    // therefore makes it false even with link byte 0xFF.
    dev->SetRule(dev->ReceivedCount(), {CScriptedDevice::EReply::Echo, 0xFE});
    EXPECT_FALSE(channel->QueryReceiverLink()) << "refused";
}

TEST_F(ChannelTest, StreamLightingDropsReportsWhileAnotherExchangeRuns)
{
    Connect(kWired);
    dev->SetRule(0, {CScriptedDevice::EReply::Held, 0});
    auto begin = std::async(std::launch::async, [this] { return channel->BeginConfig(); });
    // Wait until the held BeginConfig report has reached the device, so the exchange is surely in
    // flight when IsBusy is checked.
    while (dev->ReceivedCount() == 0)
        std::this_thread::yield();
    ASSERT_TRUE(channel->IsBusy());

    CTraceCapture trace;
    const auto frame = Sequence(150);
    // While another exchange runs, StreamLighting still returns 1. It drops each of its three
    // reports (150 bytes = 56 + 56 + 38) and logs one drop line per report.
    EXPECT_EQ(channel->StreamLighting(frame.data(), 150), 1);
    EXPECT_EQ(dev->ReceivedCount(), 1u) << "all three reports dropped";
    int dropped = 0;
    for (const auto& l : trace.Lines())
        dropped += l == "放弃灯光数据";
    EXPECT_EQ(dropped, 3);

    dev->ReleaseHeld();
    EXPECT_EQ(begin.get(), 1);
    trace.Clear();
    // Once the held exchange ends, the same frame goes out as three 0x12 reports at offsets 0, 56
    // and 112.
    EXPECT_EQ(channel->StreamLighting(frame.data(), 150), 1);
    const auto sent = dev->Received();
    EXPECT_EQ(Chunks({sent.begin() + 1, sent.end()}),
              (std::vector<SChunk>{{0x12, 56, 0}, {0x12, 56, 56}, {0x12, 38, 112}}));
    EXPECT_TRUE(trace.Lines().empty()) << "streamed reports are not dumped";
}
