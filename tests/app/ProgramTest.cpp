// The program as a user starts it: a second start brings the first to the
// front and leaves with 0; SIGTERM ends it cleanly with 0.
#include "ShellTestSupport.h"

#include "PrivateBus.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <gtest/gtest.h>

#include "platform/StringConv.h"
#include "profiles/JsonFile.h"

#include <filesystem>
#include <map>

namespace {

QProcessEnvironment ProgramEnvironment(const std::string& bus)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(bus));
    // No real system bus for the test's programs.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/vantoli-test-system-bus"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VANTOLI_TRACE"), QStringLiteral("1"));
    env.remove(QStringLiteral("VANTOLI_SIMULATE"));
    return env;
}

}  // namespace

TEST(Program, ASecondStartBringsTheFirstToTheFrontAndSigtermEndsItCleanly)
{
    CTempHome home;  // the programs' registry and data stay in here
    CPrivateBus bus;
    ASSERT_FALSE(bus.Address().empty());
    const QString program = QStringLiteral(VANTOLI_BIN_DIR "/vantoli");

    QProcess first;
    first.setProcessEnvironment(ProgramEnvironment(bus.Address()));
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(5000));

    QDBusConnection conn = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), QStringLiteral("program-test"));
    ASSERT_TRUE(conn.isConnected());
    ASSERT_TRUE(PumpUntil([&] { return conn.interface()->isServiceRegistered(QStringLiteral("org.vantoli.Vantoli")).value(); }, 10000));
    // The window is up once its trace says so.
    QByteArray firstOut;
    ASSERT_TRUE(PumpUntil([&] {
        firstOut += first.readAllStandardError();
        return firstOut.contains("InitWindow");
    }, 10000));

    QProcess second;
    second.setProcessEnvironment(ProgramEnvironment(bus.Address()));
    second.start(program, {});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(PumpUntil([&] {
        firstOut += first.readAllStandardError();
        return firstOut.contains("main window: brought to the front");
    }, 5000));

    first.terminate();  // SIGTERM, as a desktop session ends programs
    ASSERT_TRUE(first.waitForFinished(10000));
    firstOut += first.readAllStandardError();
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(firstOut.contains("退出测试")) << firstOut.toStdString();
    EXPECT_TRUE(firstOut.contains("同步灯光线程设定退出"));
    // The program's registry key exists after a run.
    EXPECT_FALSE(ReadFileBytes(home.Path() + "/config/Vantoli/registry.json").empty());
    QDBusConnection::disconnectFromBus(QStringLiteral("program-test"));
}

namespace {

// Every file below a folder with its content.
std::map<std::string, std::string> FilesBelow(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[e.path().string()] = ReadFileBytes(e.path().string());
    return files;
}

// Starts the program and waits until its window is up.
bool StartProgram(QProcess& p, const std::string& bus, QByteArray& out, const char* simulate = nullptr)
{
    QProcessEnvironment env = ProgramEnvironment(bus);
    if (simulate)
        env.insert(QStringLiteral("VANTOLI_SIMULATE"), QString::fromLatin1(simulate));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VANTOLI_BIN_DIR "/vantoli"), {});
    if (!p.waitForStarted(5000))
        return false;
    return PumpUntil([&] {
        out += p.readAllStandardError();
        return out.contains("InitWindow");
    }, 15000);
}

}  // namespace

TEST(Program, AStartInAnotherSessionOfTheSameUserSaysSoAndTouchesNoFile)
{
    CTempHome home;
    CPrivateBus bus, otherBus;  // a second login has a session bus of its own
    ASSERT_FALSE(bus.Address().empty());
    ASSERT_FALSE(otherBus.Address().empty());
    QProcess first;
    QByteArray firstOut;
    ASSERT_TRUE(StartProgram(first, bus.Address(), firstOut));
    Pump(500);
    const auto before = FilesBelow(home.Path());

    QProcess second;
    QByteArray secondOut;
    second.setProcessEnvironment(ProgramEnvironment(otherBus.Address()));
    second.start(QStringLiteral(VANTOLI_BIN_DIR "/vantoli"), {});
    ASSERT_TRUE(second.waitForStarted(5000));
    EXPECT_TRUE(PumpUntil([&] {
        secondOut += second.readAllStandardError();
        return secondOut.contains("Vantoli already runs for this user");
    }, 15000)) << secondOut.toStdString();
    // The message waits for the user; the program does not go on to its window.
    Pump(300);
    secondOut += second.readAllStandardError();
    EXPECT_EQ(second.state(), QProcess::Running);
    EXPECT_FALSE(secondOut.contains("InitWindow")) << secondOut.toStdString();
    second.terminate();
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(FilesBelow(home.Path()), before);

    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
}

TEST(Program, OversizedDocumentsAreSetAsideUnreadLeftoversRemovedAndSigtermStillEndsTheProgram)
{
    CTempHome home;
    CPrivateBus bus;
    ASSERT_FALSE(bus.Address().empty());
    const std::string data = home.Path() + "/data/Vantoli/";
    std::filesystem::create_directories(data + "keyboard");
    // A macro list of 15 MB that is valid JSON, and a gigabyte of list that
    // takes no disk.
    std::string macros = "{\"MacroInfo\": [";
    while (macros.size() < (15u << 20))
        macros += "{\"MacroName\": \"m\", \"Guid\": \"2024_01_02_03_04_05_006\"},";
    macros += "{}]}";
    WriteFileBytes(data + "macro.config", macros);
    WriteFileBytes(data + "keyboard/ProfileList.ini", "{");
    std::filesystem::resize_file(data + "keyboard/ProfileList.ini", 1ull << 30);
    // What a save killed mid-write leaves behind.
    WriteFileBytes(data + "keyboard/.vt-Ab12Cd", "{\"profilelist\": [");

    QProcess program;
    QByteArray out;
    ASSERT_TRUE(StartProgram(program, bus.Address(), out, "keyboard"));
    // The keyboard's first read binds its profile list: rebuilt, the big one kept aside.
    EXPECT_TRUE(PumpUntil([&] {
        out += program.readAllStandardError();
        return std::filesystem::exists(data + "keyboard/ProfileList.ini.corrupt") &&
               std::filesystem::exists(data + "macro.config.corrupt");
    }, 20000));
    EXPECT_EQ(std::filesystem::file_size(data + "macro.config.corrupt"), macros.size());
    EXPECT_EQ(std::filesystem::file_size(data + "keyboard/ProfileList.ini.corrupt"), 1ull << 30);
    EXPECT_FALSE(std::filesystem::exists(data + "keyboard/.vt-Ab12Cd"));

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    out += program.readAllStandardError();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << out.toStdString();
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(CJsonFile().ReadJsonValue(FromUtf8(data + "keyboard/ProfileList.ini"))["profilelist"].isArray());
}
