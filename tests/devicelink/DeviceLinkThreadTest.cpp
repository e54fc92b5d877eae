// Threads meeting on the device link: Close and unplug ending reads that wait
// for ever, and which lock each command takes. Runs under ThreadSanitizer.
#include "FakeHidraw.h"
#include "ScriptedDevice.h"
#include "TestDescriptors.h"

#include "devicelink/CommandChannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Starts an infinite read on another thread; the future holds its result.
std::future<bool> ReadForever(CHidDevice& hid)
{
    // The promise is fulfilled inside the new thread, so the caller returns only once that thread
    // runs. The lambda holds hid by reference, so the device must outlive the read; the std::async
    // future blocks in its destructor until the read ends.
    std::promise<void> started;
    auto ready = started.get_future();
    auto result = std::async(std::launch::async, [&hid, s = std::move(started)]() mutable {
        s.set_value();
        uint8_t buffer[64];
        return hid.ReadReport(buffer, sizeof buffer, nullptr, kInfinite);
    });
    ready.wait();
    return result;
}

} // namespace

// On the sim bus, Close makes a read waiting with kInfinite return false within a second, and
// leaves no handle open on the device.
TEST(DeviceLinkThreads, CloseEndsAnInfiniteReadOnTheSimBus)
{
    CSimBusInstall sim;
    CScriptedDevice dev(sim.bus);
    CHidDevice listener;
    ASSERT_TRUE(listener.Open(dev.Path(3), true, false, true, false));
    auto read = ReadForever(listener);
    // A 50 ms wait that times out shows the read is really blocked before Close.
    EXPECT_EQ(read.wait_for(50ms), std::future_status::timeout);
    listener.Close();
    ASSERT_EQ(read.wait_for(1s), std::future_status::ready);
    EXPECT_FALSE(read.get());
    EXPECT_EQ(sim.bus.OpenHandleCount(dev.Id()), 0);
}

TEST(DeviceLinkThreads, CloseEndsAnInfiniteReadOnHidraw)
{
    CFakeHidraw fake;
    // The fake hidraw backend is installed and the sim backend removed. Both are put back after
    // the block, once the devices inside it are destroyed.
    IHidBackend* prevRaw = InstallHidrawBackend(&fake.Backend());
    IHidBackend* prevSim = InstallSimHidBackend(nullptr);
    fake.AddNode(1, 0x320F, 0x5055, 1, testdesc::KeyboardInterface1());
    {
        CHidDevice listener;
        ASSERT_TRUE(listener.Open(fake.Path(1, "#vid_320f&pid_5055&mi_01&col03"), true, false, true, false));
        auto read = ReadForever(listener);
        EXPECT_EQ(read.wait_for(50ms), std::future_status::timeout);
        listener.Close();
        ASSERT_EQ(read.wait_for(1s), std::future_status::ready);
        EXPECT_FALSE(read.get());

        // A write stuck in the kernel while the handle closes.
        CHidDevice writer;
        ASSERT_TRUE(writer.Open(fake.Path(1, "#vid_320f&pid_5055&mi_01&col04"), true, true, true, false));
        // FillOutputQueue on node 1 keeps the next write from completing, so Close meets a write
        // that is still blocked; that write then returns false.
        fake.FillOutputQueue(1);
        std::vector<uint8_t> report(64, 0);
        report[0] = 4;
        auto write = std::async(std::launch::async, [&] { return writer.WriteReport(report.data(), 64, nullptr, kInfinite); });
        EXPECT_EQ(write.wait_for(50ms), std::future_status::timeout);
        writer.Close();
        ASSERT_EQ(write.wait_for(1s), std::future_status::ready);
        EXPECT_FALSE(write.get());
        // DrainOutput is called on node 1 only after the write has ended.
        fake.DrainOutput(1);
    }
    InstallHidrawBackend(prevRaw);
    InstallSimHidBackend(prevSim);
}

// Destroying the scripted device unplugs it. Each of the four readers, one per path 1 to 4, must
// end with false within a second.
TEST(DeviceLinkThreads, UnplugEndsEveryWaitingReader)
{
    CSimBusInstall sim;
    auto dev = std::make_unique<CScriptedDevice>(sim.bus);
    CHidDevice readers[4];
    std::vector<std::future<bool>> reads;
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(readers[i].Open(dev->Path(i + 1), true, false, true, false));
        reads.push_back(ReadForever(readers[i]));
    }
    dev.reset();  // unplugs
    for (auto& r : reads) {
        ASSERT_EQ(r.wait_for(1s), std::future_status::ready);
        EXPECT_FALSE(r.get());
    }
}

// Both threads share one channel. The test passes only if every call in both threads returns 1 and
// the device counts exactly the reports the calls need.
TEST(DeviceLinkThreads, CommandTransfersFromTwoThreadsInterleaveWithoutMixingReplies)
{
    CSimBusInstall sim;
    CScriptedDevice dev(sim.bus);
    CCommandChannel channel;
    {
        std::lock_guard lock(channel.IoLock());
        ASSERT_TRUE(channel.WiredInterface().Open(dev.Path(4), true, true, true, false));
        channel.SetOpen(true);
        channel.SetConnectionMode(1);
    }
    ASSERT_TRUE(channel.SetTransferLength(312));
    std::vector<uint8_t> table(312, 0x21), macros(900, 0x42);
    auto keys = std::async(std::launch::async, [&] {
        int worst = 1;
        for (int i = 0; i < 20; ++i)
            worst = std::min(worst, channel.WriteKeyTable(table.data(), 0));
        return worst;
    });
    auto info = std::async(std::launch::async, [&] {
        int worst = 1;
        uint8_t block[34];
        for (int i = 0; i < 20; ++i) {
            worst = std::min(worst, channel.ReadDeviceInfo(block));
            worst = std::min(worst, channel.WriteMacroData(macros.data(), 900));
        }
        return worst;
    });
    EXPECT_EQ(keys.get(), 1);
    EXPECT_EQ(info.get(), 1);
    // The key table takes 6 reports per call at 56 bytes each. Device info takes 1 report, and 900
    // macro bytes take 17 (16 × 56 = 896, plus 4), so 20 × 6 + 20 × 18 = 480 reports in all.
    EXPECT_EQ(dev.ReceivedCount(), 20u * 6 + 20u * (1 + 17));
}

// While the test holds CommandLock, 0x17 needs no lock and 0x12 and 0x0B finish under the stream
// lock, but BeginConfig waits. While the test holds StreamLock, BeginConfig runs and
// StreamLighting waits.
TEST(DeviceLinkThreads, EachCommandTakesItsOwnLock)
{
    CSimBusInstall sim;
    CScriptedDevice dev(sim.bus);
    CCommandChannel channel;
    ASSERT_TRUE(channel.WiredInterface().Open(dev.Path(4), true, true, true, false));
    channel.SetOpen(true);
    channel.SetConnectionMode(1);
    const std::vector<uint8_t> data(100, 1);

    auto run = [&](auto command) { return std::async(std::launch::async, command); };
    {
        std::unique_lock command(channel.CommandLock());
        auto shoot = run([&] { return channel.WriteShootData(data.data(), 100); });
        auto stream = run([&] { return channel.StreamLighting(data.data(), 100); });
        auto custom = run([&] { return channel.WriteCustomLighting(data.data(), 100, 0, 0); });
        ASSERT_EQ(shoot.wait_for(5s), std::future_status::ready) << "0x17 takes no lock";
        ASSERT_EQ(stream.wait_for(5s), std::future_status::ready) << "0x12 takes the stream lock";
        ASSERT_EQ(custom.wait_for(5s), std::future_status::ready) << "0x0B takes the stream lock";
        EXPECT_EQ(shoot.get(), 1);
        EXPECT_EQ(stream.get(), 1);
        EXPECT_EQ(custom.get(), 1);
        auto begin = run([&] { return channel.BeginConfig(); });
        EXPECT_EQ(begin.wait_for(100ms), std::future_status::timeout) << "0x01 waits for the command lock";
        command.unlock();
        EXPECT_EQ(begin.get(), 1);
    }
    {
        std::unique_lock stream(channel.StreamLock());
        auto begin = run([&] { return channel.BeginConfig(); });
        ASSERT_EQ(begin.wait_for(5s), std::future_status::ready);
        EXPECT_EQ(begin.get(), 1);
        auto frame = run([&] { return channel.StreamLighting(data.data(), 100); });
        EXPECT_EQ(frame.wait_for(100ms), std::future_status::timeout);
        stream.unlock();
        EXPECT_EQ(frame.get(), 1);
    }
}

namespace {

// Opens the path, lets a reader and a writer run against it, and closes it
// under them, many times over: every I/O ends, nothing is used after close.
// Returns the number of rounds whose reader and writer both ended after Close.
int CloseUnderTraffic(const std::wstring& path, const std::function<void()>& deviceTick)
{
    // Fifty rounds, each on a fresh CHidDevice, run a reader looping until ReadReport fails and a
    // writer looping with a 1000 ms time-out. Each round also runs round % 5 device ticks, 0 to 4,
    // which shifts what is in flight when Close lands.
    int ended = 0;
    for (int round = 0; round < 50; ++round) {
        CHidDevice hid;
        if (!hid.Open(path, true, true, true, false)) {
            ADD_FAILURE() << "open failed in round " << round;
            return ended;
        }
        std::atomic<bool> done{false};
        auto reader = std::async(std::launch::async, [&] {
            uint8_t buffer[64];
            while (hid.ReadReport(buffer, sizeof buffer, nullptr, kInfinite)) {
            }
        });
        auto writer = std::async(std::launch::async, [&] {
            std::vector<uint8_t> report(64, 0);
            report[0] = 4;
            report[3] = 0x12;
            while (!done && hid.WriteReport(report.data(), 64, nullptr, 1000)) {
            }
        });
        for (int i = 0; i < round % 5; ++i)
            deviceTick();
        hid.Close();
        // done is set after Close, so the writer also stops on its own check should a write still
        // succeed.
        done = true;
        const bool readerEnded = reader.wait_for(2s) == std::future_status::ready;
        const bool writerEnded = writer.wait_for(2s) == std::future_status::ready;
        // Each thread gets 2 s to end. If a thread is still running, the failure is reported and
        // the rounds counted so far are returned.
        if (!readerEnded || !writerEnded) {
            ADD_FAILURE() << "a thread outlived Close in round " << round;
            return ended;
        }
        ++ended;
    }
    return ended;
}

} // namespace

TEST(DeviceLinkThreads, CloseUnderTrafficOnTheSimBus)
{
    CSimBusInstall sim;
    CScriptedDevice dev(sim.bus);
    std::vector<uint8_t> note(3, 0);
    note[0] = 3;
    // Each tick pushes one 3-byte input report beginning with 3 onto the bus for this device.
    EXPECT_EQ(CloseUnderTraffic(dev.Path(4), [&] { sim.bus.PushInput(dev.Id(), note.data(), note.size()); }), 50);
}

TEST(DeviceLinkThreads, CloseUnderTrafficOnHidraw)
{
    CFakeHidraw fake;
    IHidBackend* prevRaw = InstallHidrawBackend(&fake.Backend());
    IHidBackend* prevSim = InstallSimHidBackend(nullptr);
    fake.AddNode(1, 0x320F, 0x5055, 1, testdesc::KeyboardInterface1());
    std::vector<uint8_t> reply(64, 0);
    reply[0] = 4;
    // Each tick sends node 1 a 64-byte input report beginning with 4, then calls DrainOutput on
    // that node.
    EXPECT_EQ(CloseUnderTraffic(fake.Path(1, "#vid_320f&pid_5055&mi_01&col04"), [&] {
        fake.SendInput(1, reply);
        fake.DrainOutput(1);
    }), 50);
    InstallHidrawBackend(prevRaw);
    InstallSimHidBackend(prevSim);
}
