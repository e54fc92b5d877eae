/*
 * Checks CEvent's two reset modes, WaitAny and waking across threads. A manual-reset event stays
 * signalled until Reset. An auto-reset event is consumed by one successful wait. WaitAny returns
 * the lowest set index, -1 on timeout and -2 for an empty pointer list.
 */
#include "platform/Event.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono;

TEST(Event, ManualResetStaysSetAutoResetIsTakenOnce)
{
    CEvent manual(true);
    EXPECT_EQ(manual.Wait(0), EWaitResult::Timeout);
    manual.Set();
    EXPECT_EQ(manual.Wait(0), EWaitResult::Signalled);
    EXPECT_EQ(manual.Wait(0), EWaitResult::Signalled);
    manual.Reset();
    EXPECT_EQ(manual.Wait(0), EWaitResult::Timeout);

    // The second argument starts the auto-reset event signalled, so the first zero-length wait
    // takes it and the second times out.
    CEvent automatic(false, true);
    EXPECT_EQ(automatic.Wait(0), EWaitResult::Signalled);
    EXPECT_EQ(automatic.Wait(0), EWaitResult::Timeout);
}

TEST(Event, WaitAnyGivesLowestSetIndexAndTimesOut)
{
    CEvent stop, done, other;
    done.Set();
    other.Set();
    // Both done and other are set, and the lower index, 1, wins. Once stop is set, index 0 takes
    // precedence.
    EXPECT_EQ(WaitAny({&stop, &done, &other}, 0), 1);
    stop.Set();
    EXPECT_EQ(WaitAny({&stop, &done, &other}, 0), 0);

    CEvent idle1, idle2;
    const auto start = steady_clock::now();
    EXPECT_EQ(WaitAny({&idle1, &idle2}, 50), -1);
    // A timeout must not return early: at least 50 ms has to pass.
    EXPECT_GE(steady_clock::now() - start, milliseconds(50));
    EXPECT_EQ(WaitAny(nullptr, 0, 0), -2);
}

TEST(Event, SetFromAnotherThreadWakesAWaiter)
{
    CEvent ev(false);
    std::thread t([&] {
        std::this_thread::sleep_for(milliseconds(20));
        ev.Set();
    });
    // Blocks with no time limit until the other thread sets the event about 20 ms later.
    EXPECT_EQ(ev.Wait(kInfinite), EWaitResult::Signalled);
    t.join();
}

TEST(Event, AutoResetWakesExactlyOneOfManyWaiters)
{
    CEvent ev(false);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (ev.Wait(300) == EWaitResult::Signalled)
                ++woken;
        });
    // Gives all four threads time to start waiting before the single Set. Waiters left unwoken
    // time out after 300 ms.
    std::this_thread::sleep_for(milliseconds(30));
    ev.Set();
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(woken.load(), 1);
}
