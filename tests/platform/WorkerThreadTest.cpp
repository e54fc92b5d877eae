/*
 * Exercises CWorkerThread. Start runs a body that is handed a stop event, refuses a second body
 * while one is running, and accepts a new one once the body has returned by itself. Stop sets that
 * event, waits up to its deadline and reports Signalled or Timeout, tracing fixed text for each
 * outcome. A thread that misses its deadline is detached and must still finish after its owner is
 * destroyed.
 */
#include "platform/WorkerThread.h"

#include "TestSupport.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono;

TEST(WorkerThread, StopsAPollingBodyAndWritesTheSignalledMessage)
{
    CTraceCapture trace;
    std::atomic<int> rounds{0};
    CWorkerThread worker;
    ASSERT_TRUE(worker.Start("MS灯光线程", [&](const CEvent& stop) {
        // Wait(1) times out once per millisecond until Stop sets the event, so rounds counts the
        // polls and the loop ends on Signalled.
        while (stop.Wait(1) == EWaitResult::Timeout)
            ++rounds;
    }));
    EXPECT_FALSE(worker.Start("again", [](const CEvent&) {}));  // one at a time
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(worker.Stop(1000), EWaitResult::Signalled);
    EXPECT_GT(rounds.load(), 0);
    EXPECT_FALSE(worker.IsRunning());
    const auto lines = trace.Lines();
    // Stop traces two lines: the name given to Start followed by fixed text, then the text for the
    // wait result.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "MS灯光线程设定退出");
    EXPECT_EQ(lines[1], "线程退出：：对象处于激发状态\n");
}

TEST(WorkerThread, AThreadMissingItsDeadlineIsReportedAndDetached)
{
    CTraceCapture trace;
    CEvent release;
    std::atomic<bool> ended{false};
    {
        CWorkerThread worker;
        worker.Start("", [&](const CEvent&) {  // ignores its stop event
            release.Wait(kInfinite);
            ended = true;
        });
        const auto start = steady_clock::now();
        EXPECT_EQ(worker.Stop(50, kWindowThreadExitMessages), EWaitResult::Timeout);
        EXPECT_LT(steady_clock::now() - start, milliseconds(1000));
        EXPECT_TRUE(trace.Contains("所有对象处于非激发状态，超时"));
    }
    // The owner is gone; the detached thread still ends safely.
    release.Set();
    for (int i = 0; i < 200 && !ended; ++i)
        std::this_thread::sleep_for(milliseconds(5));
    EXPECT_TRUE(ended);
    std::this_thread::sleep_for(milliseconds(20));  // let it leave its state
}

TEST(WorkerThread, RestartsAfterTheBodyEndedByItself)
{
    CWorkerThread worker;
    std::atomic<int> runs{0};
    ASSERT_TRUE(worker.Start("", [&](const CEvent&) { ++runs; }));
    while (worker.IsRunning())
        std::this_thread::sleep_for(milliseconds(1));
    ASSERT_TRUE(worker.Start("", [&](const CEvent&) { ++runs; }));
    EXPECT_EQ(worker.Stop(1000), EWaitResult::Signalled);
    EXPECT_EQ(runs.load(), 2);
}
