/*
 * Tests CProfileList against a throwaway home folder. Each fixture writes a factory defaults
 * document and an empty profile folder and points the list at them. The test then drives the
 * list's operations and checks two things: the names held in memory, and the list file and
 * per-profile documents as they were written to disk. InitProfiles runs before every other list
 * call, since it creates or reads the list file and the first profile. Documents are named by
 * timestamp identifiers of the form IdAt builds, and several tests damage the list or a document
 * to check it is set aside with a ".corrupt" suffix and rebuilt.
 */
#include "profiles/ProfileList.h"

#include "TestSupport.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/ExportTarget.h"
#include "profiles/JsonFile.h"
#include "profiles/KeyboardProfiledata.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Members are initialised in declaration order, so home has to stay above folder and defaults,
// which are built from its path.
struct ListFixture {
    CTempHome home;
    CJsonFile json;
    // The folder path ends in a slash, so a document path is just folder + identifier + ".Json".
    std::wstring folder = home.WPath() + L"HD/";
    std::wstring defaults = home.WPath() + L"HD.Json";
    CProfileList list;

    // The defaults document is written before InitProfiles runs, so the first profile can be
    // copied from it; only the Reset test passes a kind other than keyboard.
    explicit ListFixture(int kind = CProfileList::kKeyboard)
    {
        fs::create_directories(ToUtf8(folder));
        // SelectItem 2 and the equaliser name "factory" mark content that came from the defaults,
        // so later checks can tell it apart from edited values.
        json.WriteJsonValue(defaults, CJsonFile::ParseJson(R"({"profilename": "factory", "profileUUID": "",
            "Device": [{"LightInfo": {"SelectItem": 2}, "CustomEQNameInfo": [{"Name": "factory"}]}]})"));
        list.SetDeviceKind(kind);
        list.SetPaths(folder, defaults);
    }
    // These helpers read the files back from disk, so every assertion sees what was saved, not
    // what the list keeps in memory.
    Json::Value ListFile() const { return json.ReadJsonValue(list.GetListPath()); }
    Json::Value Document(int i) const { return json.ReadJsonValue(list.GetProfileFilePath(i)); }
    std::vector<std::wstring> Names() const { return list.GetProfileNames(); }
    // Writes raw bytes over the list file, used to plant damaged or hand-edited lists before or
    // after InitProfiles.
    void WriteList(const char* text) { WriteFileBytes(ToUtf8(list.GetListPath()), text); }
    // Counts every entry in the folder, the list file included; after a first start the count is
    // 2: the list plus profile1's document.
    size_t FilesInFolder() const
    {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(ToUtf8(folder)))
            ++n;
        return n;
    }
};

using Names = std::vector<std::wstring>;

// The identifier MakeTimeStampId gives at a moment.
std::string IdAt(std::chrono::system_clock::time_point when)
{
    using namespace std::chrono;
    // The millisecond field is the epoch count in milliseconds modulo 1000, so a count ending in
    // 042 gives the last field "042", while the other fields use local time.
    const std::time_t t = system_clock::to_time_t(when);
    std::tm local {};
    // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1 below.
    localtime_r(&t, &local);
    // The result is 23 characters, well inside 64 bytes.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d_%02d_%02d_%02d_%02d_%02d_%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000));
    return buffer;
}

} // namespace

TEST(ProfileList, FirstStartCreatesTheListAndProfile1FromTheDefault)
{
    ListFixture f;
    // On a first start InitProfiles returns 1, selects index 0 and writes both the list file and a
    // profile1 document.
    EXPECT_EQ(f.list.InitProfiles(), 1);
    EXPECT_EQ(f.Names(), Names {L"profile1"});
    EXPECT_EQ(f.list.GetCurSel(), 0);
    EXPECT_EQ(f.list.GetProfileCount(), 1);

    const Json::Value file = f.ListFile();
    ASSERT_TRUE(file.isObject());
    const Json::Value& entry = file["profilelist"][0];
    EXPECT_EQ(entry["profilename"].asString(), "profile1");
    EXPECT_EQ(entry["profileislink"].asInt(), 0);
    EXPECT_TRUE(entry["profilelinkmame"].isString());
    EXPECT_EQ(file["profileselect"].asInt(), 0);
    EXPECT_TRUE(IsTimeStampId(entry["profileUUID"].asString()));
    EXPECT_EQ(f.list.GetCurrentUUID(), FromUtf8(entry["profileUUID"].asString()));
    // The current document's path is derived from the identifier alone: folder + identifier +
    // ".Json".
    EXPECT_EQ(f.list.GetCurrentProfilePath(), f.folder + f.list.GetCurrentUUID() + L".Json");

    const Json::Value doc = f.Document(0);
    EXPECT_EQ(doc["profilename"].asString(), "profile1");
    EXPECT_EQ(doc["profileUUID"], entry["profileUUID"]);
    // SelectItem 2 shows the new document's settings were copied from the defaults file.
    EXPECT_EQ(doc["Device"][0]["LightInfo"]["SelectItem"].asInt(), 2);

    // A second start reads the same list back.
    CProfileList again;
    // This second instance gets no SetDeviceKind call; it must read back the existing identifier
    // and create nothing, so the folder still holds two files.
    again.SetPaths(f.folder, f.defaults);
    again.InitProfiles();
    EXPECT_EQ(again.GetCurrentUUID(), f.list.GetCurrentUUID());
    EXPECT_EQ(f.FilesInFolder(), 2u);
}

TEST(ProfileList, AddFillsTheFirstFreeNumberAndStopsAtFifty)
{
    ListFixture f;
    f.list.InitProfiles();
    // AddProfile returns 1 and names the profile with the lowest unused "profileN" number,
    // appending it at the end of the list.
    EXPECT_EQ(f.list.AddProfile(), 1);
    EXPECT_EQ(f.list.AddProfile(), 1);
    EXPECT_EQ(f.Names(), (Names {L"profile1", L"profile2", L"profile3"}));
    EXPECT_EQ(f.list.GetCurSel(), 0);  // the selection stays; the file points at the new one
    EXPECT_EQ(f.ListFile()["profileselect"].asInt(), 2);
    EXPECT_EQ(f.Document(2)["profilename"].asString(), "profile3");
    EXPECT_EQ(f.Document(2)["Device"][0]["LightInfo"]["SelectItem"].asInt(), 2);
    // Profiles made in quick succession never share a document.
    EXPECT_NE(f.list.GetProfileFilePath(1), f.list.GetProfileFilePath(2));

    f.list.SelectProfile(1);
    // Deleting profile2 frees number 2, so the next Add appends "profile2" after "profile3", and
    // the one after that takes 4.
    EXPECT_EQ(f.list.DeleteProfile(), 1);
    EXPECT_EQ(f.Names(), (Names {L"profile1", L"profile3"}));
    EXPECT_EQ(f.list.AddProfile(), 1);
    EXPECT_EQ(f.Names(), (Names {L"profile1", L"profile3", L"profile2"}));
    EXPECT_EQ(f.list.AddProfile(), 1);
    EXPECT_EQ(f.Names().back(), L"profile4");

    // AddProfile returns 0 once 50 profiles exist and adds nothing.
    while (f.Names().size() < 50)
        ASSERT_EQ(f.list.AddProfile(), 1);
    EXPECT_EQ(f.list.AddProfile(), 0);
    EXPECT_EQ(f.list.GetProfileCount(), 50);
    // Copy and import are not limited.
    EXPECT_EQ(f.list.CopyProfile(), 1);
    // The copy takes the count from 50 to 51.
    EXPECT_EQ(f.list.GetProfileCount(), 51);
}

TEST(ProfileList, ANewProfileNeverTakesAnIdentifierThatIsInUse)
{
    ListFixture f;
    f.list.InitProfiles();
    // Documents already sit under the identifiers of the next 100 ms.
    const auto now = std::chrono::system_clock::now();
    // An empty file planted for each identifier of the next 100 ms makes AddProfile step past
    // every occupied name.
    std::vector<std::string> taken;
    for (int ms = 0; ms < 100; ++ms) {
        taken.push_back(ToUtf8(f.folder) + IdAt(now + std::chrono::milliseconds(ms)) + ".Json");
        WriteFileBytes(taken.back(), "");
    }
    EXPECT_EQ(f.list.AddProfile(), 1);
    // Each planted file is still 0 bytes, so none of them was taken over by the new profile.
    for (const std::string& path : taken)
        ASSERT_EQ(fs::file_size(path), 0u) << path;
    EXPECT_EQ(f.Document(1)["profilename"].asString(), "profile2");
}

TEST(ProfileList, NamesAreComparedWithoutRegardToCase)
{
    ListFixture f;
    f.list.InitProfiles();
    // After the rename, "profile1" is free while "PROFILE2" blocks number 2, so the first Add
    // takes 1 and the second takes 3.
    f.list.RenameProfile(L"PROFILE2");
    f.list.AddProfile();
    EXPECT_EQ(f.Names(), (Names {L"PROFILE2", L"profile1"}));
    f.list.AddProfile();
    EXPECT_EQ(f.Names().back(), L"profile3");
    // Case folding also covers letters outside ASCII, such as the umlaut here.
    EXPECT_TRUE(CProfileList::SameName(L"Ärger", L"äRGER"));
}

TEST(ProfileList, CopyAppendsCopyUntilTheNameIsFree)
{
    ListFixture f;
    f.list.InitProfiles();
    // "a COPY" makes "A copy" taken under case-insensitive comparison, so the copy of "A" gets a
    // second " copy".
    f.list.RenameProfile(L"A");
    f.list.AddProfile();
    f.list.SelectProfile(1);
    f.list.RenameProfile(L"a COPY");
    f.list.SelectProfile(0);

    // The source document's settings travel with the copy.
    Json::Value source = f.Document(0);
    // The source document is changed on disk before copying, showing that the copy duplicates that
    // document rather than the defaults.
    source["Device"][0]["LightInfo"]["SelectItem"] = 9;
    f.json.WriteJsonValue(f.list.GetProfileFilePath(0), source);

    EXPECT_EQ(f.list.CopyProfile(), 1);
    EXPECT_EQ(f.Names(), (Names {L"A", L"a COPY", L"A copy copy"}));
    // Unlike Add, Copy leaves profileselect in the list file at the current index.
    EXPECT_EQ(f.list.GetCurSel(), 0);
    EXPECT_EQ(f.ListFile()["profileselect"].asInt(), 0);
    const Json::Value copy = f.Document(2);
    EXPECT_EQ(copy["profilename"].asString(), "A copy copy");
    EXPECT_EQ(copy["profileUUID"].asString(), f.ListFile()["profilelist"][2]["profileUUID"].asString());
    EXPECT_EQ(copy["Device"][0]["LightInfo"]["SelectItem"].asInt(), 9);
}

TEST(ProfileList, ImportTakesTheFileNameAndNumbersRepeats)
{
    ListFixture f;
    f.list.InitProfiles();
    const std::string source = f.home.Path() + "/x.json";
    // The document's own name and identifier are not used: the name comes from the file stem "x"
    // and the identifier is replaced with a fresh timestamp.
    WriteFileBytes(source, R"({"profilename": "ignored", "profileUUID": "../../../etc/passwd",
        "Device": [{"LightInfo": {"SelectItem": 4}}], "Extra": [1, 2]})");
    // Four imports of the same file give "x", "x(1)", "x(2)" and "x(3)".
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f.list.ImportProfile(FromUtf8(source)), 1);
    // Each number comes from the file's own name, not from the last one given.
    EXPECT_EQ(f.Names(), (Names {L"profile1", L"x", L"x(1)", L"x(2)", L"x(3)"}));

    const Json::Value doc = f.Document(3);
    EXPECT_EQ(doc["profilename"].asString(), "x(2)");
    EXPECT_TRUE(IsTimeStampId(doc["profileUUID"].asString()));
    EXPECT_EQ(doc["Device"][0]["LightInfo"]["SelectItem"].asInt(), 4);
    // Members the list does not know, such as "Extra", are carried over unchanged.
    EXPECT_EQ(doc["Extra"].size(), 2u);
    EXPECT_EQ(f.FilesInFolder(), 6u);  // the list and five documents, all inside the folder

    // A freed number is given again, the rest stay as they are.
    ASSERT_EQ(f.list.DeleteProfile(2), 1);
    EXPECT_EQ(f.list.ImportProfile(FromUtf8(source)), 1);
    EXPECT_EQ(f.Names(), (Names {L"profile1", L"x", L"x(2)", L"x(3)", L"x(1)"}));
}

TEST(ProfileList, ImportIgnoresFilesThatAreNotProfileDocuments)
{
    ListFixture f;
    f.list.InitProfiles();
    const std::string dir = f.home.Path() + "/";
    struct Case { const char* name; std::string bytes; };
    // Each case must be rejected with 0: a missing file, non-JSON text, a top-level array or
    // number, an object lacking profileUUID or profilename, nesting 50000 levels deep, and
    // truncated JSON.
    const Case cases[] = {
        {"missing.json", ""},
        {"text.json", "profile"},
        {"array.json", R"([{"profilename": "a", "profileUUID": "b"}])"},
        {"number.json", "42"},
        {"noid.json", R"({"profilename": "a", "Device": []})"},
        {"noname.json", R"({"profileUUID": "a"})"},
        {"deep.json", std::string(50000, '[') + std::string(50000, ']')},
        {"cut.json", R"({"profilename": "a", "profileUUID": "b", "Device": [{"KeyList": [1, 2)"},
    };
    for (const Case& c : cases) {
        // An empty byte string means no file is written, so "missing.json" really does not exist.
        if (!c.bytes.empty())
            WriteFileBytes(dir + c.name, c.bytes);
        EXPECT_EQ(f.list.ImportProfile(FromUtf8(dir + c.name)), 0) << c.name;
    }
    // A directory whose name ends in .json is rejected as well.
    fs::create_directories(dir + "folder.json");
    EXPECT_EQ(f.list.ImportProfile(FromUtf8(dir + "folder.json")), 0);
    EXPECT_EQ(f.list.GetProfileCount(), 1);

    // Odd but well-formed content is imported as it is.
    WriteFileBytes(dir + "odd.json", R"({"profilename": 5, "profileUUID": [], "Device": "none"})");
    EXPECT_EQ(f.list.ImportProfile(FromUtf8(dir + "odd.json")), 1);
    EXPECT_EQ(f.Document(1)["Device"].asString(), "none");
}

TEST(ProfileList, RenameChecksBlankAndTakenNames)
{
    ListFixture f;
    f.list.InitProfiles();
    f.list.AddProfile();
    f.list.SelectProfile(1);
    struct Case { std::wstring name; int result; };
    // Blank or whitespace-only names return 2, a name another profile holds (in any case) returns
    // 0, and the selected profile's own name in any case, or a new name, returns 1.
    for (const Case& c : {Case {L"   ", 2}, Case {L"\t \n", 2}, Case {L"", 2}, Case {L"PROFILE1", 0},
                          Case {L"profile2", 1}, Case {L"Profile2", 1}, Case {L" Spiel ", 1}})
        EXPECT_EQ(f.list.RenameProfile(c.name), c.result) << ToUtf8(c.name);
    EXPECT_EQ(f.Names(), (Names {L"profile1", L" Spiel "}));  // stored as typed
    EXPECT_EQ(f.ListFile()["profilelist"][1]["profilename"].asString(), " Spiel ");
    EXPECT_EQ(f.Document(1)["profilename"].asString(), " Spiel ");
    // The rename rewrites the name inside the document and keeps its Device array.
    EXPECT_TRUE(f.Document(1)["Device"].isArray());

    CProfileList empty;  // nothing selected
    // With no profile selected, renaming returns kRenameTaken.
    EXPECT_EQ(empty.RenameProfile(L"x"), CProfileList::kRenameTaken);
}

TEST(ProfileList, DeleteSelectsTheNeighbourAndRemovesTheDocument)
{
    ListFixture f;
    f.list.InitProfiles();
    EXPECT_EQ(f.list.DeleteProfile(), 0);  // the last profile stays
    f.list.AddProfile();
    f.list.AddProfile();

    // Deleting the last entry selects the one before it, index 1, and removes the deleted
    // profile's document file.
    f.list.SelectProfile(2);
    const std::wstring doc2 = f.list.GetProfileFilePath(2);
    const std::wstring uuid1 = FromUtf8(f.ListFile()["profilelist"][1]["profileUUID"].asString());
    ASSERT_TRUE(fs::exists(ToUtf8(doc2)));
    EXPECT_EQ(f.list.DeleteProfile(), 1);
    EXPECT_FALSE(fs::exists(ToUtf8(doc2)));
    EXPECT_EQ(f.Names(), (Names {L"profile1", L"profile2"}));
    EXPECT_EQ(f.ListFile()["profileselect"].asInt(), 1);
    EXPECT_EQ(f.list.GetCurSel(), 1);
    EXPECT_EQ(f.list.GetCurrentUUID(), uuid1);

    // Deleting index 0 moves the former index 1 to 0; the selection follows the identifier, which
    // is still uuid1.
    f.list.SelectProfile(0);
    const std::wstring doc0 = f.list.GetProfileFilePath(0);
    EXPECT_EQ(f.list.DeleteProfile(), 1);
    EXPECT_FALSE(fs::exists(ToUtf8(doc0)));
    EXPECT_EQ(f.Names(), (Names {L"profile2"}));
    EXPECT_EQ(f.ListFile()["profileselect"].asInt(), 0);
    EXPECT_EQ(f.list.GetCurrentUUID(), uuid1);
    // The folder is left with the list file and the one remaining document.
    EXPECT_EQ(f.FilesInFolder(), 2u);
}

TEST(ProfileList, ResetReplacesTheDocumentButKeepsAHeadsetsCustomEqualisers)
{
    // Runs once per device kind; only the equaliser checks depend on the kind.
    for (int kind : {CProfileList::kKeyboard, CProfileList::kHeadset}) {
        SCOPED_TRACE(kind);
        ListFixture f(kind);
        f.list.InitProfiles();
        f.list.RenameProfile(L"Mine");
        Json::Value doc = f.Document(0);
        doc["Device"][0]["LightInfo"]["SelectItem"] = 7;
        doc["Device"][0]["CustomEQNameInfo"][0]["Name"] = "Bass";
        doc["Device"][0]["CustomEQHzValueInfo"][0][0]["value"] = 12;
        doc["Note"] = "user";
        f.json.WriteJsonValue(f.list.GetProfileFilePath(0), doc);

        // Reset rewrites the document from the defaults but keeps its name and identifier, drops
        // extra members such as Note and restores SelectItem 2. Only for a headset do the custom
        // equaliser name and values survive; a keyboard gets back "factory" and loses
        // CustomEQHzValueInfo.
        EXPECT_EQ(f.list.ResetProfile(), 1);
        const Json::Value back = f.Document(0);
        EXPECT_EQ(back["profilename"].asString(), "Mine");
        EXPECT_EQ(FromUtf8(back["profileUUID"].asString()), f.list.GetCurrentUUID());
        EXPECT_FALSE(back.isMember("Note"));
        EXPECT_EQ(back["Device"][0]["LightInfo"]["SelectItem"].asInt(), 2);
        const bool headset = kind == CProfileList::kHeadset;
        EXPECT_EQ(back["Device"][0]["CustomEQNameInfo"][0]["Name"].asString(), headset ? "Bass" : "factory");
        EXPECT_EQ(back["Device"][0].isMember("CustomEQHzValueInfo"), headset);
    }
}

TEST(ProfileList, ExportWritesTheSelectedDocumentUnchanged)
{
    ListFixture f;
    f.list.InitProfiles();
    f.list.AddProfile();
    f.list.SelectProfile(1);
    // A non-ASCII file name checks the wide-to-UTF-8 path conversion.
    const std::wstring target = f.home.WPath() + L"导出.json";
    EXPECT_EQ(f.list.ExportProfile(target), 1);
    EXPECT_EQ(f.json.ReadJsonValue(target), f.Document(1));
    // The exported bytes must equal FormatJson's output for the document exactly.
    EXPECT_EQ(ReadFileBytes(ToUtf8(target)), CJsonFile::FormatJson(f.Document(1)));

    // A name at the file system's limit is written; a write that fails says so.
    const std::wstring longName = f.home.WPath() + std::wstring(250, L'x') + L".json";
    EXPECT_EQ(f.list.ExportProfile(longName), 1);
    EXPECT_EQ(f.json.ReadJsonValue(longName), f.Document(1));
    // A target in a directory that does not exist makes the export return 0.
    EXPECT_EQ(f.list.ExportProfile(f.home.WPath() + L"no folder/x.json"), 0);

    // With the source document removed, the export returns 0 and creates no target file.
    fs::remove(ToUtf8(f.list.GetProfileFilePath(1)));
    EXPECT_EQ(f.list.ExportProfile(f.home.WPath() + L"none.json"), 0);
    EXPECT_FALSE(fs::exists(f.home.Path() + "/none.json"));
}

TEST(ProfileList, ExportNeverReplacesAFileTheProgramKeeps)
{
    CTempHome home;
    CProfileList list;
    list.SetDeviceKind(CProfileList::kKeyboard);
    // Real data folders under the temporary home are used; a second list for mice supplies a
    // document of another device kind.
    list.SetPaths(GetDeviceDataPath(L"keyboard"), GetDefaultProfilePath(L"keyboard"));
    list.InitProfiles();
    CProfileList mice;
    mice.SetDeviceKind(CProfileList::kMouse);
    mice.SetPaths(GetDeviceDataPath(L"mouse"), GetDefaultProfilePath(L"mouse"));
    mice.InitProfiles();

    const std::wstring data = GetUserDataPath();
    WriteFileBytes(ToUtf8(data + L"macro.config"), R"({"MacroInfo": [{"MacroName": "m", "Guid": "g"}]})");
    // Every path here must be reported by IsProgramFile and refused by ExportProfile with 0, its
    // bytes left as they were.
    const std::wstring owned[] = {data + L"macro.config", list.GetListPath(), mice.GetProfileFilePath(0),
                                  data + L"Simulator/mouse.json", data + L"2024_01_02_03_04_05_006.mac",
                                  data + L"main.ini", data + L"keyboard/new.json"};
    // The Simulator file is created after the array is built and before the loop reads it.
    std::filesystem::create_directories(ToUtf8(data + L"Simulator"));
    WriteFileBytes(ToUtf8(data + L"Simulator/mouse.json"), "{}");
    for (const std::wstring& path : owned) {
        const std::string before = ReadFileBytes(ToUtf8(path));
        EXPECT_TRUE(IsProgramFile(path)) << ToUtf8(path);
        EXPECT_EQ(list.ExportProfile(0, path), 0) << ToUtf8(path);
        EXPECT_EQ(ReadFileBytes(ToUtf8(path)), before) << ToUtf8(path);
    }
    // The file dialog's choice outside those files is written as before.
    for (const std::wstring& path : {data + L"mine.json", home.WPath() + L"elsewhere.json"}) {
        EXPECT_FALSE(IsProgramFile(path));
        EXPECT_EQ(list.ExportProfile(0, path), 1) << ToUtf8(path);
    }
}

TEST(ProfileList, ExportToAPathFromOutsideWritesOnlyNewFilesOrEarlierExports)
{
    CTempHome home;
    CProfileList list;
    list.SetDeviceKind(CProfileList::kKeyboard);
    list.SetPaths(GetDeviceDataPath(L"keyboard"), GetDefaultProfilePath(L"keyboard"));
    list.InitProfiles();
    const std::wstring data = GetUserDataPath();
    WriteFileBytes(ToUtf8(data + L"notes.txt"), "my notes");
    // Valid JSON that is not an exported profile is still refused when the file already exists.
    WriteFileBytes(ToUtf8(data + L"other.json"), R"({"profilename": "x"})");

    // ExportTargetRefusal returns an empty string for an allowed target; otherwise it returns a
    // message, checked here only for the fragment that gives the reason.
    struct Case { std::wstring path; const char* refusal; };
    const Case cases[] = {
        {data + L"new.json", nullptr},
        {data + L"macro.config", "is one of Vantoli's own files"},
        {list.GetListPath(), "is one of Vantoli's own files"},
        {data + L"notes.txt", "exists and is not an exported profile"},
        {data + L"other.json", "exists and is not an exported profile"},
    };
    for (const Case& c : cases) {
        const std::string why = ExportTargetRefusal(c.path);
        if (!c.refusal)
            EXPECT_EQ(why, "") << ToUtf8(c.path);
        else
            EXPECT_NE(why.find(c.refusal), std::string::npos) << ToUtf8(c.path) << ": " << why;
    }
    // What an export wrote may be written again.
    ASSERT_EQ(list.ExportProfile(0, data + L"new.json"), 1);
    EXPECT_EQ(ExportTargetRefusal(data + L"new.json"), "");
}

TEST(ProfileList, ARebuiltDocumentKeepsItsNameAndIdentifierAndCanBeImportedAgain)
{
    ListFixture f;
    f.list.InitProfiles();
    ASSERT_EQ(f.list.RenameProfile(0, L"Mine"), CProfileList::kRenameDone);
    const std::wstring doc = f.list.GetProfileFilePath(0);
    // The document is cut off in the middle of the Device array, so it is no longer valid JSON.
    WriteFileBytes(ToUtf8(doc), "{\"profilename\": \"Mine\", \"Device\": [");

    // The device binds the damaged profile: set aside and rebuilt.
    CKeyboardProfiledata data;
    data.SetDefaultProfilePath(f.defaults);
    data.SetProfilePath(doc);
    data.LoadSection(doc);
    EXPECT_TRUE(std::filesystem::exists(ToUtf8(doc) + ".corrupt"));
    const Json::Value rebuilt = f.json.ReadJsonValue(doc);
    EXPECT_EQ(rebuilt["profilename"].asString(), "Mine");
    EXPECT_EQ(FromUtf8(rebuilt["profileUUID"].asString()), f.list.GetCurrentUUID());

    const std::wstring exported = f.home.WPath() + L"again.json";
    // The rebuilt document exports and imports again; the import is named after the file stem
    // "again".
    ASSERT_EQ(f.list.ExportProfile(0, exported), 1);
    ASSERT_EQ(f.list.ImportProfile(exported), 1);
    EXPECT_EQ(f.Names(), (Names {L"Mine", L"again"}));
}

TEST(ProfileList, AnExportOfADocumentWithoutItsNameCarriesTheNameOfTheList)
{
    ListFixture f;
    f.list.InitProfiles();
    const std::wstring doc = f.list.GetProfileFilePath(0);
    // The document has neither profilename nor profileUUID; the export fills both in from the list
    // entry and keeps Device.
    f.json.WriteJsonValue(doc, CJsonFile::ParseJson(R"({"Device": [{"LightInfo": {"SelectItem": 6}}]})"));
    const std::wstring exported = f.home.WPath() + L"out.json";
    ASSERT_EQ(f.list.ExportProfile(0, exported), 1);
    const Json::Value out = f.json.ReadJsonValue(exported);
    EXPECT_EQ(out["profilename"].asString(), "profile1");
    EXPECT_EQ(FromUtf8(out["profileUUID"].asString()), f.list.GetCurrentUUID());
    EXPECT_EQ(out["Device"][0]["LightInfo"]["SelectItem"].asInt(), 6);
}

TEST(ProfileList, AnUnreadableListIsSetAsideBeforeANewOneIsWritten)
{
    // Unreadable lists and lists whose entries are not objects are kept byte for byte in
    // ".corrupt"; an empty list or empty file is not set aside. Every case ends with a fresh
    // profile1.
    struct Case { const char* name; std::string bytes; bool setAside; };
    const Case cases[] = {
        {"torn", R"({"profilelist": [{"profilename": "Mine", "profileUUID": "2023_04_07_09_05_31_042"})", true},
        {"array", R"([1, 2, 3])", true},
        {"wrong list", R"({"profilelist": "Mine"})", true},
        {"no objects", R"({"profilelist": [1, "two"]})", true},
        {"empty list", R"({"profilelist": []})", false},
        {"empty file", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f;
        // The list is planted before InitProfiles, so the damage is found at start.
        f.WriteList(c.bytes.c_str());
        f.list.InitProfiles();
        EXPECT_EQ(f.Names(), Names {L"profile1"});
        const std::string aside = ToUtf8(f.list.GetListPath()) + ".corrupt";
        EXPECT_EQ(fs::exists(aside), c.setAside);
        if (c.setAside) {
            EXPECT_EQ(ReadFileBytes(aside), c.bytes);
        }
    }
}

TEST(ProfileList, AListDamagedWhileInUseIsRestoredFromTheLastGoodCopy)
{
    ListFixture f;
    f.list.InitProfiles();
    f.list.AddProfile();
    // The list file is broken after start; the next Add still succeeds with all three profiles and
    // keeps the broken bytes in ".corrupt".
    f.WriteList("{ broken");
    EXPECT_EQ(f.list.AddProfile(), 1);
    EXPECT_EQ(f.list.GetProfileCount(), 3);
    EXPECT_EQ(ReadFileBytes(ToUtf8(f.list.GetListPath()) + ".corrupt"), "{ broken");
}

TEST(ProfileList, IdentifiersThatAreNotTimeStampsAreReplaced)
{
    ListFixture f;
    fs::create_directories(f.home.Path() + "/outside");
    // This file sits outside the profile folder and must stay untouched.
    WriteFileBytes(f.home.Path() + "/outside/evil.Json", R"({"profilename": "evil"})");
    WriteFileBytes(ToUtf8(f.folder) + "old name.Json", R"({"profilename": "Old", "Device": [{"LightInfo": {"Light": 3}}]})");
    // The four entries have a relative path that leads out of the folder, a plain name, a number
    // and a valid timestamp; the stored selection 9 is past the end of the list.
    f.WriteList(R"({"profilelist": [
        {"profilename": "Escape", "profileUUID": "../outside/evil"},
        {"profilename": "Old", "profileUUID": "old name"},
        {"profilename": "Number", "profileUUID": 12},
        {"profilename": "Good", "profileUUID": "2023_04_07_09_05_31_042"}], "profileselect": 9})");
    f.list.InitProfiles();

    EXPECT_EQ(f.Names(), (Names {L"Escape", L"Old", L"Number", L"Good"}));
    EXPECT_EQ(f.list.GetCurSel(), 0);  // a stored selection past the list binds the first profile
    const Json::Value file = f.ListFile();
    // Every identifier becomes a timestamp and each document path follows it; the valid one is
    // kept as it was.
    for (Json::ArrayIndex i = 0; i < 4; ++i) {
        const std::string id = file["profilelist"][i]["profileUUID"].asString();
        EXPECT_TRUE(IsTimeStampId(id)) << id;
        EXPECT_EQ(f.list.GetProfileFilePath(static_cast<int>(i)), f.folder + FromUtf8(id) + L".Json");
    }
    EXPECT_EQ(file["profilelist"][3]["profileUUID"].asString(), "2023_04_07_09_05_31_042");
    // A document found in the folder under a plain name moves to the new one.
    EXPECT_EQ(f.Document(1)["Device"][0]["LightInfo"]["Light"].asInt(), 3);
    EXPECT_EQ(f.Document(1)["profileUUID"], file["profilelist"][1]["profileUUID"]);
    // Nothing outside the folder is read, written or deleted.
    EXPECT_EQ(ReadFileBytes(f.home.Path() + "/outside/evil.Json"), R"({"profilename": "evil"})");
    // Deleting the entry whose identifier pointed outside the folder removes nothing out there.
    f.list.SelectProfile(0);
    f.list.DeleteProfile();
    EXPECT_TRUE(fs::exists(f.home.Path() + "/outside/evil.Json"));

    // An identifier edited in after start is repaired when it is selected.
    Json::Value edited = f.ListFile();
    // An absolute path edited into the list on disk makes GetProfileFilePath return an empty
    // string for that entry, and selecting the entry assigns a new timestamp identifier.
    edited["profilelist"][1]["profileUUID"] = "/etc/passwd";
    f.json.WriteJsonValue(f.list.GetListPath(), edited);
    EXPECT_EQ(f.list.GetProfileFilePath(1), L"");
    f.list.SelectProfile(1);
    EXPECT_TRUE(IsTimeStampId(ToUtf8(f.list.GetCurrentUUID())));
    EXPECT_EQ(f.list.GetCurrentProfilePath(), f.folder + f.list.GetCurrentUUID() + L".Json");
}

TEST(ProfileList, EntriesSharingOneDocumentAreGivenOneEach)
{
    ListFixture f;
    const std::string id = "2023_04_07_09_05_31_042";
    // Both list entries point at this one document.
    WriteFileBytes(ToUtf8(f.folder) + id + ".Json", R"({"profilename": "A", "profileUUID": "2023_04_07_09_05_31_042",
        "Device": [{"LightInfo": {"Light": 1}}]})");
    f.WriteList(R"({"profilelist": [{"profilename": "A", "profileUUID": "2023_04_07_09_05_31_042"},
        {"profilename": "B", "profileUUID": "2023_04_07_09_05_31_042"}], "profileselect": 0})");
    f.list.InitProfiles();
    // The first entry keeps the shared document; the second gets its own copy, named "B", with the
    // same Light setting.
    EXPECT_EQ(f.list.GetProfileFilePath(0), f.folder + FromUtf8(id) + L".Json");
    ASSERT_NE(f.list.GetProfileFilePath(1), f.list.GetProfileFilePath(0));
    EXPECT_EQ(f.Document(1)["profilename"].asString(), "B");
    EXPECT_EQ(f.Document(1)["Device"][0]["LightInfo"]["Light"].asInt(), 1);

    // Deleting one of them leaves the other its settings.
    EXPECT_EQ(f.list.DeleteProfile(), 1);
    EXPECT_EQ(f.Names(), Names {L"B"});
    EXPECT_EQ(f.Document(0)["Device"][0]["LightInfo"]["Light"].asInt(), 1);
}

TEST(ProfileList, TabsFollowTheDeviceKind)
{
    using R = CProfileList::TabRule;
    // Each case lists the rule for tabs 1 to 9 of one device kind, so rules[tab - 1] is tab's
    // rule.
    struct Case { int kind; std::array<R, 9> rules; };
    const R L = R::Leave, H = R::Hide, S = R::Show;
    // Kinds are given as plain numbers and tabs are checked one by one for each case.
    for (const Case& c : {Case {1, {L, L, L, L, H, L, L, L, S}}, Case {2, {L, L, L, L, L, L, L, L, L}},
                          Case {3, {L, H, H, H, H, L, L, L, L}}, Case {7, {L, H, H, H, H, S, S, H, L}}})
        for (int tab = 1; tab <= 9; ++tab)
            EXPECT_EQ(CProfileList::GetTabRule(c.kind, tab), c.rules[tab - 1]) << c.kind << " " << tab;
    EXPECT_STREQ(CProfileList::GetTabName(5), L"cursor_Op_tab");
    EXPECT_STREQ(CProfileList::GetTabName(8), L"Virtual7.1_Op_tab");
    // Tab 10 is past the named tabs and gives an empty name.
    EXPECT_STREQ(CProfileList::GetTabName(10), L"");
}
