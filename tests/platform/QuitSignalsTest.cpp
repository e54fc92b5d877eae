/*
 * Tests the quit signal handler in this process and in a child process. SIGTERM and SIGINT must
 * each reach the installed callback exactly once through the event loop, and removal restores the
 * default action. A child whose loop is blocked still ends, by the signal's own action, once
 * kQuitGraceMs has passed.
 */
#include "platform/QuitSignals.h"

#include "platform/StringConv.h"
#include "platform/SystemFolders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

TEST(QuitSignals, TermAndIntReachTheEventLoopAsOneQuitCall)
{
    int calls = 0;
    ASSERT_TRUE(InstallQuitSignalHandler([&] { ++calls; }));
    for (int sig : {SIGTERM, SIGINT}) {
        const int before = calls;
        ::raise(sig);  // the process survives: the handler only wakes the loop
        QElapsedTimer t;
        t.start();
        // The callback runs only while events are processed, so events are pumped in 10 ms slices,
        // for up to 5 s, until the count changes.
        while (calls == before && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(calls, before + 1) << "signal " << sig;
    }
    RemoveQuitSignalHandler();
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}

TEST(QuitSignals, TermEndsAProgramWhoseEventLoopIsBlocked)
{
    struct SCase {
        QStringList args;
        QProcess::ExitStatus status;
    };
    // Running: the clean way, exit code 0. Blocked: the signal's own action
    // once the grace is over, instead of the minute the loop is stuck.
    const SCase cases[] = {{{}, QProcess::NormalExit}, {{QStringLiteral("blocked")}, QProcess::CrashExit}};
    for (const SCase& c : cases) {
        QProcess child;
        child.start(QString::fromStdString(ToUtf8(GetProgramFolder()) + "quit_signal_child"), c.args);
        ASSERT_TRUE(child.waitForStarted(5000));
        // Waiting for "ready" makes sure the handler is installed before SIGTERM is sent; sent
        // earlier, the signal would meet the default action.
        ASSERT_TRUE(child.waitForReadyRead(10000));
        EXPECT_EQ(child.readAllStandardOutput().trimmed().toStdString(), "ready");
        QElapsedTimer t;
        t.start();
        // On Unix, terminate sends SIGTERM.
        child.terminate();
        ASSERT_TRUE(child.waitForFinished(20000)) << "still running after SIGTERM";
        EXPECT_EQ(child.exitStatus(), c.status);
        if (c.status == QProcess::NormalExit)
            EXPECT_EQ(child.exitCode(), 0);
        else
            EXPECT_GE(t.elapsed(), kQuitGraceMs - 50) << "the watch waits for the clean way first";
    }
}
