/*
 * Repeatedly starts profile_writer_child on one profile document, waits for its "ready" line on a
 * pipe, kills it with SIGKILL and reads the document back. The child saves two variants in turn,
 * so after each kill the light record and every key's assignment low byte must agree on 1 or 2.
 */
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"

#include "TestSupport.h"
#include "platform/StringConv.h"
#include "platform/SystemFolders.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TEST(ProfileSave, AKillDuringASaveLeavesAReadableProfile)
{
    CTempHome home;
    CJsonFile json;
    const std::string path = home.Path() + "/2024_01_01_00_00_00_000.Json";
    Json::Value doc;
    doc["profilename"] = "Mine";
    doc["profileUUID"] = "2024_01_01_00_00_00_000";
    json.WriteJsonValue(FromUtf8(path), doc);
    const std::string child = ToUtf8(GetProgramFolder()) + "profile_writer_child";
    const std::string defaults = ToUtf8(GetDefaultProfilePath(L"keyboard"));

    for (int round = 0; round < 6; ++round) {
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::execl(child.c_str(), child.c_str(), path.c_str(), defaults.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        char ready[8] = {};
        // The child prints its line only after its first save, so the document already holds a
        // Device section when the kill comes.
        ASSERT_GT(::read(out[0], ready, sizeof ready), 0);
        // Delays of 2, 11, 20, 29, 38 and 47 ms spread the kills over different points of the save
        // loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(2 + 9 * round));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(out[0]);

        const Json::Value back = json.ReadJsonValue(FromUtf8(path));
        ASSERT_TRUE(back.isObject()) << "round " << round;
        EXPECT_EQ(back["profilename"].asString(), "Mine");
        const Json::Value& section = back["Device"][0];
        const int variant = section["LightInfo"]["SelectItem"].asInt();
        ASSERT_TRUE(variant == 1 || variant == 2) << variant;
        ASSERT_EQ(section["KeyList"].size(), 170u);
        // Key list and light record come from the same save.
        for (const Json::Value& key : section["KeyList"])
            ASSERT_EQ(key["Assignment"].asInt() & 0xFF, variant);
    }
}
