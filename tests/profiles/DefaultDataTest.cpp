// The shipped default documents, read through the profile data classes the
// way a device reads them when it binds a new profile.
#include "profiles/Av7420Profiledata.h"
#include "profiles/DataFolders.h"
#include "profiles/KeyboardProfiledata.h"
#include "profiles/MouseProfiledata.h"

#include "TestSupport.h"
#include "platform/StringConv.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// Binds a fresh profile of the type, so its section comes from the default.
template <class T> void BindNew(T& data, const CTempHome& home, const wchar_t* type)
{
    // The dated file under the temporary home is never written, so LoadSection can return an
    // object only by reading the shipped default.
    data.SetDefaultProfilePath(GetDefaultProfilePath(type));
    data.SetProfilePath(home.WPath() + L"2024_01_01_00_00_00_000.Json");
    ASSERT_TRUE(data.LoadSection(data.GetProfilePath()).isObject()) << ToUtf8(type);
}

Json::Value ShippedDocument(const wchar_t* name)
{
    // Reads a shipped file straight from the default data folder, without binding a profile.
    return CJsonFile().ReadJsonValue(GetDefaultDataPath() + name);
}

} // namespace

TEST(DefaultData, EverySettingsSectionCarriesTheKeysOfItsDeviceType)
{
    struct Case { const wchar_t* type; std::set<std::string> keys; };
    const Case cases[] = {
        {L"keyboard", {"LightInfo", "LightList", "AudioLightInfo", "KeyList", "SystemStages",
                       "FrameIntervalTime", "CustomLightMode"}},
        {L"mouse", {"LightInfo", "LightList", "KeyList", "DPIStages", "SystemStages", "ReportStages", "CorrectInfo"}},
        {L"MousePad", {"LightInfo", "LightList"}},
        {L"HD", {"LightInfo", "LightList", "SystemSetStages", "EQHzValueInfo", "CustomEQNameInfo",
                 "CustomEQHzValueInfo"}},
    };
    for (const Case& c : cases) {
        // Each shipped document needs a name, an identifier and, in Device[0], exactly the listed
        // keys, with none missing and none extra.
        const Json::Value doc = CJsonFile().ReadJsonValue(GetDefaultProfilePath(c.type));
        ASSERT_TRUE(doc.isObject()) << ToUtf8(c.type);
        EXPECT_TRUE(doc["profilename"].isString());
        EXPECT_TRUE(doc["profileUUID"].isString());
        ASSERT_TRUE(doc["Device"][0].isObject());
        const std::vector<std::string> names = doc["Device"][0].getMemberNames();
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), c.keys) << ToUtf8(c.type);
    }
}

TEST(DefaultData, KeyboardKeyListIsTheDefaultKeyTable)
{
    CTempHome home;
    CKeyboardProfiledata data;
    BindNew(data, home, L"keyboard");
    const std::vector<KeyRecord> keys = data.LoadKeyList();
    ASSERT_EQ(keys.size(), 170u);

    struct Case { int key; int32_t code; };
    // Spot checks against fixed codes in the shipped table; the values are only compared, not
    // interpreted.
    for (const Case& c : {Case {0, 0x200029}, {1, 0x20003A}, {7, 0x200040}, {12, 0x200045}, {13, 0x200046},
                          {16, 0xA01B00}, {17, 0xA02400}, {18, 0xA04900}, {19, 0x200000}, {21, 0x200035},
                          {22, 0x20001E}, {31, 0x200027}, {43, 0x200014}, {52, 0x200013}, {55, 0x200031},
                          {62, 0x200032}, {63, 0x200039}, {64, 0x200004}, {75, 0x200028}, {79, 0x20008A},
                          {83, 0x200088}, {84, 0x200200}, {91, 0x200010}, {95, 0x202000}, {100, 0x200087},
                          {104, 0x200000}, {105, 0x200100}, {106, 0x200800}, {107, 0x200400}, {108, 0x20002C},
                          {109, 0x204000}, {110, 0xA00100}, {111, 0x200065}, {112, 0x201000}, {115, 0x20004F},
                          {118, 0x200058}, {119, 0x200057}, {120, 0xD0A201}, {124, 0xD0A205}, {125, 0x208000},
                          {126, 0x200000}, {169, 0x200000}})
        EXPECT_EQ(keys[c.key].DefaultAssignment(), c.code) << "key " << c.key;

    std::set<int32_t> seen;
    for (const KeyRecord& k : keys) {
        // A new profile starts with each key assigned its default.
        EXPECT_EQ(k.Assignment(), k.DefaultAssignment()) << k.Key;
        // Keys are matched to the keyboard's keys by factory code, so every
        // real key needs a code of its own.
        if (k.DefaultAssignment() != 0x200000) {
            // 0x200000 marks an empty key and may repeat; every other code must appear once, since
            // set insert returns false on a repeat.
            EXPECT_TRUE(seen.insert(k.DefaultAssignment()).second) << "duplicate code at key " << k.Key;
        }
    }
    // 170 records minus 47 empty ones (three single keys plus the 44 keys from 126 to 169) leaves
    // 123 distinct codes.
    EXPECT_EQ(seen.size(), 170u - 47u);  // 19, 20, 104 and 126..169 are empty
}

TEST(DefaultData, KeyboardLightingAndSystemDefaultsAreInRange)
{
    CTempHome home;
    CKeyboardProfiledata data;
    BindNew(data, home, L"keyboard");
    const LightRecord light = data.LoadLightInfo();
    EXPECT_LE(light.Light, 4);
    EXPECT_LE(light.Speed, 4);
    EXPECT_LE(light.SelectItem, 30);
    // The light list has one entry per key, matching the 170 key records.
    EXPECT_EQ(data.LoadLightList().size(), 170u);
    const AudioLightRecord audio = data.LoadAudioLightInfo();
    EXPECT_LE(audio.AudioMode, 6);

    // Words 0 and 1 keep a value in the high 16 bits, read with >> 16; word 1 also keeps a flag in
    // the low 16 bits.
    const auto words = data.LoadSystemStages();
    EXPECT_LE(words[0] >> 16, 3u);           // RepeatDelay 0..3
    EXPECT_LE(words[1] >> 16, 3u);           // PollingRate 0..3
    EXPECT_LE(words[1] & 0xFFFF, 1u);        // Key6Flag
    EXPECT_LE(words[3], 4u);                 // KeyShake 0..4
    EXPECT_GE(data.LoadFrameInterval(), 60);

    // A shipped keyboard profile starts on custom group 0 and carries at least one group.
    const int group = data.LoadCustomGroup();
    EXPECT_EQ(group, 0);
    const size_t groups = data.GetSection()["CustomLightMode"]["LightColorInfo"].size();
    EXPECT_GE(groups, 1u);
    // Loading a group must leave the section unchanged; a change would mean the load filled in
    // entries that the shipped group lacks.
    for (int g = 0; g < static_cast<int>(groups); ++g) {
        const Json::Value before = data.GetSection();
        // Each group is read for all 170 keys, and every colour ships fully opaque with Alpha 255.
        const std::vector<CustomColour> colours = data.LoadCustomColors(g, 170);
        EXPECT_EQ(data.GetSection(), before) << "group " << g << " is incomplete";
        for (const CustomColour& c : colours)
            EXPECT_EQ(c.Alpha, 255);
    }
}

TEST(DefaultData, MouseButtonsStagesAndPointerWords)
{
    CTempHome home;
    CMouseProfiledata data;
    BindNew(data, home, L"mouse");
    const std::vector<KeyRecord> keys = data.LoadKeyList();
    ASSERT_EQ(keys.size(), 11u);
    // The expected codes per button are compared as numbers; a new profile also carries them as
    // its current assignments.
    const int32_t factory[11] = {0x100100, 0x100200, 0x100400, 0x101000, 0x100800,
                                 0x130100, 0x130200, 0x130300, 0xA01B00, 0x169001, 0x147802};
    for (size_t b = 0; b < 11; ++b) {
        EXPECT_EQ(keys[b].DefaultAssignment(), factory[b]) << "button " << b;
        EXPECT_EQ(keys[b].Assignment(), factory[b]) << "button " << b;
    }

    const std::vector<DpiStage> stages = data.LoadDpiStages();
    ASSERT_EQ(stages.size(), 5u);
    // From the second stage on, each stage is active and strictly above the previous one, with
    // equal X and Y.
    for (size_t i = 1; i < stages.size(); ++i) {
        EXPECT_EQ(stages[i].StageActive, 1);
        EXPECT_GT(stages[i].StageDPIX, stages[i - 1].StageDPIX);
        EXPECT_EQ(stages[i].StageDPIX, stages[i].StageDPIY);
    }
    // The active stage is an index into the five stages.
    EXPECT_LT(data.GetActiveDpiStage(), 5);
    const auto words = data.LoadSystemStages();
    // Unlike the keyboard's, the mouse's polling index sits in the high half of word 2.
    EXPECT_LE(words[2] >> 16, 4u);  // polling index 0..4
    EXPECT_LE(data.LoadLightInfo().SelectItem, 9);
    EXPECT_EQ(data.LoadLightList().size(), 15u);
    // Line correction ships switched off.
    for (const CorrectRecord& c : data.LoadCorrectInfo())
        EXPECT_EQ(c.CorrectSelect, 0);
}

TEST(DefaultData, MousepadAndHeadsetLighting)
{
    CTempHome home;
    CBasicProfiledata pad;
    BindNew(pad, home, L"MousePad");
    EXPECT_EQ(pad.LoadLightList().size(), 15u);
    EXPECT_LE(pad.LoadLightInfo().SelectItem, 8);

    // BindNew always uses the same file name, so a second home gives the headset a profile path of
    // its own.
    CTempHome home2;
    CAv7420Profiledata hd;
    BindNew(hd, home2, L"HD");
    EXPECT_EQ(hd.LoadLightList().size(), 13u);
    EXPECT_LE(hd.LoadLightInfo().SelectItem, 8);
}

TEST(DefaultData, HeadsetCarriesTheTwelveEqualiserPresets)
{
    CTempHome home;
    CAv7420Profiledata data;
    BindNew(data, home, L"HD");
    // Twelve presets of ten band values each; LoadEqValues takes the preset number 1 to 12, so
    // preset t is row t - 1.
    const std::vector<std::vector<int32_t>> presets = {
        {7, 11, 2, -3, -1, 4, 9, 12, 9, 5},     {7, 11, 6, -3, -11, -1, 6, 13, 6, 13},
        {10, 4, 0, -3, -4, -3, -2, -1, 0, 0},   {2, 1, -2, -3, -5, -7, 0, 4, 9, 8},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},         {7, 14, -13, -6, -1, 8, 13, 7, 2, 6},
        {14, 10, 4, 0, -4, -3, -1, 1, 2, 3},    {2, 1, -2, -3, -5, -1, 7, 11, 15, 13},
        {8, 2, -4, -8, 1, 3, 8, 11, 14, 16},    {-3, 4, 10, 0, -11, 3, 9, 13, 6, 0},
        {18, 14, 8, 2, -3, -6, -1, 2, 5, 6},    {2, 1, -2, -4, -8, 4, 12, 16, 18, 15}};
    for (int t = 1; t <= 12; ++t)
        EXPECT_EQ(data.LoadEqValues(t), presets[t - 1]) << "preset " << t;

    const auto s = data.LoadSystemSetStages();
    EXPECT_GE(s[2], 0);   // EqType 0..13
    EXPECT_LE(s[2], 13);
    EXPECT_EQ(s[3], -1);  // no custom equaliser selected
    EXPECT_LE(s[5], 100);
    EXPECT_LE(s[7], 100);
    EXPECT_TRUE(data.LoadCustomEqNames().empty());
}

TEST(DefaultData, LightModeListsMatchTheEffectsOfEachDevice)
{
    const Json::Value doc = ShippedDocument(L"default_light.json");
    ASSERT_TRUE(doc.isObject());
    // DefaultLightName and AreaLightName each hold one array per device kind.
    const Json::Value& lists = doc["DefaultLightName"];
    // Indexed by the device kind's model number: keyboard, mouse, mousepad, headset.
    ASSERT_EQ(lists.size(), 4u);
    ASSERT_EQ(doc["AreaLightName"].size(), 4u);
    // Lengths per kind: 31 for the keyboard, 10 for the mouse, and 9 each for the pad and the
    // headset.
    const size_t lengths[4] = {31, 10, 9, 9};
    for (Json::ArrayIndex m = 0; m < 4; ++m) {
        ASSERT_EQ(lists[m].size(), lengths[m]) << "model " << m;
        std::set<int> codes;
        // Every entry needs a name, a visible flag as a number or a bool, and a value code between
        // 0 and 255 that is unique within its list and is not 0xFE.
        for (const Json::Value& e : lists[m]) {
            EXPECT_TRUE(e["LightName"].isString());
            EXPECT_TRUE(e["visible"].isIntegral() || e["visible"].isBool());
            const int code = e["value"].asInt();
            EXPECT_TRUE(codes.insert(code).second) << "model " << m << " code " << code;
            EXPECT_NE(code, 0xFE);  // 0xFE means "mode unchanged" in the configuration block
            EXPECT_GE(code, 0);
            EXPECT_LE(code, 255);
        }
    }

    // The keyboard's indexes whose effects are fixed by the lighting engine.
    struct Case { int index; const char* name; bool visible; };
    // Indexes 0 and 20 both name the user effect and are hidden, as is the sync entry at 30; every
    // other index listed is shown.
    for (const Case& c : {Case {0, "light_mode_user_effect", false}, {5, "light_mode_breathing", true},
                          {6, "light_mode_static", true}, {7, "light_mode_reactive", true},
                          {8, "light_mode_ripple", true}, {9, "light_mode_ripple_local", true},
                          {11, "light_mode_neon", true}, {13, "light_mode_ripple_center", true},
                          {15, "light_mode_twinkle", true}, {16, "light_mode_ripple_side", true},
                          {17, "light_mode_preset", true}, {19, "light_mode_custom", true},
                          {20, "light_mode_user_effect", false}, {22, "light_mode_twinkle_colour", true},
                          {23, "light_mode_blink", true}, {24, "light_mode_sweep", true},
                          {25, "light_mode_reactive_fade", true}, {28, "light_mode_off", true},
                          {29, "light_mode_audio", true}, {30, "light_mode_sync", false}}) {
        const Json::Value& e = lists[0][c.index];
        EXPECT_EQ(e["LightName"].asString(), c.name) << c.index;
        EXPECT_EQ(e["visible"].asBool(), c.visible) << c.index;
    }
    // Mouse, mousepad and headset: the effects their preview threads run.
    EXPECT_EQ(lists[1][5]["LightName"].asString(), "light_mode_flow");
    EXPECT_EQ(lists[1][6]["LightName"].asString(), "light_mode_reactive");
    EXPECT_EQ(lists[1][9]["LightName"].asString(), "light_mode_off");
    // The mousepad and headset lists share a layout: slot 5 hidden, slot 7 the paired flow, slot 8
    // off.
    for (Json::ArrayIndex m : {2u, 3u}) {
        EXPECT_EQ(lists[m][5]["visible"].asBool(), false);  // the custom sequence slot
        EXPECT_EQ(lists[m][7]["LightName"].asString(), "light_mode_flow_pair");
        EXPECT_EQ(lists[m][8]["LightName"].asString(), "light_mode_off");
    }
}
