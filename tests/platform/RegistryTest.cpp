/*
 * Tests the JSON-file registry and the start-up steps that use it. Values go only into keys that
 * exist, survive a new object reading the file, and keep their DWORD or string type. A file that
 * cannot be used, by its content, depth or size, is kept under a ".corrupt" name while start-up
 * recreates the program key and language. Keys and values of the wrong shape read as missing and
 * are overwritten in place.
 */
#include "platform/Registry.h"

#include "TestSupport.h"
#include "platform/StringConv.h"
#include "settings/LanguageList.h"

#include <filesystem>
#include <gtest/gtest.h>

// The queries return optionals, so EXPECT_FALSE means no value was found.
TEST(Registry, ValuesAreNeverWrittenToAMissingKey)
{
    CTempHome home;
    CRegistry reg;
    EXPECT_FALSE(reg.KeyExists(CRegistry::kProgramKey));
    EXPECT_FALSE(reg.SetDword(CRegistry::kProgramKey, L"LANGUAGE", 2));
    EXPECT_FALSE(reg.QueryDword(CRegistry::kProgramKey, L"LANGUAGE"));
    EXPECT_FALSE(reg.KeyExists(CRegistry::kProgramKey));  // still not created

    // EnsureProgramKey creates the key and fills DisplayVersion with the built version string.
    ASSERT_TRUE(reg.EnsureProgramKey());
    EXPECT_EQ(reg.QueryString(CRegistry::kProgramKey, L"DisplayVersion"), std::wstring(L"" VANTOLI_VERSION));
    ASSERT_TRUE(reg.SetDword(CRegistry::kProgramKey, L"LANGUAGE", 2));
}

TEST(Registry, ValuesSurviveARestartAndKeepTheirType)
{
    CTempHome home;
    {
        CRegistry reg;
        ASSERT_TRUE(reg.CreateKey(L"SOFTWARE\\Vantoli"));
        ASSERT_TRUE(reg.SetDword(L"SOFTWARE\\Vantoli", L"LANGUAGE", 7));
        ASSERT_TRUE(reg.SetString(L"SOFTWARE\\Vantoli", L"Name", L"键盘"));
    }
    CRegistry reg;  // a new object reads the file again
    EXPECT_EQ(reg.QueryDword(L"software\\vantoli", L"LANGUAGE"), 7u);  // key names ignore case
    EXPECT_EQ(reg.QueryString(L"SOFTWARE\\Vantoli", L"Name"), std::wstring(L"键盘"));
    EXPECT_FALSE(reg.QueryDword(L"SOFTWARE\\Vantoli", L"Name"));   // a string is not a DWORD
    // The type check holds both ways: a DWORD does not read as a string.
    EXPECT_FALSE(reg.QueryString(L"SOFTWARE\\Vantoli", L"LANGUAGE"));
}

TEST(Registry, AnUnreadableFileReadsAsEmpty)
{
    CTempHome home;
    CRegistry reg;
    ASSERT_TRUE(reg.CreateKey(CRegistry::kProgramKey));
    // KeyExists then reports false, so the object goes by the file's current bytes, not by what
    // CreateKey left behind.
    WriteFileBytes(ToUtf8(reg.File()), "{ not json");
    EXPECT_FALSE(reg.KeyExists(CRegistry::kProgramKey));
    EXPECT_FALSE(reg.QueryDword(CRegistry::kProgramKey, L"LANGUAGE"));
}

TEST(Registry, AFileThatCannotBeUsedIsSetAsideAndStartUpGoesOn)
{
    struct Case { const char* what; std::string text; };
    for (const Case& c : std::initializer_list<Case>{
             {"not JSON", "{ \"SOFTWARE\\\\Vantoli\" : "},
             {"not an object", "[ 1, 2 ]"},
             {"nested arrays thousands deep", std::string(5000, '[') + std::string(5000, ']')},
             {"nested objects thousands deep", [] {
                  std::string s;
                  for (int i = 0; i < 3000; ++i)
                      s += "{\"a\":";
                  return s + "1" + std::string(3000, '}');
              }()}}) {
        CTempHome home;
        CRegistry reg;
        // The registry file's folder is made first so the bad text is in place before any registry
        // call.
        std::filesystem::create_directories(std::filesystem::path(ToUtf8(reg.File())).parent_path());
        WriteFileBytes(ToUtf8(reg.File()), c.text);

        // What the start does: the program's key, then the saved language.
        EXPECT_FALSE(reg.KeyExists(CRegistry::kProgramKey)) << c.what;
        // With nothing usable saved, the language index falls back to 0.
        EXPECT_EQ(GetSavedLanguageIndex(reg, LoadLanguageList()), 0) << c.what;
        ASSERT_TRUE(reg.EnsureProgramKey()) << c.what;
        EXPECT_TRUE(SaveLanguageId(reg, 1033)) << c.what;
        EXPECT_EQ(reg.QueryDword(CRegistry::kProgramKey, L"LANGUAGE"), 1033u) << c.what;
        // The unusable file is kept beside the new one.
        EXPECT_EQ(ReadFileBytes(ToUtf8(reg.File()) + ".corrupt"), c.text) << c.what;
    }
}

TEST(Registry, AFileTooLargeIsSetAsideUnread)
{
    CTempHome home;
    CRegistry reg;
    const std::string file = ToUtf8(reg.File());
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    WriteFileBytes(file, "{");
    std::filesystem::resize_file(file, 1ull << 30);  // sparse: no disk, and it must take no memory
    EXPECT_FALSE(reg.KeyExists(CRegistry::kProgramKey));
    // The file keeps its full size under the ".corrupt" name.
    EXPECT_EQ(std::filesystem::file_size(file + ".corrupt"), 1ull << 30);
    ASSERT_TRUE(reg.EnsureProgramKey());
    EXPECT_TRUE(SaveLanguageId(reg, 1033));
    EXPECT_EQ(reg.QueryDword(CRegistry::kProgramKey, L"LANGUAGE"), 1033u);
}

// The file is valid JSON, so it is kept and read, but each value breaks one shape rule.
TEST(Registry, ValuesAndKeysOfTheWrongShapeReadAsMissingAndCanBeWritten)
{
    CTempHome home;
    CRegistry reg;
    std::filesystem::create_directories(std::filesystem::path(ToUtf8(reg.File())).parent_path());
    // Key names sort upper case first: the first spelling of the key is not
    // an object, the second is.
    const std::string text = R"({
        "SOFTWARE\\Vantoli" : 5,
        "software\\vantoli" : {
            "LANGUAGE" : { "type" : [ "REG_DWORD" ], "data" : 3 },
            "Name" : { "type" : "REG_SZ", "data" : [ 1 ] },
            "Count" : { "type" : "REG_DWORD", "data" : -1 },
            "Flat" : "REG_SZ",
            "NoData" : { "type" : "REG_DWORD" }
        }
    })";
    WriteFileBytes(ToUtf8(reg.File()), text);

    // The key is found through its object-valued spelling, despite the number stored under the
    // other spelling.
    EXPECT_TRUE(reg.KeyExists(CRegistry::kProgramKey));
    // The shape rules broken, in order: type not a string, data not a string, negative DWORD,
    // value not an object, data missing.
    EXPECT_FALSE(reg.QueryDword(CRegistry::kProgramKey, L"LANGUAGE"));
    EXPECT_FALSE(reg.QueryString(CRegistry::kProgramKey, L"Name"));
    EXPECT_FALSE(reg.QueryDword(CRegistry::kProgramKey, L"Count"));
    EXPECT_FALSE(reg.QueryString(CRegistry::kProgramKey, L"Flat"));
    EXPECT_FALSE(reg.QueryDword(CRegistry::kProgramKey, L"NoData"));
    EXPECT_EQ(GetSavedLanguageIndex(reg, LoadLanguageList()), 0);

    ASSERT_TRUE(SaveLanguageId(reg, 1033));
    // The value written is read back under a differently cased name.
    EXPECT_EQ(reg.QueryDword(CRegistry::kProgramKey, L"language"), 1033u);
    ASSERT_TRUE(reg.EnsureProgramKey());
    EXPECT_EQ(reg.QueryString(CRegistry::kProgramKey, L"DisplayVersion"), std::wstring(L"" VANTOLI_VERSION));
    // A usable file is updated in place, not set aside.
    EXPECT_FALSE(std::filesystem::exists(ToUtf8(reg.File()) + ".corrupt"));
    // Writing other values does not make Count readable.
    EXPECT_EQ(reg.QueryDword(CRegistry::kProgramKey, L"Count"), std::nullopt);
}
