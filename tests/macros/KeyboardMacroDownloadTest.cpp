// The macro download of a keyboard device object against a simulated
// keyboard: the used macros' image, then the key map that plays them.
#include "KeyboardDeviceFixture.h"

#include "macros/MacroDocuments.h"
#include "macros/MacroEvent.h"
#include "macros/MacroImage.h"

namespace {

using Bytes = std::vector<uint8_t>;

// MakeMacros creates one macro per entry of counts; there are seven only when seven counts are
// given. Events alternate press and release of key 0x04 + n, each with a delay of 300, so every
// macro can be told apart in the image by its key.
class KeyboardMacroDownload : public KeyboardDeviceTest {
protected:
    // Seven macros; macro n has counts[n] key events.
    void MakeMacros(const std::vector<size_t>& counts)
    {
        m_docs.SetFolder(GetUserDataPath());
        for (size_t n = 0; n < counts.size(); ++n) {
            ASSERT_FALSE(m_docs.Add().empty());
            std::vector<Json::Value> events;
            for (size_t i = 0; i < counts[n]; ++i)
                events.push_back(MacroEvent::Make(i % 2 == 0, 0x04 + int(n), MacroEvent::kTypeKey, 300));
            ASSERT_TRUE(m_docs.SaveEvents(int(n), events));
        }
    }
    void AssignMacroKeys()
    {
        std::vector<KeyRecord> keys = m_dev.KeyList();
        keys[1].Type = 0x70, keys[1].Value1 = 5, keys[1].Value2 = 0;  // F1: macro 5
        keys[2].Type = 0x71, keys[2].Value1 = 2, keys[2].Value2 = 3;  // F2: macro 2, three times
        m_dev.SetKeyList(keys);
    }
    // Keeps only commands 0x15 and 0x09, read from request byte 3, and folds each run of one
    // command into a single entry; {0x15, 0x09} therefore means every 0x15 came before every 0x09.
    std::vector<uint8_t> CommandOrder()
    {
        std::vector<uint8_t> order;
        for (const SSimLogEntry& e : m_kb->Firmware().Log())
            if ((e.request[3] == 0x15 || e.request[3] == 0x09) && (order.empty() || order.back() != e.request[3]))
                order.push_back(e.request[3]);
        return order;
    }

    CMacroDocuments m_docs;
};

TEST_F(KeyboardMacroDownload, UsedMacrosGoFirstAndKeysPlayThemByPosition)
{
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    MakeMacros({1, 1, 5, 1, 1, 3, 1});
    AssignMacroKeys();
    // Used macros follow the key list: F1's macro 5 comes first, then F2's macro 2.
    EXPECT_EQ(m_dev.GetUsedMacros(), (std::vector<std::wstring>{L"5", L"2"}));
    m_kb->Firmware().ClearLog();

    m_dev.WriteMacrosAndKeyMap();

    const Bytes image = m_kb->Firmware().ReadMemory(ESimMemory::Macros, 0, 60);
    // 60 bytes = 16 header + 2 × (2-byte offset + 4-byte count) + 4 × (3 + 5) event bytes. The
    // header holds AA 55, then 60 low byte first, then the count 2; the offsets 20 and 36 follow
    // at byte 16.
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 20),
              (Bytes{0xAA, 0x55, 60, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 36, 0}));
    // Macro 5 at offset 20 holds count 3, then its first event with delay 300 as 0x2C, 0x01 and
    // key 0x04 + 5 = 0x09; its 3 × 4 event bytes end at 36, where macro 2, with key 0x06, begins.
    EXPECT_EQ(Bytes(image.begin() + 20, image.begin() + 28), (Bytes{3, 0, 0, 0, 0x2C, 0x01, 0x8A, 0x09}));
    EXPECT_EQ(Bytes(image.begin() + 36, image.begin() + 44), (Bytes{5, 0, 0, 0, 0x2C, 0x01, 0x8A, 0x06}));
    EXPECT_EQ(CommandOrder(), (std::vector<uint8_t>{0x15, 0x09}));

    const Bytes table = m_kb->Firmware().ReadMemory(ESimMemory::KeyTable);
    // Each key has three bytes in the table, found through its position in the key map.
    auto code = [&](int id) {
        const size_t p = m_dev.KeyMaps().position[static_cast<size_t>(id)];
        return Bytes(table.begin() + 3 * p, table.begin() + 3 * p + 3);
    };
    // Macro numbers become positions in the image: macro 5 is played as 0, and macro 2 as 1, still
    // three times.
    EXPECT_EQ(code(1), (Bytes{0x70, 0, 0}));
    EXPECT_EQ(code(2), (Bytes{0x71, 1, 3}));
}

TEST_F(KeyboardMacroDownload, AnImageOverTheMacroMemoryIsNotWritten)
{
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    // 16 + 2 * 6 + 4 * (30 + 38) = 300 bytes against 2 units of 128.
    MakeMacros({1, 1, 38, 1, 1, 30, 1});
    AssignMacroKeys();
    // A capacity of 2 units of 128 is 256 bytes, less than the 300 the macros need, so neither
    // command is sent.
    ASSERT_TRUE(m_kb->Firmware().PresetMemory(ESimMemory::DeviceInfo, MacroImage::kInfoCapacityByte, {2}));
    m_kb->Firmware().ClearLog();
    EXPECT_EQ(m_dev.WriteMacros(m_dev.GetUsedMacros()), 12);
    EXPECT_EQ(m_kb->Firmware().CommandCount(0x15), 0u);
    EXPECT_EQ(m_kb->Firmware().CommandCount(0x09), 0u);
}

TEST_F(KeyboardMacroDownload, NoMacroKeysWriteNoImage)
{
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    // A macro that no key plays is not used, so no image is written.
    MakeMacros({3});
    m_kb->Firmware().ClearLog();
    EXPECT_EQ(m_dev.WriteMacros(m_dev.GetUsedMacros()), 0);
    EXPECT_EQ(m_kb->Firmware().CommandCount(0x15), 0u);
}

}  // namespace
