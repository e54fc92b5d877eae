/*
 * Tests single-instance claiming on a private D-Bus daemon. The first object takes the name and
 * becomes primary. Each later start, run as a child process, exits with OtherNotified and runs the
 * primary's activate handler once. An unreachable bus gives NoBus, and the name is free again
 * after the primary object is destroyed.
 */
#include "platform/SingleInstance.h"

#include "PrivateBus.h"

#include "platform/SystemFolders.h"
#include "platform/StringConv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Runs a second start while this process keeps serving its bus calls.
int RunSecondStart(const std::string& service, const std::string& address)
{
    QProcess child;
    child.start(QString::fromStdString(ToUtf8(GetProgramFolder()) + "single_instance_child"),
                {QString::fromStdString(service), QString::fromStdString(address)});
    QElapsedTimer timer;
    timer.start();
    // 10 ms waits alternate with event processing, up to 10 s, so this process can answer the
    // child's notification while the child runs.
    while (child.state() != QProcess::NotRunning && timer.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        child.waitForFinished(10);
    }
    // A crash or timeout gives -1, distinct from every exit code the child uses.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
}

} // namespace

TEST(SingleInstance, ASecondStartBringsTheFirstForwardAndLeaves)
{
    CPrivateBus bus;
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
    const std::string service = "org.vantoli.Test";

    CSingleInstance first(service, bus.Address());
    int activations = 0;
    first.SetActivateHandler([&] { ++activations; });
    ASSERT_EQ(first.Claim(), CSingleInstance::EResult::Primary);

    EXPECT_EQ(RunSecondStart(service, bus.Address()), static_cast<int>(CSingleInstance::EResult::OtherNotified));
    // The count can be checked as soon as RunSecondStart returns, because the handler ran during
    // its event pumping.
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(RunSecondStart(service, bus.Address()), static_cast<int>(CSingleInstance::EResult::OtherNotified));
    EXPECT_EQ(activations, 2);
}

TEST(SingleInstance, WithoutABusTheProgramRunsAlone)
{
    CSingleInstance alone("org.vantoli.Test", "unix:path=/nonexistent/vantoli-bus");
    EXPECT_EQ(alone.Claim(), CSingleInstance::EResult::NoBus);
}

TEST(SingleInstance, TheNameIsFreeAgainAfterThePrimaryEnds)
{
    CPrivateBus bus;
    ASSERT_FALSE(bus.Address().empty());
    {
        CSingleInstance first("org.vantoli.Test", bus.Address());
        ASSERT_EQ(first.Claim(), CSingleInstance::EResult::Primary);
    }
    // Destroying the primary releases the name, so a new start becomes primary.
    EXPECT_EQ(RunSecondStart("org.vantoli.Test", bus.Address()), static_cast<int>(CSingleInstance::EResult::Primary));
}
