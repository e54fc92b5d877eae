// The firmware models on their own: host reports built byte by byte, as the
// command set puts them on the wire, and the replies and memories checked.
#include "sim/SimFirmware.h"
#include "sim/SimProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

namespace {

using Bytes = std::vector<uint8_t>;

// Checks that exactly one reply came back. When none did, it returns a zeroed report so that
// callers can index its bytes without reading past an empty vector.
SimReport Only(const SSimResponse& r)
{
    EXPECT_EQ(r.replies.size(), 1u);
    return r.replies.empty() ? SimReport{} : r.replies.front();
}

// Hands the whole report to the firmware on the given route and unwraps the single reply that is
// expected.
SimReport Send(CSimFirmware& fw, const SimReport& request, ESimRoute route = ESimRoute::Cable)
{
    return Only(fw.OnOutputReport(request.data(), request.size(), route));
}

// Sends a bare command: length 0 and offset 0, with the checksum filled in by MakeSimRequest.
SimReport Single(CSimFirmware& fw, uint8_t code, ESimRoute route = ESimRoute::Cable)
{
    return Send(fw, MakeSimRequest(code, 0, 0), route);
}

// A chunked write as the command set sends it: the request is zeroed once,
// so the short last report keeps the previous report's tail bytes.
uint8_t Write(CSimFirmware& fw, uint8_t code, const Bytes& data, uint32_t base, size_t chunk,
              ESimRoute route = ESimRoute::Cable, bool offset24 = false)
{
    SimReport request{};
    request[0] = 4;
    request[3] = code;
    for (size_t at = 0; at < data.size(); at += chunk) {
        // For 312 bytes in chunks of 56, this gives five reports of 56 bytes and a sixth of 32
        // bytes at offset 280. Bytes 40..63 of that sixth report still hold the fifth report's
        // data.
        const size_t n = std::min(chunk, data.size() - at);
        const uint32_t offset = base + static_cast<uint32_t>(at);
        request[4] = static_cast<uint8_t>(n);
        // The offset goes little-endian into bytes 5 and 6. Byte 7 is written only when offset24
        // is set; otherwise it keeps its zero.
        request[5] = offset & 0xFF;
        request[6] = (offset >> 8) & 0xFF;
        if (offset24)
            request[7] = (offset >> 16) & 0xFF;
        std::copy_n(data.begin() + at, n, request.begin() + 8);
        // The checksum must be recomputed after every chunk, because the length, offset and data
        // it covers all change between reports.
        SimSetChecksum(request);
        const SimReport reply = Send(fw, request, route);
        EXPECT_EQ(reply[3], code);
        // The first 0xFF or 0xFE status in byte 7 ends the transfer and is returned, so later
        // chunks are never sent. A return of 0 means every chunk was accepted.
        if (reply[7] == 0xFF || reply[7] == 0xFE)
            return reply[7];
    }
    return 0;
}

Bytes Read(CSimFirmware& fw, uint8_t code, size_t total, uint32_t base, size_t chunk,
           ESimRoute route = ESimRoute::Cable)
{
    Bytes out;
    for (size_t at = 0; at < total; at += chunk) {
        const size_t n = std::min(chunk, total - at);
        // Each report asks for n bytes at base + at. The n data bytes that start at byte 8 of the
        // reply are appended in order.
        const SimReport reply = Send(fw, MakeSimRequest(code, static_cast<uint8_t>(n), base + static_cast<uint32_t>(at)), route);
        EXPECT_EQ(reply[3], code);
        EXPECT_NE(reply[7], 0xFF);
        out.insert(out.end(), reply.begin() + 8, reply.begin() + 8 + n);
    }
    return out;
}

// Byte i is seed + 7·i modulo 256. Because 7 is odd, any 256 consecutive bytes are all distinct,
// so a chunk that lands at the wrong offset changes the result.
Bytes FirmwarePattern(size_t n, uint8_t seed)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(seed + i * 7);
    return b;
}

}  // namespace

TEST(SimProtocol, ChecksumIsTheSumOfBytes3To63)
{
    struct Case {
        SimReport report;
        uint16_t sum;
    };
    // Bytes 3..63 are 61 bytes of 0xFF: 61 × 255 = 15555 = 0x3CC3.
    SimReport allFF{};
    std::fill(allFF.begin() + 3, allFF.end(), 0xFF);
    // Bytes 0..2 are left out of the sum, so only byte 3 counts and the sum is 3.
    SimReport headerOnly{};
    headerOnly[0] = 4;
    headerOnly[1] = 0x55;
    headerOnly[2] = 0x66;
    headerOnly[3] = 0x03;
    for (const auto& c : std::initializer_list<Case>{{allFF, 0x3CC3}, {headerOnly, 0x0003}, {SimReport{}, 0}})
        EXPECT_EQ(SimChecksum(c.report), c.sum);

    // Offset 256 is stored little-endian as 0x00, 0x01. The checksum in bytes 1..2 is 6 + 46 + 1 =
    // 53.
    const SimReport request = MakeSimRequest(0x06, 46, 256);
    EXPECT_EQ(request[0], 4);
    EXPECT_EQ(request[4], 46);
    EXPECT_EQ(request[5], 0x00);
    EXPECT_EQ(request[6], 0x01);
    EXPECT_EQ(SimGet16(&request[1]), 0x06 + 46 + 1);
}

TEST(SimFirmware, EachModelAnswersEveryCommandTheSystemSendsIt)
{
    struct Case {
        ESimKind kind;
        std::vector<uint8_t> codes;
    };
    const std::vector<Case> cases = {
        {ESimKind::Keyboard, {0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x09, 0x0B, 0x12, 0x15, 0x1A, 0x1B, 0x1C, 0x21}},
        {ESimKind::Mouse, {0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x09, 0x12, 0x15, 0x17, 0x1A}},
        {ESimKind::MousePad, {0x01, 0x02, 0x03, 0x05, 0x06, 0x12, 0x1A}},
        {ESimKind::Headset, {0x01, 0x02, 0x05, 0x06, 0x12, 0x1A}},
    };
    for (const auto& c : cases) {
        CSimFirmware fw(c.kind);
        for (uint8_t code : c.codes) {
            SCOPED_TRACE(std::string(SimKindName(c.kind)) + " code " + std::to_string(code));
            // Code 0x1A reads the status block, which is 6 bytes long. Every other code is asked
            // for a single byte.
            const uint8_t length = code == 0x1A ? 6 : 1;
            const SimReport reply = Send(fw, MakeSimRequest(code, length, 0));
            EXPECT_EQ(reply[0], 4);
            EXPECT_EQ(reply[3], code);
            EXPECT_EQ(reply[7], 0x00);
            EXPECT_TRUE(SimChecksumValid(reply));
        }
        // Every listed command was accepted, so none of them counts as refused.
        EXPECT_EQ(fw.RefusedCount(), 0u);
        // A command the device does not know is refused, not ignored.
        const SimReport unknown = Send(fw, MakeSimRequest(0x30, 0, 0));
        EXPECT_EQ(unknown[3], 0x30);
        EXPECT_EQ(unknown[7], 0xFF);
    }
}

TEST(SimFirmware, KeyboardReportsItsKeyCountAndMacroMemory)
{
    CSimFirmware fw(ESimKind::Keyboard);
    // Over the cable, the 34-byte block comes in one report. Through the receiver it comes in 24 +
    // 10 bytes, and both readings must equal the stored memory.
    const Bytes wired = Read(fw, 0x03, 34, 0, 56);
    const Bytes viaReceiver = Read(fw, 0x03, 34, 0, 24, ESimRoute::Receiver);
    EXPECT_EQ(wired, viaReceiver);
    EXPECT_EQ(wired, fw.ReadMemory(ESimMemory::DeviceInfo));
    // Byte 5 holds the key count, 104, which matches SimKeyboardKeys below. Byte 6 = 32 goes with
    // the macro capacity of 4096; the macro test sets that byte to 2 for 256 bytes.
    EXPECT_EQ(wired[5], 104);
    EXPECT_EQ(wired[6], 32);
    EXPECT_EQ(fw.MacroCapacity(), 4096u);
}

TEST(SimFirmware, FactoryKeyTablesMatchTheDefaultCodesAndLedChain)
{
    CSimFirmware fw(ESimKind::Keyboard);
    // The key table is 104 keys × 3 bytes = 312 bytes. The LED table has one byte per key.
    const Bytes table = Read(fw, 0x07, 312, 0, 56);
    const Bytes leds = Read(fw, 0x1B, 104, 0, 56);
    const auto& keys = SimKeyboardKeys();
    ASSERT_EQ(keys.size(), 104u);
    std::set<uint32_t> codes;
    std::set<uint8_t> ledSet, keyIds;
    for (size_t k = 0; k < keys.size(); ++k) {
        EXPECT_EQ(table[3 * k], keys[k].type);
        EXPECT_EQ(table[3 * k + 1], keys[k].a);
        EXPECT_EQ(table[3 * k + 2], keys[k].b);
        // Packing type, a and b into one 24-bit value lets the set count distinct triples.
        codes.insert(table[3 * k] << 16 | table[3 * k + 1] << 8 | table[3 * k + 2]);
        ledSet.insert(leds[k]);
        keyIds.insert(keys[k].keyId);
    }
    // Every key has its own code (so each key id finds one key), and the LED
    // indexes are a permutation of 0..K-1 that differs from the key order.
    EXPECT_EQ(codes.size(), 104u);
    EXPECT_EQ(keyIds.size(), 104u);
    EXPECT_EQ(ledSet.size(), 104u);
    // 104 distinct byte values whose largest is 103 can only be exactly 0..103.
    EXPECT_EQ(*ledSet.rbegin(), 103);
    EXPECT_NE(leds[16], 16);
    // Spot checks against the default table: Esc, A, left Shift, Fn, Num Enter.
    auto codeOf = [&](uint8_t keyId) {
        for (size_t k = 0; k < keys.size(); ++k)
            if (keys[k].keyId == keyId)
                return Bytes{table[3 * k], table[3 * k + 1], table[3 * k + 2]};
        return Bytes{};
    };
    EXPECT_EQ(codeOf(0), (Bytes{0x20, 0, 0x29}));
    EXPECT_EQ(codeOf(64), (Bytes{0x20, 0, 0x04}));
    EXPECT_EQ(codeOf(84), (Bytes{0x20, 0x02, 0}));
    EXPECT_EQ(codeOf(110), (Bytes{0xA0, 0x01, 0}));
    EXPECT_EQ(codeOf(118), (Bytes{0x20, 0, 0x58}));
}

TEST(SimFirmware, MouseHasTheElevenFactoryButtonsAndSensorBytes)
{
    CSimFirmware fw(ESimKind::Mouse);
    const Bytes info = Read(fw, 0x03, 34, 0, 56);
    EXPECT_EQ(info[5], 16);
    // These sensor fields are read as little-endian 16-bit values through SimGet16.
    EXPECT_EQ(SimGet16(&info[9]), 0x3325);
    EXPECT_EQ(info[11], 100);
    EXPECT_EQ(SimGet16(&info[12]), 153);
    EXPECT_EQ(SimGet16(&info[14]), 100);
    // 16 button slots × 3 bytes = 48 bytes.
    const Bytes table = Read(fw, 0x07, 48, 0, 56);
    const std::vector<Bytes> triples = {{0x10, 1, 0},   {0x10, 2, 0},   {0x10, 4, 0},    {0x10, 16, 0},
                                        {0x10, 8, 0},   {0x13, 1, 0},   {0x13, 2, 0},    {0x13, 3, 0},
                                        {0xA0, 27, 0},  {0x16, 144, 1}, {0x14, 120, 2}};
    // Each factory triple must appear in some slot; their order is not checked.
    for (const auto& t : triples) {
        bool found = false;
        for (size_t s = 0; s < 16 && !found; ++s)
            found = Bytes(table.begin() + 3 * s, table.begin() + 3 * s + 3) == t;
        EXPECT_TRUE(found) << int(t[0]) << "/" << int(t[1]);
    }
}

TEST(SimFirmware, ChunkedWritesLandAtTheirOffsets)
{
    // Keyboard configuration block of slot 2 in 56-byte reports and in 24-byte
    // receiver reports; the key table with the stale tail of the last report.
    for (size_t chunk : {size_t(56), size_t(24)}) {
        CSimFirmware fw(ESimKind::Keyboard);
        const ESimRoute route = chunk == 24 ? ESimRoute::Receiver : ESimRoute::Cable;
        const Bytes block = FirmwarePattern(46, 0x31);
        // Slot 2 starts at 45 × 2 = 90. The 46 bytes go as one report of 46 over the cable, or as
        // 24 + 22 through the receiver.
        EXPECT_EQ(Write(fw, 0x06, block, 45 * 2, chunk, route), 0);
        EXPECT_EQ(fw.ReadMemory(ESimMemory::Parameters, 90, 46), block);
        EXPECT_EQ(Read(fw, 0x05, 46, 90, chunk, route), block);
        // The bytes around it are untouched.
        Bytes expected = CSimFirmware(ESimKind::Keyboard).ReadMemory(ESimMemory::Parameters);
        std::copy(block.begin(), block.end(), expected.begin() + 90);
        EXPECT_EQ(fw.ReadMemory(ESimMemory::Parameters), expected);

        const Bytes table = FirmwarePattern(312, 0x10);
        // In 56-byte chunks, the last report carries stale tail bytes past its length, which must
        // not be stored. In 24-byte chunks, 312 = 13 × 24 divides exactly.
        EXPECT_EQ(Write(fw, 0x09, table, 0, chunk, route), 0);
        EXPECT_EQ(fw.ReadMemory(ESimMemory::KeyTable), table);

        const Bytes colours = FirmwarePattern(312, 0x99);
        // The colours go to offset 512 × 3 = 1536 of the custom lighting memory.
        EXPECT_EQ(Write(fw, 0x0B, colours, 512 * 3, chunk, route), 0);
        EXPECT_EQ(fw.ReadMemory(ESimMemory::CustomLighting, 512 * 3, 312), colours);
    }
}

TEST(SimFirmware, ScreenUploadUses24BitOffsets)
{
    CSimFirmware fw(ESimKind::Keyboard);
    const Bytes image = FirmwarePattern(100000, 3);
    // offset24 also fills byte 7. 100000 bytes make 1785 full reports of 56 bytes and a last
    // report of 40 bytes.
    EXPECT_EQ(Write(fw, 0x21, image, 0, 56, ESimRoute::Cable, true), 0);
    EXPECT_EQ(fw.ReadMemory(ESimMemory::Screen, 0, 100000), image);
    EXPECT_EQ(fw.ScreenBytesWritten(), 100000u);
    // The last report went to offset 99 960 = 0x018678.
    const auto log = fw.Log();
    ASSERT_FALSE(log.empty());
    // These are bytes 4..7 of the last request: the length 40, then the three offset bytes, lowest
    // first.
    EXPECT_EQ(Bytes(log.back().request.begin() + 4, log.back().request.begin() + 8),
              (Bytes{40, 0x78, 0x86, 0x01}));
    // A new upload starts by clearing the frames.
    EXPECT_EQ(Write(fw, 0x21, Bytes(56, 0xEE), 0, 56, ESimRoute::Cable, true), 0);
    // Bytes 56..59 held the first image's data. They now read 0, because the second upload wrote
    // only bytes 0..55.
    EXPECT_EQ(fw.ReadMemory(ESimMemory::Screen, 56, 4), Bytes(4, 0));
    // The byte counter restarts with the new upload: 56, not 100056.
    EXPECT_EQ(fw.ScreenBytesWritten(), 56u);
}

TEST(SimFirmware, AccessesOutsideAMemoryAreRefused)
{
    struct Case {
        ESimKind kind;
        uint8_t code;
        uint8_t length;
        uint32_t offset;
    };
    // In each case, offset + length overruns the memory or the report. For example, a key table
    // read of 56 bytes at 280 ends at 336, past 312, and a pad block of 46 bytes at 216 ends at
    // 262, past 256.
    for (const auto& c : std::initializer_list<Case>{
             {ESimKind::Keyboard, 0x05, 46, 45 * 8},   // past the last slot
             {ESimKind::Keyboard, 0x07, 56, 280},      // key table is 3K = 312 bytes
             {ESimKind::Keyboard, 0x03, 10, 30},       // information block is 34 bytes
             {ESimKind::Keyboard, 0x15, 56, 4096},     // macro capacity
             {ESimKind::Keyboard, 0x09, 57, 0},        // more than a report carries
             {ESimKind::Keyboard, 0x1A, 6, 1},         // status block is 6 bytes
             {ESimKind::Mouse, 0x06, 66, 1024 - 56},
             {ESimKind::MousePad, 0x05, 46, 256 - 40}}) {
        CSimFirmware fw(c.kind);
        const auto before = fw.ReadMemory(ESimMemory::Parameters);
        // A report carries at most 56 data bytes, so the buffer is capped even when the declared
        // length is larger.
        Bytes data(c.length > 56 ? 56 : c.length, 0xAB);
        SimReport request = MakeSimRequest(c.code, c.length, c.offset, data.data());
        const SimReport reply = Send(fw, request);
        EXPECT_EQ(reply[7], 0xFF) << int(c.code) << " at " << c.offset;
        // Only the parameter memory is compared. Refused requests, whatever their target, must
        // leave it as it was.
        EXPECT_EQ(fw.ReadMemory(ESimMemory::Parameters), before);
    }
}

TEST(SimFirmware, MacroWritesStopAtTheCapacityOfTheInformationBlock)
{
    CSimFirmware fw(ESimKind::Keyboard);
    // Byte 6 of the information block is set to 2, which gives a macro capacity of 256 bytes.
    ASSERT_TRUE(fw.PresetMemory(ESimMemory::DeviceInfo, 6, {2}));  // 256 bytes
    // 256 = 4 × 56 + 32, so the last report ends exactly at the capacity.
    EXPECT_EQ(Write(fw, 0x15, FirmwarePattern(256, 1), 0, 56), 0);
    // The fifth report would cover bytes 224..279, past 256, so it is refused with 0xFF.
    EXPECT_EQ(Write(fw, 0x15, FirmwarePattern(300, 1), 0, 56), 0xFF);
    // The first four reports of the second write stored the same pattern, and the refused fifth
    // report left no partial bytes.
    EXPECT_EQ(fw.ReadMemory(ESimMemory::Macros, 0, 256), FirmwarePattern(256, 1));
}

TEST(SimFirmware, BadChecksumIsRefusedCountedAndNotStored)
{
    CSimFirmware fw(ESimKind::Keyboard);
    const Bytes data = FirmwarePattern(46, 5);
    SimReport request = MakeSimRequest(0x06, 46, 0, data.data());
    // Flipping the low bit of checksum byte 1 makes the stored sum differ from the computed one.
    request[1] ^= 0x01;
    const SimReport reply = Send(fw, request);
    EXPECT_EQ(reply[3], 0x06);
    EXPECT_EQ(reply[7], 0xFF);
    EXPECT_EQ(fw.BadChecksumCount(), 1u);
    EXPECT_EQ(fw.RefusedCount(), 1u);
    // The factory parameters differ from the pattern, so any storing of the data would show here.
    EXPECT_NE(fw.ReadMemory(ESimMemory::Parameters, 0, 46), data);
}

TEST(SimFirmware, ReceiverLinkQueryAndUnlinkedReplies)
{
    CSimFirmware fw(ESimKind::Keyboard);
    // While the device is powered, the link query answers with 0xFF in byte 8.
    SimReport linked = Single(fw, 0xAA, ESimRoute::Receiver);
    EXPECT_EQ(linked[3], 0xAA);
    EXPECT_EQ(linked[7], 0x00);
    EXPECT_EQ(linked[8], 0xFF);

    fw.SetPoweredOn(false);
    const SimReport query = Single(fw, 0xAA, ESimRoute::Receiver);
    EXPECT_EQ(query[3], 0xAA);
    EXPECT_NE(query[8], 0xFF);
    // With the device off, any command sent through the receiver is answered with code 0xAA and
    // status 0 instead of its own code.
    const SimReport table = Send(fw, MakeSimRequest(0x07, 24, 0), ESimRoute::Receiver);
    EXPECT_EQ(table[3], 0xAA);
    EXPECT_EQ(table[7], 0x00);

    // The cable does not know the link query.
    fw.SetPoweredOn(true);
    EXPECT_EQ(Single(fw, 0xAA, ESimRoute::Cable)[7], 0xFF);
    // The radio link takes 24 data bytes per report, but shooting data goes in 56.
    EXPECT_EQ(Send(fw, MakeSimRequest(0x07, 56, 0), ESimRoute::Receiver)[7], 0xFF);
    CSimFirmware mouse(ESimKind::Mouse);
    // 2920 bytes of shooting data = 52 reports of 56 bytes and one of 8, all accepted through the
    // receiver.
    EXPECT_EQ(Write(mouse, 0x17, FirmwarePattern(2920, 9), 0, 56, ESimRoute::Receiver), 0);
    EXPECT_EQ(mouse.ReadMemory(ESimMemory::Shooting, 0, 2920), FirmwarePattern(2920, 9));
}

TEST(SimFirmware, StatusBlockCarriesBatteryChargeAndLink)
{
    CSimFirmware fw(ESimKind::MousePad);
    fw.SetBattery(42);
    fw.SetChargeState(1);
    fw.SetPhoneType(2);
    const SimReport wired = Send(fw, MakeSimRequest(0x1A, 6, 0));
    // Battery goes in the first status byte, charge state in the second, phone type in the sixth.
    EXPECT_EQ(Bytes(wired.begin() + 8, wired.begin() + 14), (Bytes{42, 1, 0, 0, 0, 2}));
    CSimFirmware kb(ESimKind::Keyboard);
    kb.SetBattery(150);  // clipped
    const SimReport radio = Send(kb, MakeSimRequest(0x1A, 6, 0), ESimRoute::Receiver);
    // The value 150 comes back as 100. The keyboard through the receiver shows 1 in the fourth
    // byte, where the pad over the cable showed 0.
    EXPECT_EQ(Bytes(radio.begin() + 8, radio.begin() + 14), (Bytes{100, 0, 0, 1, 0, 0}));
}

TEST(SimFirmware, StreamedFramesAndHostLighting)
{
    CSimFirmware fw(ESimKind::Keyboard);
    EXPECT_FALSE(fw.HostLighting());
    // Command 0x1C switches host lighting on.
    EXPECT_EQ(Single(fw, 0x1C)[7], 0);
    EXPECT_TRUE(fw.HostLighting());
    for (uint8_t seed : {1, 2, 3})
        EXPECT_EQ(Write(fw, 0x12, FirmwarePattern(312, seed), 0, 56), 0);
    // Three 312-byte frames of six reports each count as three frames, not as eighteen reports.
    EXPECT_EQ(fw.StreamFrameCount(), 3u);
    // Only the last frame is kept.
    EXPECT_EQ(fw.ReadMemory(ESimMemory::StreamFrame, 0, 312), FirmwarePattern(312, 3));
    fw.SetPoweredOn(false);
    // Powering off also ends host lighting.
    EXPECT_FALSE(fw.HostLighting());
}

TEST(SimFirmware, HeadsetLightOutputReportsSetTheLedColours)
{
    CSimFirmware fw(ESimKind::Headset);
    // Red of slots 0-6 on target 0x22, red of slots 7-12 on target 0x44.
    uint8_t low[17] = {0xFF, 0x22, 0xAA, 0, 10, 11, 12, 13, 14, 15, 16};
    uint8_t high[17] = {0xFF, 0x44, 0xAD, 0, 20, 21, 22, 23, 24, 25};
    // Code 0xAB in byte 2 writes green where 0xAA wrote red, so slot 0 becomes {10, 30, 0}.
    uint8_t green[17] = {0xFF, 0x22, 0xAB, 0, 30};
    EXPECT_TRUE(fw.OnOutputReport(low, 17, ESimRoute::Cable).replies.empty());
    fw.OnOutputReport(high, 17, ESimRoute::Cable);
    fw.OnOutputReport(green, 17, ESimRoute::Cable);
    EXPECT_EQ(fw.LightReportCount(), 3u);
    EXPECT_EQ(fw.HeadsetSlotColour(0, 0), (std::array<uint8_t, 3>{10, 30, 0}));
    EXPECT_EQ(fw.HeadsetSlotColour(0, 6), (std::array<uint8_t, 3>{16, 0, 0}));
    EXPECT_EQ(fw.HeadsetSlotColour(1, 7), (std::array<uint8_t, 3>{20, 0, 0}));
    EXPECT_EQ(fw.HeadsetSlotColour(1, 12), (std::array<uint8_t, 3>{25, 0, 0}));
    // Another device takes no such report.
    CSimFirmware pad(ESimKind::MousePad);
    pad.OnOutputReport(low, 17, ESimRoute::Cable);
    // The pad neither answers nor stores this report; it counts it as ignored.
    EXPECT_EQ(pad.IgnoredReportCount(), 1u);
}

TEST(SimFirmware, FaultsHitTheNthReport)
{
    const Bytes table = FirmwarePattern(312, 0x40);
    {
        // Refusal with 0xFE at the third report of a transfer: nothing of it is stored.
        CSimFirmware fw(ESimKind::Keyboard);
        // The third report of the transfer is refused with status 0xFE.
        fw.ArmFault({ESimFault::Refuse, 3, 1, 0, 0, 0xFE});
        // Write stops at the refusal, so only three 0x09 reports ever reach the firmware.
        EXPECT_EQ(Write(fw, 0x09, table, 0, 56), 0xFE);
        EXPECT_EQ(fw.CommandCount(0x09), 3u);
        // The first two reports (bytes 0..111) were stored. The refused third report (bytes
        // 112..167) was not.
        EXPECT_EQ(fw.ReadMemory(ESimMemory::KeyTable, 0, 112), Bytes(table.begin(), table.begin() + 112));
        EXPECT_NE(fw.ReadMemory(ESimMemory::KeyTable, 112, 56), Bytes(table.begin() + 112, table.begin() + 168));
        EXPECT_EQ(fw.RefusedCount(), 1u);
    }
    {
        // Only reports of one code are counted.
        CSimFirmware fw(ESimKind::Keyboard);
        fw.ArmFault({ESimFault::NoReply, 2, 1, 0x12});
        EXPECT_EQ(Single(fw, 0x01)[7], 0);
        // Command 0x01 did not count toward the fault. The first 0x12 report is answered, the
        // second gets no reply, and the third is answered again.
        EXPECT_EQ(fw.OnOutputReport(MakeSimRequest(0x12, 3, 0).data(), 64, ESimRoute::Cable).replies.size(), 1u);
        EXPECT_TRUE(fw.OnOutputReport(MakeSimRequest(0x12, 3, 0).data(), 64, ESimRoute::Cable).replies.empty());
        EXPECT_EQ(fw.OnOutputReport(MakeSimRequest(0x12, 3, 0).data(), 64, ESimRoute::Cable).replies.size(), 1u);
    }
    {
        CSimFirmware fw(ESimKind::Keyboard);
        // The reply carries neither the request's code nor the link code.
        fw.ArmFault({ESimFault::WrongCode, 1, 2, 0, 0, 0xFF, false});
        auto r = fw.OnOutputReport(MakeSimRequest(0x01, 0, 0).data(), 64, ESimRoute::Cable);
        ASSERT_EQ(r.replies.size(), 1u);
        EXPECT_NE(r.replies[0][3], 0x01);
        EXPECT_NE(r.replies[0][3], 0xAA);
        // With the last flag set, a second reply with the correct code follows the wrong one.
        fw.ArmFault({ESimFault::WrongCode, 1, 1, 0, 0, 0xFF, true});
        r = fw.OnOutputReport(MakeSimRequest(0x01, 0, 0).data(), 64, ESimRoute::Cable);
        ASSERT_EQ(r.replies.size(), 2u);
        EXPECT_NE(r.replies[0][3], 0x01);
        EXPECT_EQ(r.replies[1][3], 0x01);
    }
    {
        CSimFirmware fw(ESimKind::Mouse);
        fw.ArmFault({ESimFault::Delay, 1, 0, 0, 250});
        fw.SetTiming({true, 1, 6});
        auto wired = fw.OnOutputReport(MakeSimRequest(0x01, 0, 0).data(), 64, ESimRoute::Cable);
        EXPECT_EQ(wired.writeMs, 1u);
        // The same 250 ms fault gives a reply delay of 251 ms over the cable and 257 ms through
        // the receiver.
        EXPECT_EQ(wired.replyDelayMs, 251u);
        auto radio = fw.OnOutputReport(MakeSimRequest(0x01, 0, 0).data(), 64, ESimRoute::Receiver);
        EXPECT_EQ(radio.replyDelayMs, 257u);  // every report from the first on (reports = 0)
        // Reports are counted again from the arming, so the first report after it passes and the
        // second vanishes.
        fw.ArmFault({ESimFault::Vanish, 2});
        EXPECT_FALSE(fw.OnOutputReport(MakeSimRequest(0x01, 0, 0).data(), 64, ESimRoute::Cable).vanish);
        auto gone = fw.OnOutputReport(MakeSimRequest(0x01, 0, 0).data(), 64, ESimRoute::Cable);
        EXPECT_TRUE(gone.vanish);
        EXPECT_TRUE(gone.replies.empty());
    }
}

TEST(SimFirmware, EndConfigAfterAStoredChangeAsksToPersist)
{
    CSimFirmware fw(ESimKind::Keyboard);
    // Sends the end-of-configuration command and returns whether the firmware asks for the change
    // to be persisted.
    auto endConfig = [&] { return fw.OnOutputReport(MakeSimRequest(0x02, 0, 0).data(), 64, ESimRoute::Cable).persist; };
    Single(fw, 0x01);
    EXPECT_FALSE(endConfig());  // nothing changed
    Write(fw, 0x06, FirmwarePattern(46, 1), 0, 56);
    // A stored parameter change makes the next end of configuration ask to persist.
    EXPECT_TRUE(endConfig());
    EXPECT_TRUE(fw.TakeDirty());
    Write(fw, 0x12, FirmwarePattern(312, 1), 0, 56);  // streamed frames are not kept
    // Once the earlier change has been reported, a streamed frame alone leaves persist false.
    EXPECT_FALSE(endConfig());
}

TEST(SimMemory, HexRoundTripAndBounds)
{
    CSimMemory m(4);
    const uint8_t data[] = {0x00, 0xAB, 0x7F, 0xFF};
    EXPECT_TRUE(m.Write(0, data, 4));
    // ToHex writes lowercase, while FromHex also accepts uppercase.
    EXPECT_EQ(m.ToHex(), "00ab7fff");
    CSimMemory n(4);
    EXPECT_TRUE(n.FromHex("00AB7FFF"));
    EXPECT_EQ(n.Bytes(), m.Bytes());
    EXPECT_FALSE(n.FromHex("00ab7f"));    // wrong size
    EXPECT_FALSE(n.FromHex("00ab7fzz"));  // not hex
    // A failed parse leaves the memory as it was.
    EXPECT_EQ(n.Bytes(), m.Bytes());
    EXPECT_FALSE(m.Contains(3, 2));
    // An offset near SIZE_MAX does not wrap around into a small range.
    EXPECT_FALSE(m.Contains(SIZE_MAX, 2));
    // A zero-length range that ends exactly at the end is inside the memory.
    EXPECT_TRUE(m.Contains(4, 0));
}
