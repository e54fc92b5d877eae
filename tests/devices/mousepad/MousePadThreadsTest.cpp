// The mousepad's threads against a simulated mousepad: the notification
// thread (traces, the re-read it leads to) and the preview thread (frames
// that reach the pad while an effect runs, nothing while the picture is
// still, its exit traces).
#include "MousePadDeviceFixture.h"

#include <chrono>
#include <utility>
#include <thread>

namespace {

using MousePadThreads = MousePadDeviceTest;

template <typename Pred>
bool WaitFor(Pred pred, int ms = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pred();
}

size_t Count(const CTraceCapture& trace, const std::string& line)
{
    size_t n = 0;
    for (const auto& l : trace.Lines())
        n += l == line ? 1 : 0;
    return n;
}

const std::string kEveryReport = "接收到自动添加设备的同步信息要求  TEST";
const std::string kSyncRequest = "接收到自动添加设备的同步信息要求";

TEST_F(MousePadThreads, EveryNotificationIsTracedAndOnlyTheSyncRequestIsAnswered)
{
    CTraceCapture trace;
    ASSERT_TRUE(Open());
    ASSERT_TRUE(m_dev.OpenListeningInterface(m_pad->NotificationPath(ESimRoute::Cable), false));
    ASSERT_TRUE(m_pad->SendNotification(0x0402));
    ASSERT_TRUE(WaitFor([&] { return Count(trace, kEveryReport) == 1; }));
    ASSERT_TRUE(m_pad->SendNotification(0x0401));
    ASSERT_TRUE(WaitFor([&] { return Count(trace, kEveryReport) == 2 && Count(trace, kSyncRequest) == 1; }));
    ASSERT_TRUE(m_pad->SendNotification(0x1003));
    ASSERT_TRUE(WaitFor([&] { return Count(trace, kEveryReport) == 3; }));
    EXPECT_EQ(Count(trace, kSyncRequest), 1u);

    // The re-read it asks for leaves synchronised lighting and reads the page.
    m_dev.Channel().SetSynchronised(true);
    m_pad->Firmware().ClearLog();
    m_dev.OnDeviceNotify();
    EXPECT_FALSE(m_dev.Channel().IsSynchronised());
    EXPECT_EQ(m_pad->Firmware().CommandCount(0x05), 3u);

    m_dev.CloseListeningInterface(false);
    EXPECT_TRUE(trace.Contains("MS设备同步线程设定退出"));
    EXPECT_TRUE(trace.Contains("线程退出：：对象处于激发状态\n"));
}

TEST_F(MousePadThreads, ThePreviewStreamsWhileTheWaveRunsAndSleepsOnASteadyColour)
{
    CTraceCapture trace;
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    ASSERT_TRUE(m_dev.IsPreviewRunning());
    m_dev.SetDirectStreaming(true);
    SetLight(CMousePadPreview::kWave, 4, 4, 1, 1, 0, 0, 0);

    // The wave moves: new frames reach the pad.
    auto& fw = m_pad->Firmware();
    const uint32_t before = fw.StreamFrameCount();
    ASSERT_TRUE(WaitFor([&] {
        m_dev.PushLightFrame();
        return fw.StreamFrameCount() >= before + 3;
    }));

    // A steady colour is drawn once; then nothing is stepped or sent.
    SetLight(CMousePadPreview::kSteady, 4, 4, 1, 0, 0, 255, 0);
    ASSERT_TRUE(WaitFor([&] { return m_dev.Preview().IsStill(); }));
    m_dev.PushLightFrame();
    const auto frame = fw.ReadMemory(ESimMemory::StreamFrame, 0, 3);
    EXPECT_EQ(frame, (std::vector<uint8_t>{0, 254, 0}));
    const uint64_t steps = m_dev.Preview().Steps();
    const uint32_t sent = fw.StreamFrameCount();
    for (int i = 0; i < 40; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        m_dev.PushLightFrame();
    }
    EXPECT_EQ(m_dev.Preview().Steps(), steps);
    EXPECT_EQ(fw.StreamFrameCount(), sent);

    // A new light wakes it.
    SetLight(CMousePadPreview::kBreathing, 4, 4, 1, 0, 0, 0, 255);
    EXPECT_TRUE(WaitFor([&] { return m_dev.Preview().Steps() > steps + 2; }));

    m_dev.StopThreads();
    EXPECT_TRUE(trace.Contains("MS灯光线程设定退出"));
}

TEST_F(MousePadThreads, WhileSynchronisedThePreviewLeavesTheFrameAlone)
{
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    SetLight(CMousePadPreview::kWave, 4, 4, 1, 1, 0, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return m_dev.Preview().Steps() > 2; }));
    m_dev.Channel().SetSynchronised(true);
    // A pass under way ends: the step count holds still.
    uint64_t seen = m_dev.Preview().Steps();
    ASSERT_TRUE(WaitFor([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        const uint64_t now = m_dev.Preview().Steps();
        return std::exchange(seen, now) == now;
    }));
    for (int i = 0; i < kLights; ++i)
        m_dev.SetLedEntry(i, CLightEngine::Pack(1, 2, 3, 200));
    const uint64_t steps = m_dev.Preview().Steps();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(m_dev.Preview().Steps(), steps);
    for (int i = 0; i < kLights; ++i)
        EXPECT_EQ(m_dev.GetLedEntry(i), CLightEngine::Pack(1, 2, 3, 200));
    m_dev.Channel().SetSynchronised(false);
    EXPECT_TRUE(WaitFor([&] { return m_dev.Preview().Steps() > steps; }));
}

}  // namespace
