// The recoil data model: bullets in a gun file, the image of the four guns,
// the shipped defaults, file copies, and the download to a simulated mouse
// through the real command channel, by cable and through the receiver.
#include "devices/mouse/ShootData.h"

#include "SimBusFixture.h"
#include "TestSupport.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"

#include <json/reader.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Bytes = std::vector<uint8_t>;
using ShootData::SBullet;

// A null parse is reported along with the offending text, but the value is still returned.
Json::Value Parse(const std::string& text)
{
    Json::Value v = CJsonFile::ParseJson(text);
    EXPECT_FALSE(v.isNull()) << text;
    return v;
}

// EncodeEvent fills exactly four bytes. The tests read them as delay (low, high), type byte,
// button.
Bytes Encoded(const Json::Value& event)
{
    Bytes out(4);
    ShootData::EncodeEvent(event, out.data());
    return out;
}

// A gun document of n bullets, bullet b moving b right and b + 1 down.
Json::Value Gun(int bullets)
{
    // WriteBullet adds each bullet's six events. Bullet b gets delay 60 + b, so bullet 29 carries
    // 89 ms.
    Json::Value doc(Json::objectValue);
    doc["Events"] = Json::Value(Json::arrayValue);
    for (int b = 0; b < bullets; ++b)
        ShootData::WriteBullet(doc, b, SBullet{false, b, false, b + 1, 60 + b});
    return doc;
}

// Reads a little-endian 16-bit field. For example, bytes 0x68, 0x0B give 0x0B68 = 2920.
size_t Get16(const Bytes& image, size_t at) { return image[at] | image[at + 1] << 8; }

}  // namespace

TEST(ShootData, ABulletIsStoredAsItsSixEventsAndEncodesByTheMacroRule)
{
    Json::Value doc(Json::objectValue);
    doc["Name"] = "kept";
    // Only the six events of bullet 0 are written; other keys such as Name stay.
    ShootData::WriteBullet(doc, 0, SBullet{true, 3, false, 7, 90});

    const Json::Value& e = doc["Events"];
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(doc["Name"].asString(), "kept");
    EXPECT_EQ(e[2], Parse(R"({"Action":"down","Button":3,"Delay":5,"Type":4})"));
    EXPECT_EQ(e[3], Parse(R"({"Action":"up","Button":7,"Delay":90,"Type":5})"));
    EXPECT_EQ(e[0], Parse(R"({"Action":"down","Button":1,"Delay":10,"Type":1})"));
    EXPECT_EQ(e[1], Parse(R"({"Action":"up","Button":1,"Delay":0,"Type":1})"));
    EXPECT_EQ(e[4], Parse(R"({"Action":"down","Button":0,"Delay":0,"Type":4})"));
    EXPECT_EQ(e[5], Parse(R"({"Action":"up","Button":0,"Delay":0,"Type":5})"));
    // Delay 90 = 0x5A goes little-endian into bytes 0–1. An "up" action leaves type 5 without
    // 0x80, and the button 7 is last.
    EXPECT_EQ(Encoded(e[3]), (Bytes{0x5A, 0x00, 0x05, 0x07}));
    // A "down" action sets 0x80 on the type: 4 becomes 0x84.
    EXPECT_EQ(Encoded(e[2]), (Bytes{0x05, 0x00, 0x84, 0x03}));
    EXPECT_EQ(ShootData::ReadBullet(doc, 0), (SBullet{true, 3, false, 7, 90}));
}

TEST(ShootData, WritingALaterBulletGrowsTheArrayAndLeavesTheOthers)
{
    Json::Value doc = Gun(2);
    const Json::Value first = doc["Events"][2];
    // Bullet 29 is the thirtieth, so its six events end the array at 30 × 6 = 180 entries. The
    // entries in between are padding.
    ShootData::WriteBullet(doc, 29, SBullet{false, 4, true, 2, 100});
    EXPECT_EQ(doc["Events"].size(), ShootData::kEventsPerGun);
    EXPECT_EQ(doc["Events"][2], first);
    EXPECT_EQ(ShootData::ReadBullet(doc, 29), (SBullet{false, 4, true, 2, 100}));
    // Bullets the file does not hold read as nothing.
    EXPECT_EQ(ShootData::ReadBullet(doc, 10), SBullet{});
    EXPECT_EQ(ShootData::ReadBullet(Gun(1), 5), SBullet{});
    EXPECT_EQ(ShootData::ReadBullet(Json::Value(), 0), SBullet{});
}

TEST(ShootData, FourFullGunsMakeAnImageOf2920BytesWithTheirBlocksInOrder)
{
    const std::array<Json::Value, 4> guns{Gun(30), Gun(30), Gun(30), Gun(30)};
    const Bytes image = ShootData::BuildImage(guns);

    // The image is a 24-byte header plus four blocks. Each block is 4 header bytes plus 180 × 4
    // event bytes, which is 724. So 24 + 4 × 724 = 2920.
    ASSERT_EQ(image.size(), 2920u);
    // The header holds the start bytes, the total size 0x0B68 and the gun count 4. Zeros follow up
    // to byte 15, then four block offsets: 24, 0x2EC = 748, 0x5C0 = 1472 and 0x894 = 2196, each
    // 724 apart.
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 24),
              (Bytes{0xAA, 0x55, 0x68, 0x0B, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                     24, 0, 0xEC, 0x02, 0xC0, 0x05, 0x94, 0x08}));
    for (size_t offset : {24u, 748u, 1472u, 2196u}) {
        EXPECT_EQ(Get16(image, offset), 180u) << offset;
        // A block header is the event count (180) followed by a zero word.
        EXPECT_EQ(Get16(image, offset + 2), 0u) << offset;
        // The first event of each gun: the left press.
        EXPECT_EQ(Bytes(image.begin() + offset + 4, image.begin() + offset + 8), (Bytes{10, 0, 0x81, 1})) << offset;
    }
    // Gun 1, bullet 29, its vertical move: 89 ms, down, 30.
    EXPECT_EQ(Bytes(image.begin() + 748 + 4 + 4 * 177, image.begin() + 748 + 4 + 4 * 178), (Bytes{89, 0, 0x05, 30}));
}

TEST(ShootData, EachGunBlockCountsWhatItsFileHolds)
{
    struct Case {
        const char* what;
        Json::Value doc;
        size_t count;
    };
    Json::Value huge = Gun(30);
    // Repeats the 180 events until there are 6000. The block must still be cut to 180.
    for (Json::ArrayIndex i = 180; i < 6000; ++i)
        huge["Events"][i] = huge["Events"][i % 180];
    const Case cases[] = {
        {"missing or unreadable file", Json::Value(), 0},
        {"empty event list", Parse(R"({"Events":[]})"), 0},
        {"events not a list", Parse(R"({"Events":{"a":1}})"), 0},
        {"document not an object", Parse(R"([1,2,3])"), 0},
        {"a bullet and a half", Parse(R"({"Events":[{},{},{},{},{},{},{},{},{}]})"), 9},
        {"a thousand bullets", huge, 180},
    };
    // Gun 1 is always Gun(30) with 180 events, and gun 3 is always Gun(1) with 6. Guns 0 and 2
    // both use the case document.
    for (const Case& c : cases) {
        const Bytes image = ShootData::BuildImage({c.doc, Gun(30), c.doc, Gun(1)});
        // The fixed part is 24 header bytes plus 4 × 4 block headers, which is 40. Each event adds
        // 4. For nine events: 40 + 4 × (18 + 186) = 856.
        const size_t expected = 40 + 4 * (2 * c.count + 180 + 6);
        ASSERT_EQ(image.size(), expected) << c.what;
        EXPECT_EQ(Get16(image, 2), expected) << c.what;
        EXPECT_EQ(Get16(image, 24), c.count) << c.what;
        // Gun 1 follows gun 0's 4-byte header and its events. With nine events that is 24 + 4 + 36
        // = 64.
        const size_t gun1 = 24 + 4 + 4 * c.count;
        EXPECT_EQ(Get16(image, 18), gun1) << c.what;
        EXPECT_EQ(Get16(image, gun1), 180u) << c.what;
        // Gun 2 starts after gun 1's header and its 720 event bytes.
        EXPECT_EQ(Get16(image, 20), gun1 + 4 + 720) << c.what;
        EXPECT_EQ(Get16(image, Get16(image, 22)), 6u) << c.what;
    }
}

TEST(ShootData, FieldsOfImportedEventsAreHeldWithinTheirBytes)
{
    struct Case {
        const char* event;
        Bytes bytes;
    };
    const Case cases[] = {
        {R"({"Action":"down","Button":300,"Delay":70000,"Type":4})", {0xFF, 0xFF, 0x84, 0xFF}},
        {R"({"Action":"DOWN","Button":-3,"Delay":-90,"Type":5})", {0, 0, 0x85, 0}},
        {R"({"Action":"up","Button":1e300,"Delay":2.9,"Type":4})", {2, 0, 0x04, 0xFF}},
        {R"({"Action":"up","Button":18446744073709551615,"Delay":"250ms","Type":"5"})", {0xFA, 0, 0x05, 0xFF}},
        {R"({"Action":"down","Button":"x","Delay":null,"Type":200})", {0, 0, 0xFF, 0}},
        {R"({"Action":["down"],"Button":{},"Delay":true})", {0, 0, 0, 0}},
        {R"("not an event")", {0, 0, 0, 0}},
    };
    // Delays are clamped to 0..65535 and buttons to 0..255. Fractions truncate (2.9 gives 2). A
    // number-leading string reads as its number ("250ms" gives 250). The action matches in any
    // case. Fields of the wrong kind, and a non-object event, encode as zeros.
    for (const Case& c : cases)
        EXPECT_EQ(Encoded(Parse(c.event)), c.bytes) << c.event;

    // The editor shows what the mouse gets.
    Json::Value doc = Parse(R"({"Events":[{},{},{"Action":"Down","Button":999},{"Action":"up","Button":-1,"Delay":1e9}]})");
    // ReadBullet clamps the same way: 999 gives 255, −1 gives 0, 1e9 gives 65535. The editor
    // therefore shows the values the mouse would receive.
    EXPECT_EQ(ShootData::ReadBullet(doc, 0), (SBullet{true, 255, false, 0, 65535}));
    ShootData::WriteBullet(doc, 0, SBullet{false, 256, true, -5, 100000});
    EXPECT_EQ(ShootData::ReadBullet(doc, 0), (SBullet{false, 255, true, 0, 65535}));
    EXPECT_EQ(doc["Events"][2]["Button"].asInt(), 255);
}

TEST(ShootData, ShippedGunsAreThirtyBulletsPullingDownInTheProgramsOwnLayout)
{
    for (int g = 0; g < ShootData::kGunCount; ++g) {
        const std::wstring path = GetDefaultDataPath() + ShootData::FileName(g);
        const std::string bytes = ReadFileBytes(ToUtf8(path));
        const Json::Value doc = CJsonFile::ParseJson(bytes);
        ASSERT_EQ(ShootData::EventCount(doc), 180u) << g;
        // FormatJson must reproduce each shipped file byte for byte, so a rewrite leaves the
        // layout unchanged.
        EXPECT_EQ(CJsonFile::FormatJson(doc), bytes) << g;
        int sideways = 0;
        for (int b = 0; b < ShootData::kBulletCount; ++b) {
            const Json::Value& e = doc["Events"];
            const auto at = static_cast<Json::ArrayIndex>(6 * b);
            // Each bullet begins with a 10 ms left press (button 1, 0x80 set) and then a release.
            // Events 4 and 5 move nothing.
            EXPECT_EQ(Encoded(e[at]), (Bytes{10, 0, 0x81, 1})) << g << " " << b;
            EXPECT_EQ(Encoded(e[at + 1]), (Bytes{0, 0, 0x01, 1})) << g << " " << b;
            EXPECT_EQ(Encoded(e[at + 4])[3], 0) << g << " " << b;
            EXPECT_EQ(Encoded(e[at + 5])[3], 0) << g << " " << b;
            const SBullet bullet = ShootData::ReadBullet(doc, b);
            // Against the climb: down, a few counts a shot, at 500 to 900 shots a minute.
            EXPECT_FALSE(bullet.up) << g << " " << b;
            EXPECT_GE(bullet.y, 2) << g << " " << b;
            EXPECT_LE(bullet.y, 10) << g << " " << b;
            EXPECT_LE(bullet.x, 5) << g << " " << b;
            // The 15 adds the 10 ms press and the 5 ms horizontal delay of the written layout. The
            // shot period then lies between 66 and 120 ms, which is 500 to about 909 shots a
            // minute.
            EXPECT_GE(bullet.delay + 15, 66) << g << " " << b;
            EXPECT_LE(bullet.delay + 15, 120) << g << " " << b;
            sideways += bullet.x;
        }
        EXPECT_GT(sideways, 0) << "gun " << g << " has no sideways drift";
    }
}

TEST(ShootData, CopiesReplaceTheDestinationWholeOrNotAtAll)
{
    CTempHome home;
    const std::string dest = home.Path() + "/ShootData_0.Shoot";
    WriteFileBytes(dest, "kept");
    const std::string big = home.Path() + "/big.shoot";
    // The comma expression creates the file empty and then resizes it to one byte past the limit.
    std::filesystem::resize_file((WriteFileBytes(big, ""), big), ShootData::kMaxFileBytes + 1);

    // A missing file, a directory, an oversized file and an endless device must each fail. The
    // destination must keep its old contents in every case.
    for (const std::string& source : {home.Path() + "/missing.shoot", home.Path(), big, std::string("/dev/zero")})
        EXPECT_FALSE(ShootData::CopyFile(FromUtf8(source), FromUtf8(dest))) << source;
    EXPECT_EQ(ReadFileBytes(dest), "kept");

    const std::string good = home.Path() + "/good.shoot";
    WriteFileBytes(good, "{\"Events\":[]}\r\n");
    EXPECT_TRUE(ShootData::CopyFile(FromUtf8(good), FromUtf8(dest)));
    // A successful copy replaces the file exactly, including its CRLF ending.
    EXPECT_EQ(ReadFileBytes(dest), "{\"Events\":[]}\r\n");
}

namespace {

class ShootDownload : public CSimBusTest {
protected:
    CSimDevice& Connect(ESimRoute route)
    {
        CSimDevice& mouse = Add(ESimKind::Mouse);
        EXPECT_TRUE(route == ESimRoute::Cable ? mouse.PlugCable() : mouse.PlugReceiver());
        EXPECT_TRUE(OpenChannel(m_channel, mouse, route));
        // A no-op sleep removes the channel's waits from the test's run time.
        m_channel.SetSleepFunction([](uint32_t) {});
        return mouse;
    }
    void WriteGuns(const std::array<Json::Value, 4>& guns)
    {
        for (int g = 0; g < 4; ++g)
            ASSERT_EQ(CJsonFile().WriteJsonValue(ShootData::FilePath(m_home.WPath(), g), guns[g]), 0);
    }
    // The command codes the mouse saw, a run of one code counted once.
    static std::vector<uint8_t> Commands(const CSimFirmware& fw)
    {
        std::vector<uint8_t> codes;
        for (const SSimLogEntry& e : fw.Log())
            if (codes.empty() || codes.back() != e.request[3] || e.request[3] == 0xAA)
                codes.push_back(e.request[3]);
        return codes;
    }

    CTempHome m_home;
    CCommandChannel m_channel;
    std::array<uint8_t, CCommandChannel::kDeviceInfoSize> m_info{};
};

}  // namespace

TEST_F(ShootDownload, TheImageReachesTheMouseMemoryBy56ByteReportsOnBothRoutes)
{
    for (ESimRoute route : {ESimRoute::Cable, ESimRoute::Receiver}) {
        SCOPED_TRACE(route == ESimRoute::Cable ? "cable" : "receiver");
        CSimDevice& mouse = Connect(route);
        // The region is filled with 0xEE beyond the image, so an overrun would be visible.
        ASSERT_TRUE(mouse.Firmware().PresetMemory(ESimMemory::Shooting, 0, Bytes(3000, 0xEE)));
        const std::array<Json::Value, 4> guns{Gun(30), Gun(3), Json::Value(), Gun(30)};
        WriteGuns(guns);

        EXPECT_EQ(ShootData::Download(m_channel, m_info.data(), m_home.WPath()), 1);

        const Bytes expected = ShootData::BuildImage(guns);
        // The guns hold 180 + 18 + 0 + 180 = 378 events, so 40 + 1512 = 1552 bytes.
        ASSERT_EQ(expected.size(), 40u + 4 * (180 + 18 + 0 + 180));
        EXPECT_EQ(mouse.Firmware().ReadMemory(ESimMemory::Shooting, 0, expected.size()), expected);
        EXPECT_EQ(mouse.Firmware().ReadMemory(ESimMemory::Shooting, expected.size(), 1), Bytes{0xEE});
        // The information block was read first.
        EXPECT_EQ(m_info[0] | m_info[1] << 8, 0x221C);
        size_t reports = 0;
        for (const SSimLogEntry& e : mouse.Firmware().Log())
            if (e.request[3] == 0x17) {
                // Each 0x17 report carries its length at byte 4 and its offset at bytes 5–6. For
                // 1552 bytes there are 28 reports, and the last carries 1552 − 27 × 56 = 40 bytes.
                EXPECT_EQ(e.request[4], std::min<size_t>(56, expected.size() - 56 * reports));
                EXPECT_EQ(size_t(e.request[5] | e.request[6] << 8), 56 * reports);
                ++reports;
            }
        EXPECT_EQ(reports, (expected.size() + 55) / 56);
        if (route == ESimRoute::Cable)
            EXPECT_EQ(Commands(mouse.Firmware()), (std::vector<uint8_t>{0x03, 0x01, 0x17, 0x02}));
        else
            EXPECT_EQ(Commands(mouse.Firmware()),
                      (std::vector<uint8_t>{0xAA, 0x03, 0xAA, 0x01, 0xAA, 0x17, 0xAA, 0x02}));
        // Dropping the device and closing the channel lets the next route connect from scratch.
        m_devices.clear();
        m_channel.SetOpen(false);
    }
}

TEST_F(ShootDownload, NothingIsWrittenToAMouseItsReceiverCannotReachOrAClosedChannel)
{
    CSimDevice& mouse = Connect(ESimRoute::Receiver);
    WriteGuns({Gun(30), Gun(30), Gun(30), Gun(30)});
    // With the receiver still present but the mouse off, Download returns 0 before any 0x01 or
    // 0x17 is sent.
    mouse.SetPoweredOn(false);
    EXPECT_EQ(ShootData::Download(m_channel, m_info.data(), m_home.WPath()), 0);
    EXPECT_EQ(mouse.Firmware().CommandCount(0x17), 0u);
    EXPECT_EQ(mouse.Firmware().CommandCount(0x01), 0u);

    mouse.SetPoweredOn(true);
    // With the channel closed, nothing at all reaches the firmware.
    m_channel.SetOpen(false);
    mouse.Firmware().ClearLog();
    EXPECT_EQ(ShootData::Download(m_channel, m_info.data(), m_home.WPath()), 0);
    EXPECT_TRUE(mouse.Firmware().Log().empty());
}

TEST_F(ShootDownload, ARefusedReportEndsTheWriteWithItsStatusAndStillClosesTheConfiguration)
{
    CSimDevice& mouse = Connect(ESimRoute::Cable);
    WriteGuns({Gun(30), Gun(30), Gun(30), Gun(30)});
    SSimFault fault;
    fault.kind = ESimFault::Refuse;
    fault.status = 0xFE;
    fault.onlyCommand = 0x17;
    fault.atReport = 3;
    mouse.Firmware().ArmFault(fault);
    // The refused third report's status comes back as kStatusRefusedBusy. The refused report is
    // counted among the three, and the 0x02 command is still sent once.
    EXPECT_EQ(ShootData::Download(m_channel, m_info.data(), m_home.WPath()), CCommandChannel::kStatusRefusedBusy);
    EXPECT_EQ(mouse.Firmware().CommandCount(0x17), 3u);
    EXPECT_EQ(mouse.Firmware().CommandCount(0x02), 1u);
}
