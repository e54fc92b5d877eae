// The program as a user starts it: a second start brings the first to the
// front and leaves with 0; SIGTERM ends it cleanly with 0.
#include "ShellTestSupport.h"

#include "PrivateBus.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <gtest/gtest.h>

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
