#include "profiles/DataFolders.h"

#include "TestSupport.h"
#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "platform/SystemFolders.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
    EXPECT_EQ(update, home.WPath() + L"tmp/vantoli-" + std::to_wstring(::geteuid()) + L"/UpdateData/");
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

TEST(DataFolders, TheUpdateFolderIsTheUsersAloneOrThereIsNone)
{
    namespace fs = std::filesystem;
    auto modeOf = [](const std::string& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    {
        CTempHome home;
        const std::string update = ToUtf8(GetUpdateDownloadPath());
        ASSERT_FALSE(update.empty());
        EXPECT_EQ(modeOf(fs::path(update).parent_path().string()), 0700u);
        EXPECT_EQ(modeOf(fs::path(update).parent_path().parent_path().string()), 0700u);
        EXPECT_EQ(GetUpdateDownloadPath(), FromUtf8(update));  // found again as it is
    }

    const std::string own = "vantoli-" + std::to_string(::geteuid());
    struct Case { const char* what; std::function<void(const std::string& tmp)> plant; };
    const Case cases[] = {
        {"a folder open to others", [&](const std::string& tmp) {
             fs::create_directory(tmp + own);
             ::chmod((tmp + own).c_str(), 0777);
         }},
        {"UpdateData readable by others", [&](const std::string& tmp) {
             fs::create_directories(tmp + own + "/UpdateData");
             ::chmod((tmp + own).c_str(), 0700);
             ::chmod((tmp + own + "/UpdateData").c_str(), 0755);
         }},
        {"a symlink to a folder of the user's", [&](const std::string& tmp) {
             fs::create_directory(tmp + "elsewhere");
             ::chmod((tmp + "elsewhere").c_str(), 0700);
             fs::create_directory_symlink(tmp + "elsewhere", tmp + own);
         }},
        {"a symlink for UpdateData", [&](const std::string& tmp) {
             fs::create_directory(tmp + own);
             ::chmod((tmp + own).c_str(), 0700);
             fs::create_directory_symlink(tmp, tmp + own + "/UpdateData");
         }},
        {"a file in its place", [&](const std::string& tmp) { WriteFileBytes(tmp + own, "x"); }},
        {"a folder of another user", [&](const std::string& tmp) {
             fs::create_directory(tmp + own);
             ::chmod((tmp + own).c_str(), 0700);
             if (::geteuid() == 0)
                 ASSERT_EQ(::chown((tmp + own).c_str(), 65534, 65534), 0);
             else
                 ::rmdir((tmp + own).c_str()), fs::create_directory_symlink("/", tmp + own);  // not ours either
         }},
    };
    for (const Case& c : cases) {
        CTempHome home;
        const std::string tmp = home.Path() + "/tmp/";
        fs::create_directories(tmp);
        c.plant(tmp);
        CTraceCapture trace;
        EXPECT_EQ(GetUpdateDownloadPath(), L"") << c.what;
        EXPECT_TRUE(trace.Contains("folder refused")) << c.what;
        EXPECT_FALSE(fs::exists(tmp + "elsewhere/UpdateData")) << c.what;  // nothing made through a link
    }
}
