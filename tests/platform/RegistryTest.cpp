#include "platform/Registry.h"

#include "TestSupport.h"
#include "platform/StringConv.h"

#include <gtest/gtest.h>

TEST(Registry, ValuesAreNeverWrittenToAMissingKey)
{
    CTempHome home;
    CRegistry reg;
    EXPECT_FALSE(reg.KeyExists(CRegistry::kProgramKey));
    EXPECT_FALSE(reg.SetDword(CRegistry::kProgramKey, L"LANGUAGE", 2));
    EXPECT_FALSE(reg.QueryDword(CRegistry::kProgramKey, L"LANGUAGE"));
    EXPECT_FALSE(reg.KeyExists(CRegistry::kProgramKey));  // still not created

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
    EXPECT_FALSE(reg.QueryString(L"SOFTWARE\\Vantoli", L"LANGUAGE"));
}

TEST(Registry, AnUnreadableFileReadsAsEmpty)
{
    CTempHome home;
    CRegistry reg;
    ASSERT_TRUE(reg.CreateKey(CRegistry::kProgramKey));
    WriteFileBytes(ToUtf8(reg.File()), "{ not json");
    EXPECT_FALSE(reg.KeyExists(CRegistry::kProgramKey));
    EXPECT_FALSE(reg.QueryDword(CRegistry::kProgramKey, L"LANGUAGE"));
}
