/*
 * Checks how the language list is read from a JSON config, either the shipped one or a file given
 * by path, and how a language id kept in the registry is turned back into a position in such a
 * list; each test that writes files works in its own temporary home.
 */
#include "settings/LanguageList.h"

#include "TestSupport.h"
#include "platform/Registry.h"
#include "platform/StringConv.h"

#include <gtest/gtest.h>

TEST(LanguageList, TheShippedListHasChineseFirstAndEnglish)
{
    const auto list = LoadLanguageList();
    ASSERT_GE(list.size(), 2u);
    // The shipped list must put lan_cn.xml at index 0, which is also the index returned when
    // nothing usable is stored.
    EXPECT_EQ(list[0].file, "lan_cn.xml");
    bool english = false;
    for (const auto& e : list)
        english = english || e.file == "lan_en.xml";
    EXPECT_TRUE(english);
}

TEST(LanguageList, TheStoredIdNotTheIndexSelectsTheLanguage)
{
    CTempHome home;
    CRegistry reg;
    const std::string dir = home.Path() + "/";
    WriteFileBytes(dir + "a.config", R"({"Language":[{"Language_ID":2052,"Language_file":"lan_cn.xml"},
                                                     {"Language_ID":1033,"Language_file":"lan_en.xml"}]})");
    // The same languages, reordered.
    WriteFileBytes(dir + "b.config", R"({"Language":[{"Language_ID":1033,"Language_file":"lan_en.xml"},
                                                     {"Language_ID":2052,"Language_file":"lan_cn.xml"}]})");
    const auto a = LoadLanguageList(FromUtf8(dir + "a.config"));
    const auto b = LoadLanguageList(FromUtf8(dir + "b.config"));

    EXPECT_EQ(GetSavedLanguageIndex(reg, a), 0);   // nothing stored
    {
        CTraceCapture trace;
        EXPECT_FALSE(SaveLanguageId(reg, 1033));   // the key is opened, never created
        // The success message is traced only after a write that worked.
        EXPECT_FALSE(trace.Contains("写成功！"));
    }
    ASSERT_TRUE(reg.EnsureProgramKey());
    CTraceCapture trace;
    ASSERT_TRUE(SaveLanguageId(reg, 1033));
    EXPECT_TRUE(trace.Contains("写成功！"));
    // The same id 1033 resolves to 1 in a and to 0 in b, so the lookup searches the list for the
    // entry whose Language_ID matches rather than keeping a position.
    EXPECT_EQ(GetSavedLanguageIndex(reg, a), 1);
    EXPECT_EQ(GetSavedLanguageIndex(reg, b), 0);

    SaveLanguageId(reg, 9999);                     // matches no entry
    EXPECT_EQ(GetSavedLanguageIndex(reg, a), 0);
    EXPECT_EQ(GetSavedLanguageIndex(reg, {}), 0);  // no list
}

TEST(LanguageList, MalformedListsReadAsEmptyOrSkipBadEntries)
{
    CTempHome home;
    const std::string dir = home.Path() + "/";
    WriteFileBytes(dir + "bad.config", "{ \"Language\": 5 }");
    // In mixed, the bare 7 is dropped. The entry with a string id and a numeric name is kept with
    // id 0 and an empty name. The third keeps its id, which gives two entries.
    WriteFileBytes(dir + "mixed.config", R"({"Language":[7, {"Language_ID":"x","Language_name":3}, {"Language_ID":1033}]})");
    // A missing file and a Language value that is not an array both give an empty list rather than
    // an error.
    EXPECT_TRUE(LoadLanguageList(FromUtf8(dir + "missing.config")).empty());
    EXPECT_TRUE(LoadLanguageList(FromUtf8(dir + "bad.config")).empty());
    const auto mixed = LoadLanguageList(FromUtf8(dir + "mixed.config"));
    ASSERT_EQ(mixed.size(), 2u);
    EXPECT_EQ(mixed[0].id, 0u);
    EXPECT_EQ(mixed[0].name, "");
    EXPECT_EQ(mixed[1].id, 1033u);
}
