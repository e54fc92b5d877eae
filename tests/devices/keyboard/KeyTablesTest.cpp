// The keyboard's key tables, key map building and configuration block codec,
// without a device.
#include "devices/keyboard/ConfigBlock.h"
#include "devices/keyboard/KeyMap.h"
#include "devices/keyboard/KeyTables.h"
#include "profiles/JsonFile.h"
#include "sim/SimFirmwareFacts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

using namespace KeyboardKeys;

namespace {

// Each case pins one default key id to its code; a code packs as type << 16 | a << 8 | b, so
// {0x20, 0, 0x29} is 0x200029.
TEST(KeyboardKeyTables, DefaultTableRowsAndTheShippedProfileAgree)
{
    struct Case {
        int id;
        SKeyCode code;
    };
    for (const Case& c : std::initializer_list<Case>{{0, {0x20, 0, 0x29}},    {7, {0x20, 0, 0x40}},
                                                     {16, {0xA0, 0x1B, 0}},   {17, {0xA0, 0x24, 0}},
                                                     {19, {0x20, 0, 0}},      {62, {0x20, 0, 0x32}},
                                                     {84, {0x20, 0x02, 0}},   {103, {0x20, 0, 0x85}},
                                                     {110, {0xA0, 0x01, 0}},  {119, {0x20, 0, 0x57}},
                                                     {120, {0xD0, 0xA2, 1}},  {124, {0xD0, 0xA2, 5}},
                                                     {125, {0x20, 0x80, 0}},  {169, {0x20, 0, 0}}})
        EXPECT_EQ(DefaultKeyTable[static_cast<size_t>(c.id)], c.code) << c.id;

    // The default profile's KeyList is the same table.
    const Json::Value doc = CJsonFile().ReadJsonValue(L"DefaultData/keyboard.Json");
    const Json::Value& keys = doc["Device"][0]["KeyList"];
    ASSERT_EQ(keys.size(), 170u);
    for (Json::ArrayIndex i = 0; i < keys.size(); ++i)
        EXPECT_EQ(keys[i]["DefaultAssignment"].asInt(), DefaultKeyTable[i].Packed()) << i;
}

// Codes of the keyboard vocabulary must be unique after packing and each row must have a name;
// media and system rows must carry their table's type.
TEST(KeyboardKeyTables, VocabularyRowsAreDistinctAndNamed)
{
    std::set<int32_t> codes;
    for (const SFunctionRow& r : KeyboardKeyTable) {
        EXPECT_TRUE(codes.insert(r.code.Packed()).second) << r.name;
        EXPECT_NE(std::string(r.name), "");
    }
    for (const SFunctionRow& r : MediaTable)
        EXPECT_EQ(r.code.type, kTypeMedia) << r.name;
    for (const SFunctionRow& r : SystemTable)
        EXPECT_EQ(r.code.type, kTypeSystem) << r.name;
    EXPECT_EQ(MediaTable[0].code, (SKeyCode{0x30, 0x83, 0x01}));
    EXPECT_EQ(std::string(MediaTable[10].name), "wed_stop");
    EXPECT_EQ(CombinationTable[9].code, (SKeyCode{0x20, 0x10, 0x2D}));
    // Every default code names a row, except the empty positions and the
    // function key of key id 17, which the vocabulary has no row for.
    for (int id = 0; id < kKeyIdCount; ++id) {
        const SKeyCode& d = DefaultKeyTable[static_cast<size_t>(id)];
        if (d == SKeyCode{0x20, 0, 0} || id == 17)
            continue;
        EXPECT_TRUE(FunctionNameKey(d).has_value()) << id;
    }
}

// Looks up names from packed codes: 0x200040 and 0x000040 both name F7, and a nullptr case must
// find no row at all.
TEST(KeyboardKeyTables, NamesOfCodes)
{
    struct Case {
        int32_t packed;
        const char* name;  // nullptr: no row
    };
    for (const Case& c : std::initializer_list<Case>{
             {0x200040, "keyboard_key_F7"},        {0x000040, "keyboard_key_F7"},
             {0x200200, "keyboard_key_L-Shift"},   {0x201012, "combo_key_Ctrl+O"},
             {0x100400, "mouse_key_middle"},       {0x120FFD, "mouse_key_up_Swing"},
             {0x120F03, "mouse_key_down_Swing"},   {0x110F83, "mouse_key_left_Swing"},
             {0x110F03, "mouse_key_right_Swing"},  {0x140A05, "mouse_key_fire_key"},
             {0x130300, "mouse_key_dpi_cycle"},    {0x302602, "wed_stop"},
             {0x400400, "keyboard_key_Wake"},      {0xA01B00, "keyboard_key_GM"},
             {0xD0A203, "keyboard_key_M3"},        {0x200000, nullptr},
             {0x700100, nullptr},                  {0x550000, nullptr}}) {
        const auto name = FunctionNameKey(SKeyCode::FromPacked(c.packed));
        if (c.name)
            EXPECT_EQ(std::string(name.value_or("")), c.name) << std::hex << c.packed;
        else
            EXPECT_FALSE(name.has_value()) << std::hex << c.packed;
    }
}

// The simulated keyboard's tables, as the device reads them.
struct SSimTables {
    uint8_t identity[KeyMap::kTableSize] = {};
    uint8_t leds[KeyMap::kTableSize] = {};
    int count = 0;
    SSimTables()
    {
        for (const SSimKeyboardKey& k : SimKeyboardKeys()) {
            identity[3 * count] = k.type;
            identity[3 * count + 1] = k.a;
            identity[3 * count + 2] = k.b;
            leds[count] = k.led;
            ++count;
        }
    }
};

// position maps a key id to its index in the simulated key list, with 255 for a key id the
// keyboard lacks; the test checks all 104 keys map back to their own id and LED.
TEST(KeyboardKeyMap, MapsEveryKeyOfTheKeyboardAndOnlyThose)
{
    SSimTables t;
    ASSERT_EQ(t.count, 104);
    const SKeyMaps maps = KeyMap::Build(t.identity, t.leds, t.count);
    int mapped = 0;
    for (const SSimKeyboardKey& k : SimKeyboardKeys()) {
        const uint8_t p = maps.position[k.keyId];
        ASSERT_NE(p, 255) << int(k.keyId);
        EXPECT_EQ(SimKeyboardKeys()[p].keyId, k.keyId);
        EXPECT_EQ(maps.led[k.keyId], k.led);
        ++mapped;
    }
    for (int id : {16, 62, 79, 120, 125, 150})
        EXPECT_EQ(maps.position[static_cast<size_t>(id)], 255) << id;
    // Every empty position maps to the keyboard's first empty key: none here.
    EXPECT_EQ(maps.position[19], 255);
    EXPECT_EQ(mapped, 104);
}

// Macro codes carry the macro number in byte a. Macros are renumbered by first use: 5 is met first
// (Q) and becomes 0, 2 becomes 1; the second byte b stays as it was.
TEST(KeyboardKeyMap, ImageRenumbersMacrosInFirstUseOrder)
{
    SSimTables t;
    const SKeyMaps maps = KeyMap::Build(t.identity, t.leds, t.count);
    std::vector<KeyRecord> keys = KeyMap::DefaultKeyList();
    auto set = [&keys](int id, int32_t packed) {
        const SKeyCode c = SKeyCode::FromPacked(packed);
        keys[static_cast<size_t>(id)].Type = c.type;
        keys[static_cast<size_t>(id)].Value1 = c.a;
        keys[static_cast<size_t>(id)].Value2 = c.b;
    };
    set(43, 0x700502);  // Q: macro 5
    set(44, 0x710204);  // W: macro 2
    set(45, 0x700500);  // E: macro 5
    set(46, 0x700700);  // R: macro 7 of 7 (0..6): gone
    set(47, 0x12FFFD);  // T: wheel -3
    // Macro 7 is left out because only 0 to 6 exist with a count of 7, so its key falls back to
    // 0x200015 in the image.
    EXPECT_EQ(KeyMap::UsedMacros(keys, maps, 7), (std::vector<int>{5, 2}));

    const std::vector<uint8_t> image = KeyMap::BuildImage(t.identity, t.count, keys, maps, 7);
    // 104 keys at three bytes each give 312 bytes.
    ASSERT_EQ(image.size(), 312u);
    auto at = [&](int id) {
        const size_t p = maps.position[static_cast<size_t>(id)];
        return SKeyCode{image[3 * p], image[3 * p + 1], image[3 * p + 2]}.Packed();
    };
    EXPECT_EQ(at(43), 0x700002);
    EXPECT_EQ(at(44), 0x710104);
    EXPECT_EQ(at(45), 0x700000);
    EXPECT_EQ(at(46), 0x200015);
    EXPECT_EQ(at(47), 0x12FFFD);
    EXPECT_EQ(at(0), 0x200029);

    // A key count that the table cannot hold gives no image past 512 bytes.
    EXPECT_LE(KeyMap::BuildImage(t.identity, 1000, keys, maps, 7).size(), KeyMap::kTableSize);
}

TEST(KeyboardKeyMap, KeyRecordWordsRoundTrip)
{
    const KeyRecord r{300, 0x70, 4, 2, 300, 0x20, 0, 0x3A};
    const auto w = KeyMap::ToWords(r);
    // The first word packs 300 in the low 16 bits, 0x70 in bits 16 to 23 and 4 in bits 24 to 31;
    // FromWords rebuilds the same record from three words.
    EXPECT_EQ(w[0], 0x70u << 16 | 300u | 4u << 24);
    EXPECT_EQ(KeyMap::FromWords(w[0], w[1], w[2]), r);
}

// Each of the six clock values is written to bytes 35 to 40 as two decimal digits in one byte: 59
// becomes 0x59 and 6 becomes 0x06.
TEST(KeyboardBlock, ClockIsStampedInBcd)
{
    const ConfigBlock::Block mirror{};
    const ConfigBlock::Block b = ConfigBlock::Encode(mirror, {}, {}, 0, {}, 0, {7, 5, 9, 0, 3, 3});
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 35, b.begin() + 41), (std::vector<uint8_t>{0x07, 0x05, 0x09, 0x00, 0x03, 0x03}));
    const ConfigBlock::Block late = ConfigBlock::Encode(mirror, {}, {}, 0, {}, 0, {59, 48, 23, 6, 31, 12});
    EXPECT_EQ(std::vector<uint8_t>(late.begin() + 35, late.begin() + 41),
              (std::vector<uint8_t>{0x59, 0x48, 0x23, 0x06, 0x31, 0x12}));
}

TEST(KeyboardBlock, EncodeKeepsUninterpretedBytesAndPlacesEveryField)
{
    // Filling the mirror with 0xA0 + i makes any byte that Encode leaves alone recognisable by its
    // position.
    ConfigBlock::Block mirror;
    for (size_t i = 0; i < mirror.size(); ++i)
        mirror[i] = static_cast<uint8_t>(0xA0 + i);
    LightRecord l;
    l.SelectItem = 2;
    l.Light = 3;
    l.Speed = 1;
    l.Fx = 1;
    l.MultiColor = 1;
    l.Red = 10;
    l.Green = 20;
    l.Blue = 30;
    l.ZZCCLedMode = 4;
    l.CustomGroup = 5;
    l.LEDOFF = 1;
    const std::vector<int> modes{0, 1, 0x42};
    const std::array<uint32_t, 4> sys{20 | 1u << 16, 1 | 3u << 16, 1 | 1u << 16, 4};
    // SelectItem 2 is stored as the mode code modes[2] = 0x42 in byte 1, Speed 1 as 3 in byte 3,
    // and the frame interval 0x1234 low byte first in bytes 42 and 43.
    const ConfigBlock::Block b = ConfigBlock::Encode(mirror, l, sys, 0x1234, modes, 0, {});
    const std::set<size_t> written{0, 1, 2, 3, 4, 5, 6, 7, 8, 16, 18, 19, 20, 21, 22, 25, 35, 36, 37, 38, 39, 40, 42, 43, 44, 45};
    for (size_t i = 0; i < b.size(); ++i) {
        if (!written.count(i)) {
            EXPECT_EQ(b[i], mirror[i]) << i;
        }
    }
    const std::vector<uint8_t> head(b.begin(), b.begin() + 9);
    EXPECT_EQ(head, (std::vector<uint8_t>{0, 0x42, 3, 3, 1, 1, 10, 20, 30}));
    EXPECT_EQ(b[16], 0);
    EXPECT_EQ(b[18], 4);
    EXPECT_EQ(b[19], 1);
    EXPECT_EQ(b[20], 1);
    EXPECT_EQ(b[21], 1);
    EXPECT_EQ(b[22], 3);
    EXPECT_EQ(b[25], 5);
    EXPECT_EQ(b[42], 0x34);
    EXPECT_EQ(b[43], 0x12);
    EXPECT_EQ(b[44], 4);
    EXPECT_EQ(b[45], 1);

    // And back: the mode code is found in the list, speed turned round.
    const ConfigBlock::SDecoded d = ConfigBlock::Decode(b, modes);
    EXPECT_EQ(d.light.SelectItem, 2);
    EXPECT_EQ(d.light.Speed, 1);
    EXPECT_EQ(d.frameInterval, 0x1234);
    EXPECT_EQ(d.winLock, 1);
    EXPECT_EQ(d.keyShake, 4);
}

}  // namespace
