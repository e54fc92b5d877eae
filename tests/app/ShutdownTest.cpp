// Shutdown: every thread slot is stopped with its fixed message, within the
// per-slot bound even when a thread hangs.
#include "ShellTestSupport.h"

#include "TestSupport.h"
#include "platform/Event.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <memory>

namespace {

class Shutdown : public ::testing::Test {
protected:
    void SetUp() override { LoadShippedSkin(); }
    void TearDown() override { CResourceManager::Instance().Reset(); }
    CTempHome home;
    CQtPlatform platform;
};

int CountLines(const CTraceCapture& trace, const std::string& text)
{
    int n = 0;
    for (const auto& l : trace.Lines())
        n += l.find(text) != std::string::npos;
    return n;
}

}  // namespace

TEST_F(Shutdown, AThreadHangingInAReadDoesNotHoldTheProgramPastItsSlotBound)
{
    CTraceCapture trace;
    auto release = std::make_shared<CEvent>(true);
    auto ended = std::make_shared<CEvent>(true);
    {
        CRecordingShellWnd wnd(NoBusOptions());
        ASSERT_TRUE(wnd.CreateMainWindow());
        Pump();
        EXPECT_TRUE(wnd.Threads().IsRunning(CThreadSlots::kSyncLightSlot));
        // Stands for a device thread blocked in a read that never looks at its stop event.
        ASSERT_TRUE(wnd.Threads().Start(3, "", [release, ended](const CEvent&) {
            release->Wait(kInfinite);
            ended->Set();
        }));
        // A well-behaved one.
        ASSERT_TRUE(wnd.Threads().Start(4, "", [](const CEvent& stop) { stop.Wait(kInfinite); }));

        QElapsedTimer clock;
        clock.start();
        wnd.Exit();  // what the tray menu's "exit" and SIGTERM do
        ASSERT_TRUE(PumpUntil([&] { return !wnd.IsWindow(); }, 5000));
        const qint64 ms = clock.elapsed();
        // One slot hangs: at most its 1000 ms, plus slack for a loaded machine.
        EXPECT_LT(ms, 2500);
        EXPECT_GE(ms, 900);
        EXPECT_FALSE(wnd.Threads().IsRunning(4));
    }
    EXPECT_TRUE(trace.Contains("退出测试"));
    EXPECT_EQ(CountLines(trace, "所有对象处于非激发状态，超时"), 1);
    EXPECT_EQ(CountLines(trace, "所有对象处于激发状态"), 2);  // slots 4 and 8
    EXPECT_TRUE(trace.Contains("同步灯光线程设定退出"));

    // Let the detached thread end so that it does not outlive the test.
    release->Set();
    EXPECT_EQ(ended->Wait(5000), EWaitResult::Signalled);
}
