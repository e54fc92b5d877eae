// The mouse's preview thread and notification threads beside the UI
// thread's changes and frame pushes (ThreadSanitizer set).
#include "MouseDeviceFixture.h"

#include <chrono>
#include <thread>

namespace {

// The fixture is used as-is; TEST_P and the instantiation below run each test once per route.
class MouseThreads : public MouseDeviceTest {};

TEST_P(MouseThreads, ModeChangesFramePushesAndNotificationsRunBesideThePreview)
{
    CTraceCapture trace;
    Connect();
    // The second argument is true only on the receiver route. The listening interface has to be
    // open before the other thread sends notifications.
    ASSERT_TRUE(m_dev.OpenListeningInterface(m_mouse->NotificationPath(Route()), Route() == ESimRoute::Receiver));
    ASSERT_TRUE(m_dev.IsPreviewRunning());
    // Thirty notifications go out 2 ms apart, about 60 ms in all. One in three (i = 0, 3, 6, …)
    // uses the first code. This overlaps the light loop below.
    std::thread presses([&] {
        for (int i = 0; i < 30; ++i) {
            m_mouse->SendNotification(i % 3 == 0 ? 0x1123 : 0x0403);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    ::LightRecord light = m_dev.GetLightInfo();
    light.Speed = 4;
    // There are 200 light changes, each followed by a frame push. They cycle SelectItem through 0
    // to 11 and flip Fx, so they race the preview thread that reads the same light state.
    for (int i = 0; i < 200; ++i) {
        light.SelectItem = static_cast<uint8_t>(i % 12);
        light.Fx = static_cast<uint8_t>(i % 2);
        const auto w = light.ToWords();
        m_dev.SetLightInfo(w[0], w[1], w[2], w[3]);
        m_dev.PushLightFrame();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    presses.join();
    // A nonzero tick count shows that the preview really ran while the changes were made.
    EXPECT_GT(m_dev.Preview().TickCount(), 0u);
    // StopThreads comes after the join, and the trace must then hold the exit line of each thread.
    m_dev.StopThreads();
    EXPECT_FALSE(m_dev.IsPreviewRunning());
    EXPECT_TRUE(trace.Contains("MS灯光线程设定退出"));
    EXPECT_TRUE(trace.Contains("MS 设备同步线程设定退出"));
}

INSTANTIATE_TEST_SUITE_P(ByCableAndReceiver, MouseThreads, ::testing::Values(ESimRoute::Cable, ESimRoute::Receiver),
                         [](const auto& info) { return info.param == ESimRoute::Cable ? "Cable" : "Receiver"; });

}  // namespace
