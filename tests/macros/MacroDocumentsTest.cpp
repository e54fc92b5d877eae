/*
 * Tests of the macro list in macro.config and the .mac files beside it, each run in a fresh
 * temporary folder that SetUp hands to the documents object. The helpers read and write the list
 * file directly, so each test checks what is stored on disk as well as what the object answers.
 * The tests cover numbering of new macros and the limit on them, renaming, how delays are shown,
 * event round trips, entries whose Guid is no time-stamp identifier, deleting, importing and
 * exporting, a list that is not JSON, malformed macro files, and key codes after a delete.
 */
#include "TestSupport.h"

#include "macros/MacroDocuments.h"
#include "macros/MacroEvent.h"
#include "macros/MacroImage.h"
#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "profiles/JsonFile.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class CMacroDocumentsTest : public ::testing::Test {
protected:
    void SetUp() override { m_docs.SetFolder(m_home.WPath()); }

    std::string Path(const std::string& name) const { return m_home.Path() + "/" + name; }
    void WriteList(const std::string& json) { WriteFileBytes(Path("macro.config"), json); }
    Json::Value ReadList() const { return CJsonFile::ParseJson(ReadFileBytes(Path("macro.config"))); }

    CTempHome m_home;
    CMacroDocuments m_docs;
};

// macro_1 and Macro_3 already exist, and free numbers are found without regard to case. The first
// Add takes 2, the second skips 3 and takes 4, and both are appended after the existing entries.
TEST_F(CMacroDocumentsTest, NewMacrosTakeTheSmallestFreeNumberWithoutRegardToCase)
{
    WriteList(R"({"MacroInfo":[{"MacroName":"macro_1","Guid":"2024_03_05_14_07_09_042"},)"
              R"({"MacroName":"Macro_3","Guid":"2024_03_05_14_07_09_043"}]})");
    EXPECT_EQ(m_docs.Add(), L"macro_2");
    EXPECT_EQ(m_docs.Add(), L"macro_4");

    const Json::Value list = ReadList();
    ASSERT_EQ(list["MacroInfo"].size(), 4u);
    EXPECT_EQ(list["MacroInfo"][2]["MacroName"].asString(), "macro_2");
    EXPECT_EQ(list["MacroInfo"][3]["MacroName"].asString(), "macro_4");
    // Each new macro has its own time-stamp identifier.
    const std::string g2 = list["MacroInfo"][2]["Guid"].asString();
    const std::string g3 = list["MacroInfo"][3]["Guid"].asString();
    EXPECT_TRUE(IsTimeStampId(g2));
    EXPECT_TRUE(IsTimeStampId(g3));
    EXPECT_NE(g2, g3);
}

// Once kMaxMacros entries exist, Add returns an empty name and leaves the list file unchanged byte
// for byte.
TEST_F(CMacroDocumentsTest, AFullListTakesNoMoreMacros)
{
    for (int i = 0; i < CMacroDocuments::kMaxMacros; ++i)
        ASSERT_FALSE(m_docs.Add().empty()) << i;
    const std::string before = ReadFileBytes(Path("macro.config"));
    EXPECT_EQ(m_docs.Add(), L"");
    EXPECT_EQ(ReadFileBytes(Path("macro.config")), before);
    EXPECT_EQ(m_docs.Count(), CMacroDocuments::kMaxMacros);
}

TEST_F(CMacroDocumentsTest, RenameRules)
{
    WriteList(R"({"MacroInfo":[{"MacroName":"macro_1","Guid":"2024_03_05_14_07_09_042"},)"
              R"({"MacroName":"macro_2","Guid":"2024_03_05_14_07_09_043"}]})");
    using R = CMacroDocuments::ERename;
    struct Case { int index; std::wstring name; R result; std::string stored; };
    // The cases run in order on one list, so each sees the name the previous one stored. Names are
    // trimmed. A blank or empty name, or a bad index, is refused. Another entry's name is taken
    // whatever its case, but an entry may take its own name in other letters.
    for (const Case& c : std::initializer_list<Case>{
             {1, L"   ", R::Refused, "macro_2"},
             {1, L"", R::Refused, "macro_2"},
             {-1, L"Jump", R::Refused, "macro_2"},
             {1, L"MACRO_1", R::NameTaken, "macro_2"},
             {1, L"  Jump shot ", R::Renamed, "Jump shot"},
             {1, L"JUMP SHOT", R::Renamed, "JUMP SHOT"},  // its own name in other letters
             {1, L"\u8DF3\u8DC3", R::Renamed, "\xE8\xB7\xB3\xE8\xB7\x83"},
         }) {
        EXPECT_EQ(m_docs.Rename(c.index, c.name), c.result) << ToUtf8(c.name);
        EXPECT_EQ(ReadList()["MacroInfo"][1]["MacroName"].asString(), c.stored);
        // Entry 0 never changes, whatever happens to entry 1.
        EXPECT_EQ(ReadList()["MacroInfo"][0]["MacroName"].asString(), "macro_1");
    }
}

TEST_F(CMacroDocumentsTest, StoredDelaysShowAsTheirFieldHoldsThem)
{
    struct Case { Json::Value delay; std::string shown; };
    // A string delay is read up to its first non-digit and capped at 65535, so "12ab" shows 12. A
    // string with no leading digit, a negative one, and any value that is not a string all show 0;
    // the number 300 shows 0.
    for (const Case& c : std::initializer_list<Case>{
             {"300", "300"}, {"0", "0"}, {"65534", "65534"}, {"65535", "65535"}, {"70000", "65535"},
             {"99999999999999999999", "65535"}, {"", "0"}, {"abc", "0"}, {"12ab", "12"}, {"-5", "0"},
             {Json::Value(300), "0"}, {Json::Value(Json::nullValue), "0"}}) {
        Json::Value e(Json::objectValue);
        e["Delay"] = c.delay;
        EXPECT_EQ(MacroEvent::DelayText(e), c.shown) << c.delay.toStyledString();
    }
}

// The file stores Version 64, the macro's name and Guid, actions as "down" and "up" and delays as
// strings, and it loads back into the same events.
TEST_F(CMacroDocumentsTest, EventsRoundTripThroughTheMacroFile)
{
    ASSERT_EQ(m_docs.Add(), L"macro_1");
    const std::vector<Json::Value> events = {MacroEvent::Make(true, 0x04, MacroEvent::kTypeKey, 300),
                                             MacroEvent::Make(false, 0x04, MacroEvent::kTypeKey, 0)};
    ASSERT_TRUE(m_docs.SaveEvents(0, events));
    const Json::Value file = CJsonFile::ParseJson(ReadFileBytes(NativePath(m_docs.FilePath(0))));
    EXPECT_EQ(file["Version"].asInt(), 64);
    EXPECT_EQ(file["MacroName"].asString(), "macro_1");
    EXPECT_EQ(file["Guid"].asString(), m_docs.Guid(0));
    ASSERT_EQ(file["Events"].size(), 2u);
    EXPECT_EQ(file["Events"][0]["Action"].asString(), "down");
    EXPECT_EQ(file["Events"][0]["Delay"].asString(), "300");
    EXPECT_EQ(file["Events"][1]["Action"].asString(), "up");
    EXPECT_EQ(m_docs.LoadEvents(0), events);
}

// No Guid here is a time-stamp identifier: a relative path, an absolute path, a plain name, a time
// stamp followed by a path, and a number. With the entry that is not an object, these make six
// entries, and none of them has a file path, loads, saves or exports.
TEST_F(CMacroDocumentsTest, AGuidThatIsNotATimeStampIsAMacroWithoutAFile)
{
    std::filesystem::create_directories(Path("inner"));
    WriteFileBytes(Path("outside.mac"), R"({"Events":[{"Action":"down","Button":4,"Delay":"1","Type":10}]})");
    WriteFileBytes(Path("inner/victim.mac"), "keep me");
    // The data folder is "inner/"; every entry tries to reach a file beside it.
    m_docs.SetFolder(m_home.WPath() + L"inner/");
    WriteFileBytes(Path("inner/macro.config"),
                   R"({"MacroInfo":[{"MacroName":"a","Guid":"../outside"},{"MacroName":"b","Guid":"/etc/passwd"},)"
                   R"({"MacroName":"c","Guid":"victim"},{"MacroName":"d","Guid":"2024_03_05_14_07_09_042/../../outside"},)"
                   R"({"MacroName":"e","Guid":5},"not an entry"]})");
    m_docs.Load();
    ASSERT_EQ(m_docs.Count(), 6);
    for (int i = 0; i < m_docs.Count(); ++i) {
        EXPECT_EQ(m_docs.FilePath(i), L"") << i;
        EXPECT_TRUE(m_docs.LoadEvents(i).empty()) << i;
        EXPECT_FALSE(m_docs.SaveEvents(i, {MacroEvent::Make(true, 1, 1, 0)})) << i;
        EXPECT_FALSE(m_docs.Export(i, m_home.WPath() + L"exported.mac")) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(Path("exported.mac")));
    // The entry that is not an object has no name.
    EXPECT_EQ(m_docs.Name(5), L"");

    // Deleting such a macro removes its entry and no file.
    EXPECT_EQ(m_docs.Delete(0), 0);
    EXPECT_EQ(m_docs.Delete(1), 1);
    EXPECT_EQ(ReadFileBytes(Path("inner/victim.mac")), "keep me");
    EXPECT_TRUE(std::filesystem::exists(Path("outside.mac")));
    EXPECT_EQ(m_docs.Count(), 4);
    EXPECT_EQ(m_docs.Name(0), L"b");
}

// The other entries keep their names after a delete, so macro_3 is not renamed; an index past the
// end or below zero answers -1.
TEST_F(CMacroDocumentsTest, DeleteRemovesTheFileAndTheEntry)
{
    m_docs.Add();
    m_docs.Add();
    m_docs.Add();
    const std::wstring middle = m_docs.FilePath(1);
    ASSERT_TRUE(m_docs.SaveEvents(1, {MacroEvent::Make(true, 1, 1, 0)}));
    ASSERT_TRUE(std::filesystem::exists(NativePath(middle)));
    EXPECT_EQ(m_docs.Delete(1), 1);
    EXPECT_FALSE(std::filesystem::exists(NativePath(middle)));
    EXPECT_EQ(m_docs.Names(), (std::vector<std::wstring>{L"macro_1", L"macro_3"}));
    EXPECT_EQ(ReadList()["MacroInfo"].size(), 2u);
    EXPECT_EQ(m_docs.Delete(2), -1);
    EXPECT_EQ(m_docs.Delete(-1), -1);
}

// The import takes the next free name and keeps the file's bytes exactly, CR LF included; the name
// and Guid inside the file are not used for the entry.
TEST_F(CMacroDocumentsTest, ImportAndExportCopyBytesAndTheImportTakesANewName)
{
    const std::string bytes = "{\r\n   \"Events\" : [ { \"Action\" : \"down\", \"Button\" : 5, \"Delay\" : \"7\", "
                              "\"Type\" : 10 } ],\r\n   \"Guid\" : \"../x\",\r\n   \"MacroName\" : \"theirs\"\r\n}\r\n";
    WriteFileBytes(Path("source.mac"), bytes);
    m_docs.Add();
    EXPECT_EQ(m_docs.Import(m_home.WPath() + L"source.mac"), L"macro_2");
    EXPECT_EQ(ReadFileBytes(NativePath(m_docs.FilePath(1))), bytes);
    ASSERT_EQ(m_docs.LoadEvents(1).size(), 1u);
    EXPECT_EQ(MacroEvent::DelayOf(m_docs.LoadEvents(1)[0]), 7u);

    ASSERT_TRUE(m_docs.Export(1, m_home.WPath() + L"copy.mac"));
    EXPECT_EQ(ReadFileBytes(Path("copy.mac")), bytes);

    // A source that cannot be read adds nothing.
    EXPECT_EQ(m_docs.Import(m_home.WPath() + L"missing.mac"), L"");
    EXPECT_EQ(m_docs.Count(), 2);
}

// A list that is not JSON loads as empty. The first Add then keeps the old text in
// macro.config.corrupt before writing a new list with the one entry.
TEST_F(CMacroDocumentsTest, AListThatIsNotJsonIsEmptyAndSetAsideBeforeItIsReplaced)
{
    WriteList("not json at all");
    m_docs.Load();
    EXPECT_EQ(m_docs.Count(), 0);
    EXPECT_EQ(m_docs.Add(), L"macro_1");
    EXPECT_EQ(ReadFileBytes(Path("macro.config.corrupt")), "not json at all");
    EXPECT_EQ(ReadList()["MacroInfo"].size(), 1u);
}

// A top level that is not an object, or Events that is not an array, gives no events. Every
// element of an Events array becomes an event whatever its type, and each of them encodes into
// four bytes and counts as no press.
TEST_F(CMacroDocumentsTest, MacroFilesOfEveryShapeLoadWithoutFault)
{
    struct Case { std::string text; size_t events; };
    for (const Case& c : std::initializer_list<Case>{
             {"", 0}, {"[]", 0}, {"{\"Events\":5}", 0}, {"{\"Events\":{}}", 0},
             {"{\"Events\":[1,\"x\",null,{}]}", 4}, {"{\"Events\":[{\"Action\":7,\"Button\":\"x\",\"Type\":[]}]}", 1}}) {
        const std::vector<Json::Value> events = CMacroDocuments::ParseEvents(c.text);
        EXPECT_EQ(events.size(), c.events) << c.text;
        for (const Json::Value& e : events) {
            uint8_t bytes[4];
            MacroEvent::Encode(e, bytes);
            EXPECT_FALSE(MacroEvent::IsPress(e));
        }
    }
}

// 0x70 or 0x71 in the top byte plays the macro numbered in the next byte. Deleting macro 1 turns
// codes for it into the default 0x020004 and moves macro 2 down to 1; it leaves macro 0, 0x72
// codes and other codes unchanged.
TEST(MacroKeysTest, DeletingAMacroRenumbersTheKeysThatPlayLaterOnes)
{
    struct Case { int32_t code; int32_t expected; };
    const int32_t def = 0x020004;
    // Macro 1 of 0..2 is deleted.
    for (const Case& c : std::initializer_list<Case>{
             {0x700000, 0x700000}, {0x700100, def}, {0x710105, def}, {0x700200, 0x700100},
             {0x710203, 0x710103}, {0x020005, 0x020005}, {0x720200, 0x720200}}) {
        EXPECT_EQ(MacroKeys::Renumbered(c.code, def, 1), c.expected) << std::hex << c.code;
    }
    // Only a macro type plays a macro: 0x020100 has 1 in the same byte yet plays none.
    EXPECT_TRUE(MacroKeys::PlaysMacro(0x710105, 1));
    EXPECT_FALSE(MacroKeys::PlaysMacro(0x020100, 1));
}

}  // namespace
