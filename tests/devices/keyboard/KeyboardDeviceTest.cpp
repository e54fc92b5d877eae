// The keyboard device object against a simulated keyboard through the real
// command channel: first connect, the configuration block both ways, the key
// map, notifications and the receiver rules. Files go to a temporary home.
#include "KeyboardDeviceFixture.h"
#include "sim/SimFirmwareFacts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

TEST_F(KeyboardDeviceTest, ConnectReadsTablesMergesTheBlockAndWritesSlotZeroBackWithTheClock)
{
    // Stored state the keyboard does not own must survive the merge.
    m_dev.OnConnected();  // closed channel: creates the profile files only
    EditProfile([](Json::Value& s) {
        s["LightInfo"]["OldLedmode"] = 9;
        s["SystemStages"]["Repeat"] = 31;
        s["SystemStages"]["RepeatDelay"] = 2;
        s["SystemStages"]["PollingRate"] = 3;
    });
    // The keyboard's active slot 2 holds: mode code 6 (static), speed byte 1,
    // W swap, 6-key, Windows lock, debounce 3, frame interval 300.
    ASSERT_TRUE(m_kb->Firmware().PresetMemory(ESimMemory::Parameters, 0, {2}));
    ASSERT_TRUE(m_kb->Firmware().PresetMemory(ESimMemory::Parameters, At(2, 1), {6, 3, 1, 1, 0, 10, 20, 30}));
    ASSERT_TRUE(m_kb->Firmware().PresetMemory(ESimMemory::Parameters, At(2, 19), {1, 1, 1}));
    ASSERT_TRUE(m_kb->Firmware().PresetMemory(ESimMemory::Parameters, At(2, 42), {0x2C, 0x01, 3}));
    ASSERT_TRUE(m_kb->Firmware().PresetMemory(ESimMemory::Parameters, At(2, 30), {0xAB}));
    ASSERT_TRUE(Open());
    m_kb->Firmware().ClearLog();

    m_dev.OnConnected();

    auto& fw = m_kb->Firmware();
    EXPECT_EQ(fw.CommandCount(0x07), 6u);   // 312 key bytes in 56-byte chunks
    EXPECT_EQ(fw.CommandCount(0x1B), 2u);   // 104 LED bytes
    EXPECT_EQ(m_dev.DeviceInfo()[5], 104);
    EXPECT_EQ(m_dev.ActiveSlot(), 2);
    EXPECT_EQ(m_dev.KeyMaps().position[0], 0);     // Esc is the first physical key
    EXPECT_EQ(m_dev.KeyMaps().position[125], 255); // no right Win on this keyboard

    const Json::Value s = Section();
    EXPECT_EQ(s["LightInfo"]["SelectItem"].asInt(), 6);
    EXPECT_EQ(s["LightInfo"]["Light"].asInt(), 3);
    EXPECT_EQ(s["LightInfo"]["Speed"].asInt(), 3);
    EXPECT_EQ(s["LightInfo"]["Red"].asInt(), 10);
    EXPECT_EQ(s["LightInfo"]["OldLedmode"].asInt(), 9);
    EXPECT_EQ(s["SystemStages"]["Repeat"].asInt(), 31);
    EXPECT_EQ(s["SystemStages"]["RepeatDelay"].asInt(), 2);
    EXPECT_EQ(s["SystemStages"]["PollingRate"].asInt(), 3);
    EXPECT_EQ(s["SystemStages"]["WinFlag"].asInt(), 1);
    EXPECT_EQ(s["SystemStages"]["WFlag"].asInt(), 1);
    EXPECT_EQ(s["SystemStages"]["Key6Flag"].asInt(), 1);
    EXPECT_EQ(s["SystemStages"]["KeyShake"].asInt(), 3);
    EXPECT_EQ(s["FrameIntervalTime"].asInt(), 300);

    // Slot 0 now holds the merged block: B[0] = 0, the clock, PollingRate from
    // the profile, and the uninterpreted byte the slot-2 block carried.
    const std::vector<uint8_t> b = Params(0, ConfigBlock::kSize);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 6);
    EXPECT_EQ(b[3], 1);
    EXPECT_EQ(b[21], 1);
    EXPECT_EQ(b[22], 3);
    EXPECT_EQ(b[30], 0xAB);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 35, b.begin() + 41), (std::vector<uint8_t>{7, 5, 9, 0, 3, 3}));
    EXPECT_EQ(b[42], 0x2C);
    EXPECT_EQ(b[43], 0x01);
}

TEST_F(KeyboardDeviceTest, FirstConnectCreatesTheProfileListAndProfileOne)
{
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    const Json::Value list = CJsonFile().ReadJsonValue(GetDeviceDataPath(L"keyboard") + L"ProfileList.ini");
    ASSERT_TRUE(list.isObject());
    EXPECT_EQ(list["profilelist"][0]["profilename"].asString(), "profile1");
    EXPECT_FALSE(m_dev.GetProfileFileName().empty());
    EXPECT_TRUE(Section().isObject());
}

TEST_F(KeyboardDeviceTest, WritesTheLightRecordWithInvertedSpeedAndHostModesAsKeep)
{
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    struct Case {
        uint8_t mode, speed;
        uint8_t b1, b3;
    };
    // Mode index 6 has device code 6 in the shipped list; 29 and 30 are driven by the host.
    for (const Case& c : std::initializer_list<Case>{{6, 0, 6, 4}, {6, 4, 6, 0}, {6, 2, 6, 2}, {29, 1, 0xFE, 3},
                                                     {30, 3, 0xFE, 1}}) {
        ::LightRecord r = m_dev.Profile().GetLightRecord();
        r.SelectItem = c.mode;
        r.Speed = c.speed;
        const auto w = r.ToWords();
        m_dev.SetLightInfo(w[0], w[1], w[2], w[3]);
        m_dev.SaveProfile();
        m_dev.WriteConfigBlock(0, 0, 1, 0, 0);
        const std::vector<uint8_t> b = Params(0, 4);
        EXPECT_EQ(b[1], c.b1) << int(c.mode);
        EXPECT_EQ(b[3], c.b3) << int(c.speed);
    }
}

TEST_F(KeyboardDeviceTest, KeepModeCodeLeavesTheLiveModeAndUnknownCodesAreKept)
{
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    ::LightRecord r = m_dev.Profile().GetLightRecord();
    r.SelectItem = 5;
    const auto w = r.ToWords();
    m_dev.SetLightInfo(w[0], w[1], w[2], w[3]);

    ASSERT_TRUE(m_kb->Firmware().PresetMemory(ESimMemory::Parameters, 0, {0, 0xFE}));
    m_dev.ReadConfigBlock();
    EXPECT_EQ(m_dev.LightRecord().SelectItem, 5);

    // A code the mode list lacks, brightness 9 and speed byte 200: kept as
    // read where they are stored, and the block written back carries the
    // code unchanged rather than an entry past the list's end.
    ASSERT_TRUE(m_kb->Firmware().PresetMemory(ESimMemory::Parameters, 1, {0xC8, 9, 200}));
    m_dev.ReadConfigBlock();
    EXPECT_EQ(m_dev.LightRecord().SelectItem, 0xC8);
    EXPECT_EQ(m_dev.LightRecord().Light, 9);
    EXPECT_EQ(m_dev.LightRecord().Speed, 0);
    m_dev.WriteConfigBlock(0, 0, 1, 0, 0);
    EXPECT_EQ(Params(1, 2), (std::vector<uint8_t>{0xC8, 9}));
}

TEST_F(KeyboardDeviceTest, ReadingTheBlockNeverChangesRepeatOrPollingRateButWritesPollingRate)
{
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    auto w = m_dev.GetSystemSettings();
    w[1] = (w[1] & 0xFFFF) | 2u << 16;  // PollingRate 2
    m_dev.SetSystemSettings(w[0], w[1], w[2], w[3]);
    m_dev.SaveProfile();
    m_dev.WriteConfigBlock(0, 0, 1, 0, 0);
    EXPECT_EQ(Params(22, 1)[0], 2);

    ASSERT_TRUE(m_kb->Firmware().PresetMemory(ESimMemory::Parameters, 22, {0}));
    m_dev.ReadConfigBlock();
    EXPECT_EQ(Section()["SystemStages"]["PollingRate"].asInt(), 2);
    EXPECT_EQ(m_dev.GetSystemSettings()[1] >> 16, 2u);
}

TEST_F(KeyboardDeviceTest, AKeyCountAboveTheTableStopsTheReadBeforeTheKeyTable)
{
    std::vector<uint8_t> info = m_kb->Firmware().ReadMemory(ESimMemory::DeviceInfo);
    info[5] = 171;  // 513 bytes
    ASSERT_TRUE(m_kb->Firmware().PresetMemory(ESimMemory::DeviceInfo, 0, info));
    ASSERT_TRUE(Open());
    m_kb->Firmware().ClearLog();
    EXPECT_EQ(m_dev.ReadKeyTables(), 0);
    EXPECT_EQ(m_kb->Firmware().CommandCount(0x03), 1u);
    EXPECT_EQ(m_kb->Firmware().CommandCount(0x07), 0u);
    EXPECT_EQ(m_kb->Firmware().CommandCount(0x02), 0u);
    for (uint8_t p : m_dev.KeyMaps().position)
        EXPECT_EQ(p, 255);
    // The key map is not written from a table that was never read.
    EXPECT_EQ(m_dev.WriteCurrentKeyMap(), 0);
    EXPECT_EQ(m_kb->Firmware().CommandCount(0x09), 0u);
}

TEST_F(KeyboardDeviceTest, AKeyTableThatWasNotReadIsNeverWrittenBack)
{
    // The keyboard refuses the key-table read: writing the key map now would
    // replace every unassigned key by a blank code.
    ASSERT_TRUE(Open());
    SSimFault refuse;
    refuse.kind = ESimFault::Refuse;
    refuse.onlyCommand = 0x07;
    refuse.reports = 0;
    m_kb->Firmware().ArmFault(refuse);
    m_dev.OnConnected();
    m_kb->Firmware().ClearFault();
    const std::vector<uint8_t> before = m_kb->Firmware().ReadMemory(ESimMemory::KeyTable);
    EXPECT_EQ(m_dev.WriteCurrentKeyMap(), 0);
    EXPECT_EQ(m_kb->Firmware().CommandCount(0x09), 0u);
    EXPECT_EQ(m_kb->Firmware().ReadMemory(ESimMemory::KeyTable), before);
    // A later read that succeeds makes it writable again.
    EXPECT_EQ(m_dev.ReadKeyTables(), 1);
    EXPECT_EQ(m_dev.WriteCurrentKeyMap(), 1);
    EXPECT_EQ(m_kb->Firmware().ReadMemory(ESimMemory::KeyTable), before);
}

TEST_F(KeyboardDeviceTest, KeyMapWritesExactlyTheKeyBytesWithMacrosRenumberedAndLostMacrosDefaulted)
{
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    // Seven macros exist (numbers 0..6).
    Json::Value macros;
    for (int i = 0; i < 7; ++i)
        macros["MacroInfo"][i]["MacroName"] = std::to_string(i + 100);
    CJsonFile().WriteJsonValue(GetUserDataPath() + L"macro.config", macros);

    std::vector<KeyRecord> keys = m_dev.KeyList();
    auto assign = [&keys](int id, uint8_t type, uint8_t a, uint8_t b) {
        keys[static_cast<size_t>(id)].Type = type;
        keys[static_cast<size_t>(id)].Value1 = a;
        keys[static_cast<size_t>(id)].Value2 = b;
    };
    assign(1, 0x70, 5, 1);     // F1: macro 5
    assign(2, 0x71, 2, 3);     // F2: macro 2, repeated
    assign(3, 0x70, 5, 0);     // F3: macro 5 again
    assign(4, 0x70, 7, 0);     // F4: macro 7 does not exist
    assign(125, 0x70, 1, 0);   // right Win: not on this keyboard
    m_dev.SetKeyList(keys);
    EXPECT_EQ(m_dev.UsedMacros(), (std::vector<int>{5, 2}));

    m_kb->Firmware().ClearLog();
    EXPECT_EQ(m_dev.WriteCurrentKeyMap(), 1);
    size_t written = 0;
    for (const SSimLogEntry& e : m_kb->Firmware().Log())
        if (e.request[3] == 0x09)
            written += e.request[4];
    EXPECT_EQ(written, 312u);

    const std::vector<uint8_t> table = m_kb->Firmware().ReadMemory(ESimMemory::KeyTable);
    ASSERT_EQ(table.size(), 312u);
    auto code = [&](int id) {
        const size_t p = m_dev.KeyMaps().position[static_cast<size_t>(id)];
        return std::vector<uint8_t>(table.begin() + 3 * p, table.begin() + 3 * p + 3);
    };
    EXPECT_EQ(code(1), (std::vector<uint8_t>{0x70, 0, 1}));
    EXPECT_EQ(code(2), (std::vector<uint8_t>{0x71, 1, 3}));
    EXPECT_EQ(code(3), (std::vector<uint8_t>{0x70, 0, 0}));
    EXPECT_EQ(code(4), (std::vector<uint8_t>{0x20, 0, 0x3D}));  // F4's own code
    EXPECT_EQ(code(0), (std::vector<uint8_t>{0x20, 0, 0x29}));
    // The profile keeps what the user chose.
    EXPECT_EQ(m_dev.Profile().GetSection()["KeyList"][4]["Assignment"].asInt(), 0x700700);
}

TEST_F(KeyboardDeviceTest, RepairMacroKeysGivesKeysOfDeletedMacrosTheirDefault)
{
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    std::vector<KeyRecord> keys = m_dev.KeyList();
    keys[5].Type = 0x70;
    keys[5].Value1 = 0;  // no macro.config: no macro exists
    m_dev.SetKeyList(keys);
    m_dev.RepairMacroKeys();
    EXPECT_EQ(m_dev.KeyList()[5].Assignment(), 0x20003E);
    EXPECT_EQ(m_dev.Profile().GetSection()["KeyList"][5]["Assignment"].asInt(), 0x20003E);
}

TEST_F(KeyboardDeviceTest, BehindItsReceiverTheLinkIsAskedAndTheStatusSaysSo)
{
    ASSERT_TRUE(m_kb->MoveToReceiver());
    ASSERT_TRUE(Open(ESimRoute::Receiver));
    EXPECT_EQ(m_dev.ModelCode(), 1u);
    EXPECT_EQ(m_dev.IsLinkUp(), 1);
    m_kb->SetPoweredOn(false);
    EXPECT_EQ(m_dev.IsLinkUp(), 0);
    m_kb->SetPoweredOn(true);

    m_kb->Firmware().ClearLog();
    m_dev.PollStatus();
    EXPECT_EQ(m_kb->Firmware().CommandCount(0xAA), 1u);
    EXPECT_EQ(m_kb->Firmware().CommandCount(0x1A), 1u);
}

TEST_F(KeyboardDeviceTest, OnItsCableTheLinkIsNeverUpAndNoLinkQueryIsSent)
{
    ASSERT_TRUE(Open());
    m_kb->Firmware().ClearLog();
    EXPECT_EQ(m_dev.IsLinkUp(), 0);
    m_dev.PollStatus();
    EXPECT_EQ(m_kb->Firmware().CommandCount(0xAA), 0u);
    EXPECT_EQ(m_kb->Firmware().CommandCount(0x1A), 1u);
}

TEST_F(KeyboardDeviceTest, AStatusPollDoesNothingWhileTheWindowIsInTheTray)
{
    ASSERT_TRUE(Open());
    m_dev.SetPowerControl(nullptr, 1);  // the flag is kept only with a power display
    m_dev.SetPollPaused(true);
    m_kb->Firmware().ClearLog();
    m_dev.PollStatus();
    EXPECT_EQ(m_kb->Firmware().CommandCount(0x1A), 0u);

    m_dev.SetPollPaused(false);
    m_dev.PollStatus();
    EXPECT_EQ(m_kb->Firmware().CommandCount(0x1A), 1u);
}

TEST_F(KeyboardDeviceTest, AClosedChannelSendsNothingButTheProfileStillChanges)
{
    m_dev.OnConnected();
    auto w = m_dev.GetSystemSettings();
    w[2] |= 1u << 16;
    m_dev.SetSystemSettings(w[0], w[1], w[2], w[3]);
    m_dev.SaveProfile();
    EXPECT_EQ(m_dev.WriteConfigBlock(0, 0, 1, 0, 0), 1);
    EXPECT_EQ(m_kb->Firmware().CommandCount(0x06), 0u);
    EXPECT_EQ(Section()["SystemStages"]["WinFlag"].asInt(), 1);
}

}  // namespace
