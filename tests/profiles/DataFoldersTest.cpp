/*
 * Tests the folder helpers and CDataFolderLock against a temporary home. Paths are built from the
 * XDG variables, and folders are created as they are asked for. The update folder below the
 * temporary folder is accepted only when it and its parent are real directories of the user's with
 * mode 0700; otherwise the path is empty and a refusal is traced. The lock gives the user data
 * folder to one holder at a time and, when taken, deletes the leftover temporaries of interrupted
 * saves.
 */
#include "profiles/DataFolders.h"
#include "profiles/DataFolderLock.h"

#include "TestSupport.h"
#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "platform/SystemFolders.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

TEST(DataFolders, UserFoldersAreCreatedOnDemandBelowTheXdgFolders)
{
    CTempHome home;
    const std::wstring user = GetUserDataPath();
    // The expected paths show that CTempHome puts the data folder at <home>/data and the temporary
    // folder at <home>/tmp.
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
    // A relative XDG_DATA_HOME is ignored, and the folder falls back to $HOME/.local/share/.
    EXPECT_EQ(GetLocalAppDataFolder(), home.WPath() + L".local/share/");
}

TEST(DataFolders, TheUpdateFolderIsTheUsersAloneOrThereIsNone)
{
    namespace fs = std::filesystem;
    // Returns the permission bits of the entry itself, not of a link target, or 0 when lstat
    // fails.
    auto modeOf = [](const std::string& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    {
        CTempHome home;
        const std::string update = ToUtf8(GetUpdateDownloadPath());
        ASSERT_FALSE(update.empty());
        // Because the path ends with a slash, the first parent_path is UpdateData itself and the
        // second is vantoli-<uid>; both must be 0700.
        EXPECT_EQ(modeOf(fs::path(update).parent_path().string()), 0700u);
        EXPECT_EQ(modeOf(fs::path(update).parent_path().parent_path().string()), 0700u);
        EXPECT_EQ(GetUpdateDownloadPath(), FromUtf8(update));  // found again as it is
    }

    const std::string own = "vantoli-" + std::to_string(::geteuid());
    struct Case { const char* what; std::function<void(const std::string& tmp)> plant; };
    // Each case plants something in the temporary folder before the path is asked for, and every
    // one must be refused.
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
             // As root, the folder is handed to another owner id; otherwise it is replaced by a
             // link to /, which is not the user's either.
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
        // An empty path is the refusal; no other location is offered instead.
        EXPECT_EQ(GetUpdateDownloadPath(), L"") << c.what;
        EXPECT_TRUE(trace.Contains("folder refused")) << c.what;
        EXPECT_FALSE(fs::exists(tmp + "elsewhere/UpdateData")) << c.what;  // nothing made through a link
    }
}

TEST(DataFolderLock, OneHolderAtATimeAndTheNextOneOnceItIsGone)
{
    CTempHome home;
    CDataFolderLock first;
    ASSERT_TRUE(first.Acquire());
    // Acquire creates the lock file, named by DataFolderLockName, in the user data folder.
    EXPECT_TRUE(std::filesystem::exists(ToUtf8(GetUserDataPath()) + ToUtf8(DataFolderLockName())));

    CDataFolderLock second;
    // A second object in the same process is refused while the first holds the lock, and its
    // IsHeld stays false.
    EXPECT_FALSE(second.Acquire());
    EXPECT_FALSE(second.IsHeld());
    first.Release();
    EXPECT_TRUE(second.Acquire());

    // A start that waits gets the folder as soon as the holder leaves.
    CDataFolderLock third;
    std::thread leave([&second] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        second.Release();
    });
    // Given a wait of 10000, Acquire keeps trying and succeeds once the other thread releases,
    // about 200 ms in.
    EXPECT_TRUE(third.Acquire({}, 10000));
    leave.join();
}

TEST(DataFolderLock, TakingItRemovesOnlyTheTemporariesOfInterruptedSaves)
{
    CTempHome home;
    const std::string data = ToUtf8(GetUserDataPath());
    std::filesystem::create_directories(data + "keyboard/deeper");
    std::filesystem::create_directories(data + ".vt-folder");
    // A stale temporary is a regular file named .vt- plus six letters or digits, directly in the
    // data folder or one folder below. Other lengths, other prefixes, deeper files, folders and
    // links all survive.
    const std::vector<std::string> stale = {data + ".vt-Ab12Cd", data + "keyboard/.vt-zzzzzz"};
    const std::vector<std::string> kept = {data + ".vt-toolong1", data + "x.vt-abcdef", data + "macro.config",
                                           data + "keyboard/deeper/.vt-qwerty", data + ".vt-abc"};
    for (const std::string& f : stale)
        WriteFileBytes(f, "torn");
    for (const std::string& f : kept)
        WriteFileBytes(f, "kept");
    std::filesystem::create_symlink(data + "macro.config", data + ".vt-link12");

    CDataFolderLock lock;
    ASSERT_TRUE(lock.Acquire());
    for (const std::string& f : stale)
        EXPECT_FALSE(std::filesystem::exists(f)) << f;
    for (const std::string& f : kept)
        EXPECT_EQ(ReadFileBytes(f), "kept") << f;
    EXPECT_TRUE(std::filesystem::is_directory(data + ".vt-folder"));
    EXPECT_TRUE(std::filesystem::is_symlink(data + ".vt-link12"));
}

TEST(DataFolderLock, WhereNoLockCanBeHadTheProgramRunsWithoutOneAndRemovesNothing)
{
    CTempHome home;
    const std::string data = ToUtf8(GetUserDataPath());
    // A link where the lock file belongs is not followed.
    std::filesystem::create_symlink(home.Path() + "/elsewhere", data + ToUtf8(DataFolderLockName()));
    WriteFileBytes(data + ".vt-Ab12Cd", "maybe another writer's");
    CDataFolderLock lock;
    // Acquire still returns true so the program runs, but IsHeld is false, the link target is not
    // created and the temporaries are left alone, since another writer may own them.
    EXPECT_TRUE(lock.Acquire());
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_FALSE(std::filesystem::exists(home.Path() + "/elsewhere"));
    EXPECT_TRUE(std::filesystem::exists(data + ".vt-Ab12Cd"));
}
