#include "platform/QuitSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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
        while (calls == before && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(calls, before + 1) << "signal " << sig;
    }
    RemoveQuitSignalHandler();
    struct sigaction now {};
    ::sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
}
