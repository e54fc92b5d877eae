#include "profiles/DataFolders.h"

#include "TestSupport.h"
#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "platform/SystemFolders.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

TEST(DataFolders, UserFoldersAreCreatedOnDemandBelowTheXdgFolders)
{
    CTempHome home;
    const std::wstring user = GetUserDataPath();
    EXPECT_EQ(user, home.WPath() + L"data/Vantoli/");
    EXPECT_TRUE(std::filesystem::is_directory(ToUtf8(user)));
    const std::wstring keyboard = GetDeviceDataPath(L"keyboard");
    EXPECT_EQ(keyboard, user + L"keyboard/");
    EXPECT_TRUE(std::filesystem::is_directory(ToUtf8(keyboard)));
    const std::wstring update = GetUpdateDownloadPath();
    EXPECT_EQ(update, home.WPath() + L"tmp/UpdateData/");
    EXPECT_TRUE(std::filesystem::is_directory(ToUtf8(update)));
    EXPECT_EQ(GetDefaultProfilePath(L"MousePad"), GetProgramFolder() + L"DefaultData/MousePad.Json");
}

TEST(DataFolders, MissingXdgParentsAreCreatedAndRelativeValuesIgnored)
{
    CTempHome home;
    ::setenv("XDG_DATA_HOME", (home.Path() + "/a/b/c").c_str(), 1);
    EXPECT_EQ(GetUserDataPath(), home.WPath() + L"a/b/c/Vantoli/");
    EXPECT_TRUE(std::filesystem::is_directory(home.Path() + "/a/b/c/Vantoli"));

    ::setenv("XDG_DATA_HOME", "relative/path", 1);
    ::setenv("HOME", home.Path().c_str(), 1);
    EXPECT_EQ(GetLocalAppDataFolder(), home.WPath() + L".local/share/");
}
