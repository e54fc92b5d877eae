// The device layer's threads under ThreadSanitizer: the discovery thread
// reporting to a consumer thread while devices come and go, and a lighting
// thread stepping effects while another thread paints and streams frames.
#include "devicelink/HidBackend.h"
#include "devices/DeviceDiscovery.h"
#include "devices/LightEngine.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "sim/SimDevice.h"
#include "sim/SimHidBus.h"
#include "TestSupport.h"

#include "../sim/SimBusFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Stands in for the UI thread's queue: messages posted by discovery, handled
// in order, each acknowledged after its row was read.
struct SQueue {
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::pair<uint32_t, int>> items;
    void Push(uint32_t msg, int row)
    {
        std::lock_guard lock(m);
        items.push_back({msg, row});
        cv.notify_all();
    }
    bool Pop(std::pair<uint32_t, int>& out, int ms)
    {
        std::unique_lock lock(m);
        if (!cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return !items.empty(); }))
            return false;
        out = items.front();
        items.pop_front();
        return true;
    }
};

class DeviceThreads : public CSimBusTest {
protected:
    void SetUp() override
    {
        CSimBusTest::SetUp();
        m_previousHidraw = InstallHidrawBackend(nullptr);
    }
    void TearDown() override
    {
        InstallHidrawBackend(m_previousHidraw);
        CSimBusTest::TearDown();
    }
    IHidBackend* m_previousHidraw = nullptr;
};

TEST_F(DeviceThreads, DiscoveryReportsArrivalsAndLossesOneAtATime)
{
    CTraceCapture trace;
    SQueue queue;
    std::atomic<int> firstScans{0};
    CDeviceDiscovery discovery;
    discovery.SetSink([&](uint32_t msg, int row) { queue.Push(msg, row); return true; }, [&] { ++firstScans; });
    ASSERT_TRUE(discovery.Start(false));
    EXPECT_FALSE(discovery.IsUsingHotplug());

    CSimDevice& kb = Add(ESimKind::Keyboard);
    CSimDevice& pad = Add(ESimKind::MousePad);
    std::thread plugger([&] {
        kb.PlugCable();
        pad.PlugCable();
    });
    std::set<int> arrived;
    std::pair<uint32_t, int> m;
    while (arrived.size() < 4 && queue.Pop(m, 5000)) {
        EXPECT_EQ(m.first, CDeviceDiscovery::kMsgInterfaceArrived);
        // The row is marked present with its path before it is reported.
        const SInterfaceRow row = discovery.Row(m.second);
        EXPECT_TRUE(row.present);
        EXPECT_FALSE(row.path.empty());
        arrived.insert(m.second);
        discovery.Acknowledge();
    }
    plugger.join();
    EXPECT_EQ(arrived, (std::set<int>{0, 1, 8, 9}));
    // The first-scan report follows the acknowledgement of the scan's last
    // arrival, on the discovery thread: wait for it rather than race it.
    for (int i = 0; i < 500 && firstScans.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(firstScans.load(), 1);

    kb.UnplugCable();
    std::set<int> lost;
    while (lost.size() < 2 && queue.Pop(m, 5000)) {
        EXPECT_EQ(m.first, CDeviceDiscovery::kMsgInterfaceLost);
        EXPECT_FALSE(discovery.IsPresent(m.second));
        lost.insert(m.second);
        discovery.Acknowledge();
    }
    EXPECT_EQ(lost, (std::set<int>{0, 1}));

    // Stopped while a report waits for its acknowledgement: no hang.
    pad.UnplugCable();
    ASSERT_TRUE(queue.Pop(m, 5000));
    EXPECT_EQ(discovery.Stop(1000), EWaitResult::Signalled);
    EXPECT_TRUE(trace.Contains("抓取设备线程设定退出"));
}

class CSteppingKeyboard : public CPelluxUSBDevice {
public:
    CSteppingKeyboard()
    {
        SetLightCount(170);
        SetFailurePause(5);
    }
    ~CSteppingKeyboard() override { StopThreads(); }
    bool Start() { return StartLightingThread("灯效线程"); }
    std::atomic<int> rounds{0};

protected:
    void LightingRound() override
    {
        StepBreathing();
        TriggerReactiveLights();
        DecayReactiveLight(rounds % 9, 29);
        ++rounds;
    }
};

TEST_F(DeviceThreads, LightingThreadStepsWhileFramesArePaintedAndStreamed)
{
    CSimDevice& sim = Add(ESimKind::Keyboard);
    ASSERT_TRUE(sim.PlugCable());
    CSteppingKeyboard kb;
    kb.SetLightInfo(0x01010400u, 0x00FF8000u, 0, 0);
    ASSERT_TRUE(OpenChannel(kb.Channel(), sim, ESimRoute::Cable));
    ASSERT_TRUE(kb.Start());
    uint32_t seen = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < end) {
        kb.PushLightFrame();
        seen |= kb.GetLedEntry(0);
        kb.SetLightInfo(0x01010400u, 0x00FF8000u, 0, 0);  // the UI changes parameters meanwhile
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(kb.rounds.load(), 10);
    EXPECT_NE(seen, 0u);
    ASSERT_TRUE(kb.WaitStreamIdle(3000));
    EXPECT_GT(kb.StreamedFrames(), 5u);
    // Synchronised lighting owns the frame: the thread leaves it alone.
    kb.Channel().SetSynchronised(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int frozen = kb.rounds.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(kb.rounds.load(), frozen);
    kb.Channel().SetSynchronised(false);
    // The device vanishes while frames stream: every thread still stops.
    sim.UnplugCable();
    kb.PushLightFrame();
    kb.PushLightFrame();
    ASSERT_TRUE(kb.WaitStreamIdle(3000));
    kb.StopThreads();
}

// A keyboard whose lighting thread asks the receiver for its link each round.
class CAskingKeyboard : public CPelluxUSBDevice {
public:
    CAskingKeyboard() { SetLightCount(170); }
    ~CAskingKeyboard() override { StopThreads(); }
    bool Start() { return StartLightingThread("灯效线程"); }
    std::atomic<int> rounds{0};

protected:
    void LightingRound() override
    {
        ++rounds;
        Channel().QueryReceiverLink();
    }
};

TEST_F(DeviceThreads, StoppingEndsAnExchangeWithADeviceThatStoppedAnsweringAtOnce)
{
    // One exchange with a silent device takes 2 x 1000 ms (2 x 5000 ms through
    // the receiver), longer than the owner waits for a worker: the worker must
    // not be left running in an object that is freed right after.
    for (const ESimRoute route : {ESimRoute::Cable, ESimRoute::Receiver}) {
        SCOPED_TRACE(route == ESimRoute::Cable ? "stream worker on the cable" : "lighting thread behind the receiver");
        m_devices.clear();
        CSimDevice& sim = Add(ESimKind::Keyboard);
        ASSERT_TRUE(route == ESimRoute::Cable ? sim.PlugCable() : sim.PlugReceiver());
        SSimFault silent;
        silent.kind = ESimFault::NoReply;
        silent.reports = 0;
        sim.Firmware().ArmFault(silent);
        CTraceCapture trace;
        std::unique_ptr<CPelluxUSBDevice> kb;
        if (route == ESimRoute::Cable) {
            auto stepping = std::make_unique<CSteppingKeyboard>();
            ASSERT_TRUE(OpenChannel(stepping->Channel(), sim, route));
            stepping->SetLedEntry(0, CLightEngine::Pack(1, 2, 3, 255));
            stepping->PushLightFrame();
            kb = std::move(stepping);
        } else {
            auto asking = std::make_unique<CAskingKeyboard>();
            ASSERT_TRUE(OpenChannel(asking->Channel(), sim, route));
            ASSERT_TRUE(asking->Start());
            kb = std::move(asking);
        }
        // The worker is inside its exchange, waiting for the reply.
        for (int i = 0; i < 300 && sim.Firmware().Log().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(sim.Firmware().Log().empty());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        trace.Clear();
        kb->StopThreads();
        EXPECT_TRUE(trace.Contains("线程退出：：对象处于激发状态")) << "the worker ended within the wait";
        EXPECT_FALSE(trace.Contains("超时"));
        kb.reset();  // freed at once: a worker still inside would be caught by the sanitizers
    }
}

} // namespace
