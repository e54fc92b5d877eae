// The window message queue across threads (run under ThreadSanitizer).
#include "TestSupport.h"
#include "UiTestWindow.h"

#include "platform/StringConv.h"
#include "ui/ResourceManager.h"
#include "ui/qt/QtPlatform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class UiWindow : public ::testing::Test {
protected:
    // Drains whatever the test left queued while m_platform, which is destroyed after TearDown,
    // still exists.
    void TearDown() override { PumpEvents(); }
    CQtPlatform m_platform;
};

TEST_F(UiWindow, SendMessageFromThreadsPostAndRegisteredNames)
{
    CUiTestWindow w(LR"(<Window size="100,100"><Control/></Window>)");
    ASSERT_TRUE(w.Open());
    std::atomic<LRESULT> result{-1};
    // result starts at -1 so the loop below can tell an unanswered send from the answer 0. The
    // main thread is the UI thread, so without pumping the sender would never be answered.
    std::thread t([&] { result = w.SendMessage(WM_USER + 5, 42, 0); });
    // The sender waits until the UI thread handled it.
    while (result == -1)
        PumpEvents(1);
    t.join();
    EXPECT_EQ(result, 0);
    ASSERT_FALSE(w.messages.empty());
    EXPECT_EQ(w.messages.back(), (std::pair<UINT, WPARAM>{WM_USER + 5, 42}));
    EXPECT_TRUE(w.PostMessage(WM_USER + 6, 7, 0));
    EXPECT_NE(w.messages.back().first, static_cast<UINT>(WM_USER + 6));  // queued, not yet handled
    PumpEvents();
    EXPECT_EQ(w.messages.back(), (std::pair<UINT, WPARAM>{WM_USER + 6, 7}));
    UINT a = CWindowWnd::RegisterWindowMessage(L"Vantoli");
    EXPECT_EQ(CWindowWnd::RegisterWindowMessage(L"Vantoli"), a);
    EXPECT_NE(CWindowWnd::RegisterWindowMessage(L"Game_Start"), a);
    // Registered ids start at 0xC000, as in the Windows API, and the same name gives the same id.
    EXPECT_GE(a, 0xC000u);
    // A window that is gone answers a waiting sender with 0 instead of hanging it.
    auto* gone = new CUiTestWindow(LR"(<Window size="10,10"><Control/></Window>)");
    ASSERT_TRUE(gone->Open());
    std::atomic<bool> sent{false};
    std::thread t2([&] {
        gone->SendMessage(WM_USER + 9, 0, 0);
        sent = true;
    });
    // The pause lets t2 block inside SendMessage before the window is deleted under it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    delete gone;
    t2.join();
    EXPECT_TRUE(sent);
    w.Close(0);
}

TEST_F(UiWindow, ManyThreadsSendAndPostConcurrently)
{
    CUiTestWindow w(LR"(<Window size="50,50"><Control/></Window>)");
    ASSERT_TRUE(w.Open());
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    // Four threads of 50 rounds give 200 messages with ids WM_USER+100 to +103. Odd rounds send
    // and even rounds post, while names are registered at the same time.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                if (i % 2)
                    w.SendMessage(WM_USER + 100 + t, static_cast<WPARAM>(i), 0);
                else
                    w.PostMessage(WM_USER + 100 + t, static_cast<WPARAM>(i), 0);
                (void)CWindowWnd::RegisterWindowMessage(L"name" + std::to_wstring(i % 5));
            }
            ++done;
        });
    // The threads' sends wait for this thread to handle them, so it must keep pumping until all
    // four are done.
    while (done < 4)
        PumpEvents(1);
    for (auto& th : threads)
        th.join();
    // Handles posts that were queued after the last pump of the loop.
    PumpEvents();
    int seen = 0;
    for (const auto& m : w.messages)
        seen += m.first >= WM_USER + 100 && m.first < WM_USER + 104;
    EXPECT_EQ(seen, 200);
    w.Close(0);
}

}
