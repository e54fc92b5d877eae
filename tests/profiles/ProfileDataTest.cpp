/*
 * Tests the profile data classes against real files in a temporary home folder. Each test writes a
 * default document, binds a data object to a profile path through Folder::Bind, calls Load and
 * Store methods, and reads saved files back with CJsonFile. Bind sets the default path, then the
 * profile path, then loads the section; that load is when a missing or unreadable profile is
 * rebuilt from the default. The checks cover rebuilding and setting aside damaged files, how
 * records map to JSON keys and packed words, and that wrongly typed values read as zeros instead
 * of throwing.
 */
#include "profiles/Av7420Profiledata.h"
#include "profiles/BasicProfiledata.h"
#include "profiles/KeyboardProfiledata.h"
#include "profiles/MouseProfiledata.h"

#include "TestSupport.h"
#include "platform/StringConv.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// A profile folder with a small default document of our own.
struct Folder {
    // Declared first because members are initialised in declaration order, and dir, defaults and
    // profile are built from this folder.
    CTempHome home;
    // Shared by the helpers below; the tests also use it directly to write and read other profile
    // files in the same folder.
    CJsonFile json;
    // File names are appended to this prefix by plain concatenation, with no separator added.
    std::wstring dir = home.WPath();
    std::wstring defaults = dir + L"default.Json";
    std::wstring profile = dir + L"2024_01_02_03_04_05_006.Json";

    // Wraps the given section as element 0 of "Device" beside a "profilename", so a test passes
    // only the section contents.
    void WriteDefaults(const Json::Value& section)
    {
        Json::Value doc;
        doc["profilename"] = "factory";
        doc["Device"][0] = section;
        json.WriteJsonValue(defaults, doc);
    }
    void WriteProfile(const Json::Value& doc) { json.WriteJsonValue(profile, doc); }
    Json::Value ReadProfile() const { return json.ReadJsonValue(profile); }
    // Works for any profile data class with these three methods, so one helper binds keyboard,
    // mouse and headset objects alike.
    template <class T> void Bind(T& data)
    {
        data.SetDefaultProfilePath(defaults);
        data.SetProfilePath(profile);
        // Loads the profile itself; when the file is missing or unreadable, the tests show it is
        // rebuilt here from the default document.
        data.LoadSection(profile);
    }
};

Json::Value Section(const char* text)
{
    return CJsonFile::ParseJson(text);
}

} // namespace

// No profile file exists before Bind, so loading builds one from the default section.
TEST(ProfileData, MissingProfileFileIsRebuiltFromTheDefaultWithDeviceOnly)
{
    Folder f;
    f.WriteDefaults(Section(R"({"LightInfo": {"SelectItem": 3, "Light": 2}})"));
    CBasicProfiledata data;
    f.Bind(data);
    EXPECT_EQ(data.LoadLightInfo().SelectItem, 3);

    const Json::Value doc = f.ReadProfile();
    ASSERT_TRUE(doc.isObject());
    // Exactly one member, so the default's "profilename" is not carried into the rebuilt profile.
    EXPECT_EQ(doc.getMemberNames(), std::vector<std::string> {"Device"});
    EXPECT_EQ(doc["Device"][0]["LightInfo"]["Light"].asInt(), 2);
}

TEST(ProfileData, ADocumentWithoutSectionGainsOneAndKeepsItsNameAndId)
{
    Folder f;
    f.WriteDefaults(Section(R"({"FrameIntervalTime": 120})"));
    Json::Value doc;
    doc["profilename"] = "Mine";
    doc["profileUUID"] = "2024_01_02_03_04_05_006";
    // A number where the section object belongs counts as no section, so the default section is
    // filled in while the top-level keys are kept.
    doc["Device"][0] = 7;  // not a section
    f.WriteProfile(doc);

    CKeyboardProfiledata data;
    f.Bind(data);
    EXPECT_EQ(data.LoadFrameInterval(), 120);
    const Json::Value back = f.ReadProfile();
    EXPECT_EQ(back["profilename"].asString(), "Mine");
    EXPECT_EQ(back["profileUUID"].asString(), "2024_01_02_03_04_05_006");
    EXPECT_EQ(back["Device"][0]["FrameIntervalTime"].asInt(), 120);
}

// Neither file exists: the section stays null, and every loader must still return zero or empty
// values.
TEST(ProfileData, WithoutAnyDefaultTheSectionStaysNullAndEveryLoadReadsZero)
{
    Folder f;
    CMouseProfiledata data;
    f.Bind(data);
    EXPECT_TRUE(data.GetSection().isNull());
    // With nothing to copy from, no profile file is written at all.
    EXPECT_FALSE(std::filesystem::exists(ToUtf8(f.profile)));
    EXPECT_EQ(data.LoadLightInfo(), LightRecord {});
    EXPECT_TRUE(data.LoadKeyList().empty());
    EXPECT_TRUE(data.LoadDpiStages().empty());
    EXPECT_EQ(data.LoadSystemStages(), (std::array<uint32_t, 3> {}));
}

TEST(ProfileData, AnUnreadableProfileIsSetAsideBeforeItIsRebuilt)
{
    Folder f;
    f.WriteDefaults(Section(R"({"LightInfo": {"SelectItem": 1}})"));
    // Truncated JSON that cannot be parsed.
    const std::string garbage = "{\"profilename\": \"Mine\", \"Device\": [ {\"LightInfo\": ";
    WriteFileBytes(ToUtf8(f.profile), garbage);

    CBasicProfiledata data;
    f.Bind(data);
    // The unreadable bytes are kept unchanged under the profile name plus ".corrupt" before the
    // rebuilt profile takes their place.
    EXPECT_EQ(ReadFileBytes(ToUtf8(f.profile) + ".corrupt"), garbage);
    EXPECT_EQ(f.ReadProfile()["Device"][0]["LightInfo"]["SelectItem"].asInt(), 1);

    // A second damaged file does not replace the first one kept aside.
    WriteFileBytes(ToUtf8(f.profile), "[1, 2]");
    // Saving checks the file on disk again; "[1, 2]" parses but is not an object, so it is moved
    // aside too, to ".corrupt1" because ".corrupt" is taken.
    data.StoreLightInfo(5, 0, 0, 0);
    data.SaveSection();
    EXPECT_EQ(ReadFileBytes(ToUtf8(f.profile) + ".corrupt"), garbage);
    EXPECT_EQ(ReadFileBytes(ToUtf8(f.profile) + ".corrupt1"), "[1, 2]");
    EXPECT_EQ(f.ReadProfile()["Device"][0]["LightInfo"]["SelectItem"].asInt(), 5);
}

// A folder stands at the profile path, so reading yields nothing; the folder with its contents is
// renamed rather than overwritten.
TEST(ProfileData, AProfileThatCannotBeReadIsNotReplacedInPlace)
{
    // Something stands where the document belongs but reads as nothing
    // (here a folder; an unreadable file behaves the same): it is moved aside.
    Folder f;
    f.WriteDefaults(Section(R"({"LightInfo": {"SelectItem": 1}})"));
    std::filesystem::create_directories(ToUtf8(f.profile));
    WriteFileBytes(ToUtf8(f.profile) + "/keep", "data");
    CBasicProfiledata data;
    f.Bind(data);
    // The whole folder moved, its file inside intact.
    EXPECT_EQ(ReadFileBytes(ToUtf8(f.profile) + ".corrupt/keep"), "data");
    EXPECT_EQ(f.ReadProfile()["Device"][0]["LightInfo"]["SelectItem"].asInt(), 1);
}

// An unparsable default reads as null and stays where it is, since the default has no other copy
// to rebuild it from.
TEST(ProfileData, ReadingTheDefaultDocumentItselfNeverMovesIt)
{
    Folder f;
    WriteFileBytes(ToUtf8(f.defaults), "not json");
    CBasicProfiledata data;
    data.SetDefaultProfilePath(f.defaults);
    EXPECT_TRUE(data.LoadSection(f.defaults).isNull());
    EXPECT_EQ(ReadFileBytes(ToUtf8(f.defaults)), "not json");
    EXPECT_FALSE(std::filesystem::exists(ToUtf8(f.defaults) + ".corrupt"));
}

// Light records pack into 15 bytes that travel as four 32-bit words and are saved as twelve named
// keys.
TEST(ProfileData, LightRecordTravelsAsFourWordsAndStoresExactlyTwelveKeys)
{
    Folder f;
    f.WriteDefaults(Section(R"({"LightInfo": {"SelectItem": 9, "Vendor": 1}})"));
    CBasicProfiledata data;
    f.Bind(data);
    // Words are taken low byte first, giving bytes 1 to 15 in order; the top byte of the last
    // word, 0xFF, lies past byte 15 and comes back as 0 from ToWords.
    data.StoreLightInfo(0x04030201, 0x08070605, 0x0C0B0A09, 0xFF0F0E0D);

    const LightRecord& r = data.GetLightRecord();
    EXPECT_EQ(r.Bytes(), (std::array<uint8_t, 15> {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    EXPECT_EQ(r.ToWords(), (std::array<uint32_t, 4> {0x04030201, 0x08070605, 0x0C0B0A09, 0x000F0E0D}));

    data.SaveSection();
    const Json::Value info = f.ReadProfile()["Device"][0]["LightInfo"];
    // "Vendor" from the default is gone, so storing replaces the LightInfo object instead of
    // merging into it.
    EXPECT_EQ(info.getMemberNames().size(), 12u);
    EXPECT_FALSE(info.isMember("Vendor"));
    struct Case { const char* key; int value; };
    // Bytes 1 to 8 go to SelectItem through Blue and bytes 12 to 15 to the last four keys; bytes 9
    // to 11 are not saved.
    for (const Case& c : {Case {"SelectItem", 1}, {"Light", 2}, {"Speed", 3}, {"Fx", 4}, {"MultiColor", 5},
                          {"Red", 6}, {"Green", 7}, {"Blue", 8}, {"ZZCCLedMode", 12}, {"CustomGroup", 13},
                          {"OldLedmode", 14}, {"LEDOFF", 15}})
        EXPECT_EQ(info[c.key].asInt(), c.value) << c.key;

    // Reading back: MultiColor is a flag, bytes 8-10 start at 0.
    const LightRecord loaded = data.LoadLightInfo();
    // MultiColor was stored as 5 and reads back as the flag 1.
    EXPECT_EQ(loaded.MultiColor, 1);
    EXPECT_EQ(loaded.Spare[0] | loaded.Spare[1] | loaded.Spare[2], 0);
    EXPECT_EQ(loaded.LEDOFF, 15);
}

// Audio light records pack into three words; an absent "AudioLightInfo" loads as all zeros.
TEST(ProfileData, AudioLightRecordLoadsBackOnTheForegroundColour)
{
    Folder f;
    f.WriteDefaults(Section("{}"));
    CKeyboardProfiledata data;
    f.Bind(data);
    EXPECT_EQ(data.LoadAudioLightInfo(), AudioLightRecord {});  // absent: zeros

    // Low byte first: word 0 gives AudioMode 2, BkColorR 0x10 and BkColorB 0x30 in its top byte;
    // word 1 gives FgColorB 0x60 in its third byte and SevenColorFlags 2 in its top byte.
    const AudioLightRecord stored = AudioLightRecord::FromWords(0x30201002, 0x02605040, 0);
    const auto words = stored.ToWords();
    // The third word is passed as 0, so "ColorTypeFlags" is saved as 0.
    data.StoreAudioLightInfo(words[0], words[1], 0);
    data.SaveSection();
    EXPECT_EQ(f.ReadProfile()["Device"][0]["AudioLightInfo"]["ColorTypeFlags"].asInt(), 0);

    CKeyboardProfiledata again;
    f.Bind(again);
    // A fresh object reads the saved file; the stored 0 in ColorTypeFlags comes back as 1.
    const AudioLightRecord r = again.LoadAudioLightInfo();
    EXPECT_EQ(r.AudioMode, 2);
    EXPECT_EQ(r.BkColorR, 0x10);
    EXPECT_EQ(r.BkColorB, 0x30);
    EXPECT_EQ(r.FgColorB, 0x60);
    EXPECT_EQ(r.SevenColorFlags, 1);  // stored 2, read as a flag
    EXPECT_EQ(r.ColorTypeFlags, 1);
}

TEST(ProfileData, StoreKeyListNeverChangesTheFactoryFunction)
{
    Folder f;
    // 2097216 is 0x200040: Type 0x20 in the third byte, Value1 0x00 in the second and Value2 0x40
    // in the low byte, as the record checked below shows.
    f.WriteDefaults(Section(R"({"KeyList": [
        {"Assignment": 2097193, "DefaultAssignment": 2097193},
        {"Assignment": 2097216, "DefaultAssignment": 2097216}]})"));
    CBasicProfiledata data;
    f.Bind(data);
    std::vector<KeyRecord> keys = data.LoadKeyList();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1], (KeyRecord {1, 0x20, 0x00, 0x40, 1, 0x20, 0x00, 0x40}));  // F7

    keys[0].Type = 0x70;  // macro 3, play mode 1
    keys[0].Value1 = 3;
    keys[0].Value2 = 1;
    // Only Type, Value1 and Value2 reach the file; the factory "DefaultAssignment" is kept from
    // the existing entry whatever DefaultType says.
    keys[0].DefaultType = 0x10;  // a caller's slip must not reach the factory function
    // An entry past the existing list gains an "Assignment" but no "DefaultAssignment".
    keys.push_back(KeyRecord {2, 0x13, 1, 0, 2, 0x13, 1, 0});
    data.StoreKeyList(keys);
    data.SaveSection();

    const Json::Value list = f.ReadProfile()["Device"][0]["KeyList"];
    // Type 0x70, Value1 3 and Value2 1 pack to 0x700301.
    EXPECT_EQ(list[0]["Assignment"].asInt(), 0x700301);
    EXPECT_EQ(list[0]["DefaultAssignment"].asInt(), 2097193);
    EXPECT_EQ(list[1]["DefaultAssignment"].asInt(), 2097216);
    EXPECT_EQ(list[2]["Assignment"].asInt(), 0x130100);
    EXPECT_FALSE(list[2].isMember("DefaultAssignment"));
}

// The auxiliary section loads and saves a second profile, leaving the bound section and its file
// untouched.
TEST(ProfileData, AuxiliarySectionEditsAnotherProfileWithoutTouchingTheBoundOne)
{
    Folder f;
    f.WriteDefaults(Section(R"({"KeyList": [{"Assignment": 1, "DefaultAssignment": 1}]})"));
    CBasicProfiledata data;
    f.Bind(data);
    const std::wstring other = f.dir + L"2024_09_09_09_09_09_009.Json";
    Json::Value otherDoc;
    otherDoc["profilename"] = "Other";
    // Type 0x71, Value1 2 and Value2 5.
    otherDoc["Device"][0]["KeyList"][0]["Assignment"] = 0x710205;
    f.json.WriteJsonValue(other, otherDoc);

    data.LoadAuxSection(other);
    std::vector<KeyRecord> aux = data.LoadAuxKeyList();
    ASSERT_EQ(aux.size(), 1u);
    EXPECT_EQ(aux[0].Value1, 2);
    aux[0].Value1 = 1;  // macro renumbered
    data.StoreAuxKeyList(aux);
    // Saving the auxiliary section keeps the other document's top-level keys such as
    // "profilename".
    data.SaveAuxSection(other);

    EXPECT_EQ(f.json.ReadJsonValue(other)["Device"][0]["KeyList"][0]["Assignment"].asInt(), 0x710105);
    EXPECT_EQ(f.json.ReadJsonValue(other)["profilename"].asString(), "Other");
    // The bound section still holds Assignment 1 from the default, whose low byte is Value2.
    EXPECT_EQ(data.LoadKeyList()[0].Value2, 1);
    EXPECT_EQ(f.ReadProfile()["Device"][0]["KeyList"][0]["Assignment"].asInt(), 1);
}

// Null, object and string entries test which list entries count as present.
TEST(ProfileData, LightListEntriesAreMarkedPresentOnlyForObjects)
{
    Folder f;
    f.WriteDefaults(Section(R"({"LightList": [null,
        {"LEDREGMode": 2, "LEDBrightness": 4, "LEDSpeed": 1, "LEDDirection": 3, "LEDMultiColor": true,
         "red": 10, "green": 20, "blue": 266}, "text"]})"));
    CBasicProfiledata data;
    f.Bind(data);
    const std::vector<LightRecord> list = data.LoadLightList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], LightRecord {});
    EXPECT_FALSE(list[2].IsPresent());
    const LightRecord& e = list[1];
    EXPECT_TRUE(e.IsPresent());
    // Blue 266 keeps its low byte, 10; an object entry sets IsPresent while the null entry stays
    // all zeros.
    EXPECT_EQ(e.Bytes(), (std::array<uint8_t, 15> {2, 4, 1, 1, 1, 10, 20, 10, 0, 0, 1, 0, 0, 0, 0}));
}

// SelectItem picks an entry of the light configuration, whose "Guid" names a ".light" file beside
// the configuration holding the effect steps.
TEST(ProfileData, EffectStepsComeFromTheSavedLightBesideTheConfiguration)
{
    Folder f;
    f.WriteDefaults(Section(R"({"LightInfo": {"SelectItem": 1}})"));
    CBasicProfiledata data;
    f.Bind(data);
    data.LoadLightInfo();
    // The configuration sits in a device folder; "../escape" would leave it.
    const std::string dev = ToUtf8(f.dir) + "keyboard/";
    std::filesystem::create_directories(dev);
    const std::wstring config = FromUtf8(dev) + L"halvo_light.config";
    data.SetLightConfigPath(config);
    EXPECT_TRUE(data.LoadEffectSteps().empty());  // no configuration loaded

    // Index 0 has no light file, index 1 has one, and index 2 tries to leave the folder.
    WriteFileBytes(ToUtf8(config), R"({"LightInfo": [[{"LightName": "a", "Guid": "g0"},
        {"LightName": "b", "Guid": "2024_05_05_05_05_05_005"}, {"Guid": "../escape"}]]})");
    WriteFileBytes(dev + "2024_05_05_05_05_05_005.light", R"({"LEDEffectList": [
        {"LEDREGMode": 4, "LEDBrightness": 3, "LEDSpeed": 2, "LEDDirection": 1, "LEDMultiColor": 1,
         "red": 1, "green": 2, "blue": 3, "Time": 1500, "Cyle": 2},
        {"LEDREGMode": 1, "Time": "long"}]})");
    // A real file at the escaped path, so an empty result below shows that the path itself was
    // refused.
    WriteFileBytes(ToUtf8(f.dir) + "escape.light", R"({"LEDEffectList": [{}]})");
    ASSERT_TRUE(data.LoadLightConfig(data.GetLightConfigPath()).isObject());
    const std::vector<EffectStep> steps = data.LoadEffectSteps();
    // SelectItem 1 from the default picks the second entry, whose file lists two steps.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].Mode, 4);
    EXPECT_EQ(steps[0].Blue, 3);
    EXPECT_EQ(steps[0].Time, 1500);
    EXPECT_EQ(steps[0].Cyle, 2);
    // A string "Time" reads as 0 instead of failing the step.
    EXPECT_EQ(steps[1].Time, 0);

    // A saved light without a file, one whose identifier names another
    // folder, and a selection past the list.
    for (uint32_t select : {0u, 2u, 7u}) {
        data.StoreLightInfo(select, 0, 0, 0);
        EXPECT_TRUE(data.LoadEffectSteps().empty()) << select;
    }
}

TEST(ProfileData, KeyboardSystemWordsFrameIntervalAndCustomColours)
{
    Folder f;
    f.WriteDefaults(Section(R"({"SystemStages": {"Repeat": 20, "RepeatDelay": 3, "Key6Flag": 1,
        "PollingRate": -1, "WFlag": 0, "WinFlag": 1, "KeyShake": 70000},
        "CustomLightMode": {"CustomLightModeGroupIndex": 2,
            "LightColorInfo": [[], [], [{"Red": 1, "Green": 2, "Blue": 3, "Alpha": 4}, 5]]}})"));
    CKeyboardProfiledata data;
    f.Bind(data);
    // Each word holds two 16-bit halves: Repeat with RepeatDelay, Key6Flag with PollingRate (-1
    // becomes 0xFFFF), WFlag with WinFlag, and KeyShake cut to its low 16 bits (70000 gives 4464).
    EXPECT_EQ(data.LoadSystemStages(), (std::array<uint32_t, 4> {20 | 3u << 16, 1 | 0xFFFFu << 16, 1u << 16, 70000 & 0xFFFF}));
    data.StoreSystemStages(30 | 2u << 16, 0, 1 | 1u << 16, 4);
    EXPECT_EQ(data.LoadSystemStages(), (std::array<uint32_t, 4> {30 | 2u << 16, 0, 1 | 1u << 16, 4}));

    // No "FrameIntervalTime" in the default, so the load gives 0.
    EXPECT_EQ(data.LoadFrameInterval(), 0);
    data.StoreFrameInterval(250);
    EXPECT_EQ(data.LoadFrameInterval(), 250);

    EXPECT_EQ(data.LoadCustomGroup(), 2);
    // Group 2 holds one colour and the number 5; asking for three gives the colour and two zero
    // entries.
    const std::vector<CustomColour> colours = data.LoadCustomColors(2, 3);
    EXPECT_EQ(colours, (std::vector<CustomColour> {{1, 2, 3, 4}, {}, {}}));
    // Missing and malformed entries were created as zeros.
    const Json::Value& group = data.GetSection()["CustomLightMode"]["LightColorInfo"][2];
    ASSERT_EQ(group.size(), 3u);
    EXPECT_EQ(group[1]["Alpha"].asInt(), 0);
    // Group 4 did not exist, so loading extends "LightColorInfo" to five groups.
    EXPECT_EQ(data.LoadCustomColors(4, 2), (std::vector<CustomColour>(2)));
    EXPECT_EQ(data.GetSection()["CustomLightMode"]["LightColorInfo"].size(), 5u);

    data.StoreCustomColors({{9, 8, 7, 6}, {5, 4, 3, 2}}, 4);
    data.StoreCustomGroup(4);
    data.SaveSection();
    CKeyboardProfiledata again;
    f.Bind(again);
    EXPECT_EQ(again.LoadCustomGroup(), 4);
    EXPECT_EQ(again.LoadCustomColors(4, 2), (std::vector<CustomColour> {{9, 8, 7, 6}, {5, 4, 3, 2}}));

    // A group number outside a byte never makes the document grow.
    for (int bad : {-1, 256, 2000000000}) {
        EXPECT_EQ(again.LoadCustomColors(bad, 2), (std::vector<CustomColour>(2))) << bad;
        again.StoreCustomColors({{1, 1, 1, 1}}, bad);
    }
    EXPECT_EQ(again.GetSection()["CustomLightMode"]["LightColorInfo"].size(), 5u);
}

// A stage list shorter than the one already loaded only overwrites the leading stages.
TEST(ProfileData, AShorterStageListKeepsThePreviousExtraStages)
{
    Folder f;
    f.WriteDefaults(Section("{}"));
    CMouseProfiledata data;
    f.Bind(data);
    EXPECT_TRUE(data.LoadDpiStages().empty());

    std::vector<DpiStage> five;
    for (uint16_t i = 0; i < 5; ++i)
        five.push_back({1, 0, static_cast<uint16_t>(100 * i + 300), static_cast<uint16_t>(100 * i), uint8_t(i), 0, 0});
    data.StoreDpiStages(five);
    data.StoreActiveDpiStage(3);
    data.SaveSection();
    EXPECT_EQ(data.LoadDpiStages(), five);
    EXPECT_EQ(data.GetActiveDpiStage(), 3);

    // Another profile with two stages and no active stage number.
    const std::wstring other = f.dir + L"2024_09_09_09_09_09_009.Json";
    f.json.WriteJsonValue(other, CJsonFile::ParseJson(R"({"Device": [{"DPIStages": {"StageActive": 1, "StageDPIs": [
        {"StageActive": 1, "StageXY": 1, "StageDPIX": 65536, "StageDPIY": 70000, "StageColorR": 256,
         "StageColorG": 2, "StageColorB": 3}, {"StageActive": 0}]}}]})"));
    data.SetProfilePath(other);
    data.LoadSection(other);
    // Two stages come from the file and stages 2 to 4 stay from the previous list, so the size is
    // five.
    const std::vector<DpiStage> merged = data.LoadDpiStages();
    ASSERT_EQ(merged.size(), 5u);
    // Values are cut to the field width: 65536 gives DPIX 0, 70000 gives DPIY 4464 and red 256
    // gives 0.
    EXPECT_EQ(merged[0], (DpiStage {1, 1, 0, 70000 & 0xFFFF, 0, 2, 3}));
    // A stage object with only "StageActive": 0 reads as all zeros.
    EXPECT_EQ(merged[1], DpiStage {});
    EXPECT_EQ(merged[2], five[2]);
    EXPECT_EQ(merged[4], five[4]);
    EXPECT_EQ(data.GetActiveDpiStage(), 1);

    // Absent DPIStages: the previous list and stage stay.
    f.json.WriteJsonValue(other, CJsonFile::ParseJson(R"({"Device": [{"LightInfo": {}}]})"));
    // Without "DPIStages", loading leaves the earlier stages and the active stage number as they
    // were.
    data.LoadSection(other);
    EXPECT_EQ(data.LoadDpiStages().size(), 5u);
    EXPECT_EQ(data.GetActiveDpiStage(), 1);

    uint8_t page[9];
    five[4].Pack(page);
    // Nine bytes: the two flags, DPIX 700 as 0xBC 0x02 and DPIY 400 as 0x90 0x01, low byte first,
    // then the three colour bytes.
    EXPECT_EQ(std::vector<uint8_t>(page, page + 9), (std::vector<uint8_t> {1, 0, 0xBC, 0x02, 0x90, 0x01, 4, 0, 0}));
    EXPECT_EQ(DpiStage::Unpack(page), five[4]);
}

TEST(ProfileData, MouseSystemWordsAndCorrectionList)
{
    Folder f;
    f.WriteDefaults(Section(R"({"SystemStages": {"DoubleClickTime": 500, "MouseSpeed": 10,
        "PointerPrecision": 1, "ScorllPage": 0, "WheelScorlllinse": 3},
        "CorrectInfo": [{"CorrectPixThresh": 8, "CorrectMinSq": 20, "CorrectSelect": 1, "CorrectName": "直线"}, 4]})"));
    CMouseProfiledata data;
    f.Bind(data);
    // Without ReportStages the report rate half stays 0.
    EXPECT_EQ(data.LoadSystemStages(), (std::array<uint32_t, 3> {500 | 10u << 16, 1, 3}));
    data.StoreSystemStages(400 | 7u << 16, 1 | 1u << 16, 5 | 4u << 16);
    // The high half of the third word, 4, is written to ReportStages.StageActive.
    EXPECT_EQ(data.GetSection()["ReportStages"]["StageActive"].asInt(), 4);
    EXPECT_EQ(data.LoadSystemStages(), (std::array<uint32_t, 3> {400 | 7u << 16, 1 | 1u << 16, 5 | 4u << 16}));

    const std::vector<CorrectRecord> c = data.LoadCorrectInfo();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0], (CorrectRecord {8, 20, 1, L"直线"}));
    // The number 4 in the list is not an object, so its record is all zeros.
    EXPECT_EQ(c[1], CorrectRecord {});
}

TEST(ProfileData, HeadsetEqualiserPresetsMapAndAreCreatedAsZeros)
{
    Folder f;
    f.WriteDefaults(Section(R"({"SystemSetStages": {"MagicEnable": 1, "MagicType": 2, "EqType": 13,
        "CustomEqSeletIndex": -1, "MicInSelect": 1, "MicInValue": 80, "MicMoniterSelect": 0, "MicMoniterValue": 50},
        "EQHzValueInfo": [[], [{"value": 7}, {"value": 11}, {"value": -3}]]})"));
    CAv7420Profiledata data;
    f.Bind(data);
    // The eight values follow the "SystemSetStages" keys in order, with signs kept.
    EXPECT_EQ(data.LoadSystemSetStages(), (std::array<int32_t, 8> {1, 2, 13, -1, 1, 80, 0, 50}));
    data.StoreSystemSetStages({0, 1, 3, 2, 0, 100, 1, 0});
    EXPECT_EQ(data.LoadSystemSetStages(), (std::array<int32_t, 8> {0, 1, 3, 2, 0, 100, 1, 0}));

    // EqType 13 gets no preset curve.
    EXPECT_TRUE(data.LoadEqValues(13).empty());
    const std::vector<int32_t> preset1 {7, 11, -3, 0, 0, 0, 0, 0, 0, 0};
    // Types 0, 14, 20 and -5 read the same curve as type 1; the list stays at two entries, so none
    // of them creates one.
    for (int type : {0, 1, 14, 20, -5})
        EXPECT_EQ(data.LoadEqValues(type), preset1) << type;
    EXPECT_EQ(data.GetSection()["EQHzValueInfo"].size(), 2u);

    // A preset without a curve is created with ten zero bands.
    EXPECT_EQ(data.LoadEqValues(12), std::vector<int32_t>(10, 0));
    EXPECT_EQ(data.GetSection()["EQHzValueInfo"][12].size(), 10u);
    data.StoreEqValues(12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Storing for type 13 creates nothing, so index 13 stays invalid.
    data.StoreEqValues(13, {5, 5, 5});  // custom: nothing stored
    EXPECT_EQ(data.LoadEqValues(12), (std::vector<int32_t> {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_FALSE(data.GetSection()["EQHzValueInfo"].isValidIndex(13));

    EXPECT_TRUE(data.LoadCustomEqNames().empty());
    data.StoreCustomEqNames({L"Game", L"影院"});
    EXPECT_EQ(data.LoadCustomEqNames(), (std::vector<std::wstring> {L"Game", L"影院"}));
    // Loading custom curve 1 with no curve present gives ten zeros.
    EXPECT_EQ(data.LoadCustomEqValues(1), std::vector<int32_t>(10, 0));
    data.StoreCustomEqValues(1, {-1, -2});
    // A short store is padded with zeros to ten bands.
    EXPECT_EQ(data.LoadCustomEqValues(1), (std::vector<int32_t> {-1, -2, 0, 0, 0, 0, 0, 0, 0, 0}));
    // "No custom equaliser" (-1) and absurd numbers read as zeros and create nothing.
    for (int bad : {-1, 256, 1 << 30})
        EXPECT_EQ(data.LoadCustomEqValues(bad), std::vector<int32_t>(10, 0)) << bad;
    // Only curves 0 and 1 exist; the bad numbers created no entries.
    EXPECT_EQ(data.GetSection()["CustomEQHzValueInfo"].size(), 2u);
}

// Each shape is loaded by all three classes and then stored over, checking that stores replace
// wrongly typed values.
TEST(ProfileData, WronglyShapedDocumentsReadAsAbsentAndStillAcceptStores)
{
    // Every key holds something of the wrong type; none of it may throw.
    const char* shapes[] = {
        R"({"LightInfo": 5, "AudioLightInfo": [1], "LightList": {"a": 1}, "KeyList": "x",
            "SystemStages": [], "FrameIntervalTime": "fast", "CustomLightMode": 3, "DPIStages": [1],
            "ReportStages": 1, "CorrectInfo": {}, "SystemSetStages": null, "EQHzValueInfo": 1,
            "CustomEQNameInfo": [1, [2], {"Name": 5}], "CustomEQHzValueInfo": "y"})",
        R"({"LightInfo": {"SelectItem": "1", "Light": [4], "Speed": {}, "Fx": 1e300, "MultiColor": "yes",
            "Red": -1, "Green": 1.9, "Blue": 18446744073709551615},
            "KeyList": [null, 1, {"Assignment": "p"}, {"Assignment": -1, "DefaultAssignment": 4294967295}],
            "SystemStages": {"Repeat": null, "KeyShake": true},
            "CustomLightMode": {"CustomLightModeGroupIndex": [], "LightColorInfo": {"0": []}},
            "DPIStages": {"StageActive": "2", "StageDPIs": [[], "s", {"StageDPIX": -1}]},
            "EQHzValueInfo": [1, "x", {"value": 2}, [null, 5, {"value": "7"}]],
            "CustomEQHzValueInfo": [[{"value": 1.5}]]})",
    };
    for (const char* text : shapes) {
        SCOPED_TRACE(text);
        Folder f;
        f.WriteDefaults(Section(text));
        CKeyboardProfiledata kb;
        CMouseProfiledata mouse;
        CAv7420Profiledata hd;
        // All three objects bind the same profile file, so the later ones read the profile written
        // by the first Bind.
        f.Bind(kb);
        f.Bind(mouse);
        f.Bind(hd);
        kb.LoadLightInfo();
        kb.LoadAudioLightInfo();
        kb.LoadLightList();
        kb.LoadKeyList();
        kb.LoadSystemStages();
        kb.LoadFrameInterval();
        kb.LoadCustomGroup();
        kb.LoadCustomColors(0, 3);
        mouse.LoadDpiStages();
        mouse.LoadSystemStages();
        mouse.LoadCorrectInfo();
        hd.LoadSystemSetStages();
        hd.LoadEqValues(3);
        hd.LoadCustomEqNames();
        hd.LoadCustomEqValues(0);

        kb.StoreKeyList({KeyRecord {0, 0x20, 0, 4, 0, 0x20, 0, 4}});
        kb.StoreSystemStages(1, 2, 3, 4);
        kb.StoreCustomColors({{1, 2, 3, 4}}, 0);
        kb.StoreCustomGroup(1);
        mouse.StoreDpiStages({DpiStage {1, 0, 5, 5, 0, 0, 0}});
        mouse.StoreSystemStages(1, 2, 3 | 1u << 16);
        hd.StoreEqValues(3, std::vector<int32_t>(10, 1));
        hd.StoreCustomEqValues(0, std::vector<int32_t>(10, 2));
        // The stored record replaced the string "x" and reads back.
        EXPECT_EQ(kb.LoadKeyList()[0].Value2, 4);
        EXPECT_EQ(kb.LoadSystemStages()[3], 4u);
        EXPECT_EQ(kb.LoadCustomColors(0, 1)[0], (CustomColour {1, 2, 3, 4}));
        EXPECT_EQ(mouse.LoadDpiStages()[0].StageDPIX, 5);
        EXPECT_EQ(mouse.LoadSystemStages()[2], 3 | 1u << 16);
        EXPECT_EQ(hd.LoadEqValues(3), std::vector<int32_t>(10, 1));
        EXPECT_EQ(hd.LoadCustomEqValues(0), std::vector<int32_t>(10, 2));
        kb.SaveSection();
        // Type 0x20 and Value2 4 pack to 0x200004 in the saved file.
        EXPECT_EQ(f.ReadProfile()["Device"][0]["KeyList"][0]["Assignment"].asInt(), 0x200004);
    }

    // The values of the second shape, read field by field.
    Folder f;
    f.WriteDefaults(Section(shapes[1]));
    CKeyboardProfiledata kb;
    f.Bind(kb);
    const LightRecord r = kb.LoadLightInfo();
    EXPECT_EQ(r.SelectItem, 0);  // a string is not a number
    EXPECT_EQ(r.Fx, 0);          // beyond every integer
    EXPECT_EQ(r.MultiColor, 0);
    // -1 keeps its low byte, 0xFF; the largest 64-bit value gives 255 the same way.
    EXPECT_EQ(r.Red, 255);       // the low byte of -1
    EXPECT_EQ(r.Green, 1);       // fractions are cut
    EXPECT_EQ(r.Blue, 255);
    const std::vector<KeyRecord> keys = kb.LoadKeyList();
    ASSERT_EQ(keys.size(), 4u);
    // A string "Assignment" reads as 0, while -1 and 4294967295 give 0xFF bytes.
    EXPECT_EQ(keys[2].Type, 0);
    EXPECT_EQ(keys[3].Type, 0xFF);
    EXPECT_EQ(keys[3].DefaultValue2, 0xFF);
}
