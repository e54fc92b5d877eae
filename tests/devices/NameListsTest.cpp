// The name lists every device kind loads through the device base: the mode
// and area names of its model from the shipped light names, the saved light
// names of "halvo_light.config" and the macro names of its macro list.
#include "TestSupport.h"
#include "devices/LightModeNames.h"
#include "devices/headset/PelluxAV7420Device.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "devices/mouse/PelluxMouseDevice.h"
#include "devices/mousepad/PelluxMousePadDevice.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <memory>

namespace {

using Names = std::vector<std::wstring>;

// Builds a JSON array with one object per name, each holding that name in UTF-8 under the given
// key. An empty name list gives an empty array, which is how the second pass writes a device macro
// list with no entries.
Json::Value NamedList(const char* key, const Names& names)
{
    Json::Value list(Json::arrayValue);
    for (const std::wstring& n : names) {
        Json::Value e(Json::objectValue);
        e[key] = ToUtf8(n);
        list.append(e);
    }
    return list;
}

// The document holds the names under "MacroInfo", one "MacroName" each. The ASSERT returns from
// this helper only, so the calling test goes on after a failed write and fails later on its own
// checks.
void WriteMacroList(const std::wstring& path, const Names& names)
{
    Json::Value doc(Json::objectValue);
    doc["MacroInfo"] = NamedList("MacroName", names);
    ASSERT_EQ(CJsonFile().WriteJsonValue(path, doc), 0);
}

// Saved lights "<entry>-<n>" for entries 0..3.
void WriteSavedLights(const std::wstring& path, bool withEntries)
{
    // With withEntries false, "LightInfo" stays an empty array, so no kind finds its entry. With
    // true it gets four arrays: entry 0 holds "0-a" and "0-b", and entry 3 holds "3-a" and "3-b".
    Json::Value doc(Json::objectValue);
    doc["LightInfo"] = Json::Value(Json::arrayValue);
    if (withEntries)
        for (int entry = 0; entry < 4; ++entry)
            doc["LightInfo"].append(NamedList("LightName", {std::to_wstring(entry) + L"-a", std::to_wstring(entry) + L"-b"}));
    ASSERT_EQ(CJsonFile().WriteJsonValue(path, doc), 0);
}

// One row per device kind: how to build it, the folder and model number it is given, and which
// macro list and saved-light entry the checks expect it to read.
struct NameListCase {
    const char* name;
    std::function<std::unique_ptr<CPelluxUSBDevice>()> make;
    const wchar_t* folder;
    int modelNumber;
    bool deviceMacros;   // "halvo_macro.config" of the device folder
    int savedEntry;      // entry of the saved lights read
    bool keepsSaved;     // an absent entry keeps the names
};

// Returns through a plain function so that each row of the case table can hold a factory for its
// own kind.
template <class T>
std::unique_ptr<CPelluxUSBDevice> MakeKind()
{
    return std::make_unique<T>();
}

}  // namespace

TEST(NameLists, EachKindReadsItsModelsNamesItsMacroListAndItsSavedLights)
{
    // For example, the mousepad row has folder "MousePad", model 2, its own macro list and entry
    // 2. After the first load it must show MacroNames {"own 1"} and SavedLightNames {"2-a",
    // "2-b"}.
    const NameListCase cases[] = {
        {"keyboard", MakeKind<CPelluxKeyboardDevice>, L"keyboard", 0, false, 0, true},
        {"mouse", MakeKind<CPelluxMouseDevice>, L"mouse", 1, false, 0, false},
        {"mousepad", MakeKind<CPelluxMousePadDevice>, L"MousePad", 2, true, 2, false},
        {"headset", MakeKind<CPelluxAV7420Device>, L"HD", 3, true, 3, false},
    };
    // The shipped file is read once. "DefaultLightName" and "AreaLightName" are arrays indexed by
    // model number, so each case compares against element c.modelNumber.
    const Json::Value shipped = CJsonFile().ReadJsonValue(GetDefaultDataPath() + L"default_light.json");
    ASSERT_TRUE(shipped["DefaultLightName"].isArray());
    for (const NameListCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each kind gets a fresh temporary home, so files written for one case cannot be read by
        // the next.
        CTempHome home;
        std::unique_ptr<CPelluxUSBDevice> dev = c.make();
        // The folder is set before UserFolder() is used below, because the files written for this
        // kind are placed in the folder it names.
        dev->SetDeviceFolderName(c.folder);
        dev->SetModelNumber(c.modelNumber);
        // The shared list and the device list hold different names, so MacroNames shows which of
        // the two a kind read.
        WriteMacroList(GetUserDataPath() + L"macro.config", {L"shared 1", L"shared 2"});
        WriteMacroList(dev->UserFolder() + L"halvo_macro.config", {L"own 1"});
        WriteSavedLights(dev->UserFolder() + L"halvo_light.config", true);

        dev->LoadNameLists();
        const Json::Value& modes = shipped["DefaultLightName"][c.modelNumber];
        // The three mode arrays are checked to have the same length before the loop indexes them
        // side by side. The ASSERT ends this case instead of reading past an end.
        ASSERT_EQ(dev->LightModeNames().size(), modes.size());
        ASSERT_EQ(dev->LightModeValues().size(), modes.size());
        ASSERT_EQ(dev->LightModeVisible().size(), modes.size());
        for (Json::ArrayIndex i = 0; i < modes.size(); ++i) {
            EXPECT_EQ(dev->LightModeNames()[i], FromUtf8(modes[i]["LightName"].asString())) << i;
            EXPECT_EQ(dev->LightModeValues()[i], modes[i]["value"].asInt()) << i;
            // "visible" is stored as an int, and any nonzero value counts as shown.
            EXPECT_EQ(dev->LightModeVisible()[i], modes[i]["visible"].asInt() != 0) << i;
        }
        EXPECT_EQ(dev->AreaLightNames().size(), shipped["AreaLightName"][c.modelNumber].size());
        EXPECT_EQ(dev->MacroNames(), (c.deviceMacros ? Names{L"own 1"} : Names{L"shared 1", L"shared 2"}));
        const std::wstring e = std::to_wstring(c.savedEntry);
        EXPECT_EQ(dev->SavedLightNames(), (Names{e + L"-a", e + L"-b"}));
        // Even kinds whose MacroNames hold only "own 1" report 2 here, so MacroCount follows the
        // shared list's two entries.
        EXPECT_EQ(dev->MacroCount(), 2) << "the shared macro list counts for every kind";

        // Reloaded from disk each time; a saved-light file without the entry
        // empties the names, except where the kind keeps them.
        WriteMacroList(GetUserDataPath() + L"macro.config", {L"shared 1"});
        // The device list is written empty rather than removed. Kinds that read it must end with
        // no names, and must not fall back to the shared list.
        WriteMacroList(dev->UserFolder() + L"halvo_macro.config", {});
        WriteSavedLights(dev->UserFolder() + L"halvo_light.config", false);
        dev->LoadNameLists();
        EXPECT_EQ(dev->MacroNames(), (c.deviceMacros ? Names{} : Names{L"shared 1"}));
        // With entry 0 missing, the keyboard still shows "0-a" and "0-b" from the first load.
        // Every other kind ends with an empty list.
        EXPECT_EQ(dev->SavedLightNames(), c.keepsSaved ? (Names{e + L"-a", e + L"-b"}) : Names{});
        // Neither the macro files nor the saved-light file feeds the mode names, so their count
        // from the shipped list is unchanged.
        EXPECT_EQ(dev->LightModeNames().size(), modes.size());
        // Called on every kind before the device is destroyed at the end of the iteration.
        dev->StopThreads();
    }
}

TEST(NameLists, AModelWithoutShippedNamesKeepsTheModesItHad)
{
    CTempHome home;
    CPelluxMousePadDevice pad;
    pad.SetDeviceFolderName(L"MousePad");
    pad.SetModelNumber(2);
    pad.LoadNameLists();
    // A copy is taken, so the later comparison is against the names as they were before the second
    // load.
    const std::vector<std::wstring> modes = pad.LightModeNames();
    ASSERT_FALSE(modes.empty());
    // The test expects model 40 to have no shipped list. The mode names must survive the reload,
    // while the area and saved names come back empty.
    pad.SetModelNumber(40);
    pad.LoadNameLists();
    EXPECT_EQ(pad.LightModeNames(), modes);
    EXPECT_EQ(pad.LightModeValues().size(), modes.size());
    EXPECT_TRUE(pad.AreaLightNames().empty());
    EXPECT_TRUE(pad.SavedLightNames().empty());
}

// The bus and vantoli-cli name modes by these, in any window language: every
// mode a list shows has one, and no two modes of a list share one.
TEST(NameLists, EveryShownModeOfEveryShippedListHasItsOwnStableName)
{
    const Json::Value doc = CJsonFile().ReadJsonValue(GetDefaultDataPath() + L"default_light.json");
    const Json::Value& lists = doc["DefaultLightName"];
    ASSERT_TRUE(lists.isArray());
    // At least four lists are needed, one for each model number 0 to 3 that the first test
    // indexes.
    ASSERT_GE(lists.size(), 4u);
    for (Json::ArrayIndex l = 0; l < lists.size(); ++l) {
        // A new set for each list: the same name may appear in different lists, but not twice in
        // one.
        std::set<std::string> seen;
        ASSERT_GT(lists[l].size(), 0u);
        for (const Json::Value& e : lists[l]) {
            // Hidden modes are skipped, so they may have no name or share one.
            if (e["visible"].asInt() == 0)
                continue;
            const std::string key = e["LightName"].asString();
            const std::string name = LightModeNames::NameOfKey(FromUtf8(key));
            ASSERT_FALSE(name.empty()) << key;
            // Names may use only lowercase ASCII letters and hyphens, as in "wide-wave".
            EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz-"), std::string::npos) << name;
            EXPECT_TRUE(seen.insert(name).second) << "list " << l << " has " << name << " twice";
        }
    }
    // These cases show that Names ignores letter case and accepts a space or an underscore where
    // the name has a hyphen. A mere prefix such as "wide" does not match, and two empty strings do
    // not match.
    EXPECT_TRUE(LightModeNames::Names("Wide wave", "wide-wave"));
    EXPECT_TRUE(LightModeNames::Names("WIDE_WAVE", "wide-wave"));
    EXPECT_FALSE(LightModeNames::Names("wide", "wide-wave"));
    EXPECT_FALSE(LightModeNames::Names("", ""));
    EXPECT_EQ(LightModeNames::NameOfKey(L"no_such_key"), "");
}
