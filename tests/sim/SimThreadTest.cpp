// The simulated devices under several threads at once: the host's command
// and listener threads on one side, a test driving events on the other. Runs
// under ThreadSanitizer.
#include "SimBusFixture.h"

#include "sim/SimProtocol.h"

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono;

TEST_F(CSimBusTest, EventsAndMemoryReadsRaceTheHostSafely)
{
    CSimDevice& keyboard = Add(ESimKind::Keyboard);
    ASSERT_TRUE(keyboard.PlugReceiver());
    CCommandChannel channel;
    channel.SetSleepFunction([](uint32_t) {});
    ASSERT_TRUE(OpenChannel(channel, keyboard, ESimRoute::Receiver));

    CHidDevice listener;
    ASSERT_TRUE(listener.Open(keyboard.NotificationPath(ESimRoute::Receiver), true, false, true, false));
    std::atomic<int> notes{0};
    std::thread listen([&] {
        uint8_t report[64];
        uint32_t n = 0;
        while (listener.ReadReport(report, sizeof report, &n, kInfinite))
            if (FirstUsage(listener, report, n) == 0x0401)
                ++notes;
    });

    std::atomic<bool> done{false};
    std::atomic<int> unexpected{0};
    std::thread host([&] {
        uint8_t block[46] = {1, 2, 3};
        uint8_t back[46];
        for (int i = 0; i < 150; ++i) {
            for (int r : {channel.BeginConfig(), channel.WriteParameters(block, 46, 0), channel.ReadParameters(back, 46, 0),
                          channel.EndConfig()})
                if (r != 1 && r != -101)
                    ++unexpected;
        }
        done = true;
    });

    // The host's rounds may end before the first notification is read: go on
    // (for a second at most) until the listener has seen one.
    int round = 0;
    while (!done || (notes == 0 && round < 5000)) {
        keyboard.SetPoweredOn(round % 3 != 0);
        keyboard.SetBattery(static_cast<uint8_t>(round % 101));
        keyboard.SendNotification(0x0401);
        (void)keyboard.Firmware().ReadMemory(ESimMemory::Parameters, 0, 46);
        (void)keyboard.Firmware().Log();
        (void)keyboard.Paths(ESimRoute::Receiver);
        ++round;
        std::this_thread::sleep_for(microseconds(200));
    }
    host.join();
    keyboard.SetPoweredOn(true);
    EXPECT_EQ(unexpected.load(), 0);

    // Closing the listener from this thread ends its endless read.
    listener.Close();
    listen.join();
    EXPECT_GT(notes.load(), 0);
}

TEST_F(CSimBusTest, UnpluggingWhileTheHostWritesNeitherHangsNorCrashes)
{
    CSimDevice& mouse = Add(ESimKind::Mouse);
    ASSERT_TRUE(mouse.PlugCable());
    CCommandChannel channel;
    channel.SetSleepFunction([](uint32_t) {});
    ASSERT_TRUE(OpenChannel(channel, mouse, ESimRoute::Cable));

    std::atomic<bool> stop{false};
    std::atomic<int> ok{0}, failed{0};
    std::thread host([&] {
        const std::vector<uint8_t> frame(45, 0x7F);
        while (!stop) {
            const int r = channel.StreamLighting(frame.data(), 45);
            (r == 1 ? ok : failed)++;
            if (r != 1)
                std::this_thread::sleep_for(milliseconds(1));
        }
    });
    while (ok.load() < 20)
        std::this_thread::sleep_for(milliseconds(1));
    const auto start = steady_clock::now();
    mouse.UnplugCable();
    while (failed.load() == 0 && steady_clock::now() - start < seconds(5))
        std::this_thread::sleep_for(milliseconds(1));
    stop = true;
    host.join();
    EXPECT_GT(failed.load(), 0);
    EXPECT_LT(steady_clock::now() - start, seconds(5));
    // Plugged again, the same channel object reopens and streams.
    ASSERT_TRUE(mouse.PlugCable());
    {
        std::lock_guard lock(channel.IoLock());
        ASSERT_TRUE(channel.WiredInterface().Open(mouse.CommandPath(ESimRoute::Cable), true, true, true, false));
    }
    const std::vector<uint8_t> frame(45, 0x11);
    EXPECT_EQ(channel.StreamLighting(frame.data(), 45), 1);
    EXPECT_EQ(mouse.Firmware().ReadMemory(ESimMemory::StreamFrame, 0, 45), frame);
}
