// Device layer costs: the discovery thread's CPU time per second while a
// device is missing, while all are present, and idle on udev wake-ups; the
// cost of PushLightFrame per call; and the longest stall of the calling (UI)
// thread while frames stream to a device with realistic USB timing, when the
// UI thread sends the reports itself and when the stream worker does.
#include "devicelink/HidBackend.h"
#include "devices/DeviceDiscovery.h"
#include "devices/LightEngine.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "sim/SimDevice.h"
#include "sim/SimHidBus.h"

#include "BenchApp.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

class CSimWorld {
public:
    explicit CSimWorld(bool allDevices)
    {
        m_prevHidraw = InstallHidrawBackend(nullptr);
        m_prevSim = InstallSimHidBackend(&m_bus);
        auto add = [this](ESimKind kind) -> CSimDevice& {
            m_devices.push_back(std::make_unique<CSimDevice>(m_bus, kind));
            return *m_devices.back();
        };
        CSimDevice& kb = add(ESimKind::Keyboard);
        kb.PlugCable();
        if (allDevices) {
            kb.PlugReceiver();
            CSimDevice& mouse = add(ESimKind::Mouse);
            mouse.PlugCable();
            mouse.PlugReceiver();
            add(ESimKind::MousePad).PlugCable();
            add(ESimKind::Headset).PlugCable();
        }
    }
    ~CSimWorld()
    {
        m_devices.clear();
        InstallSimHidBackend(m_prevSim);
        InstallHidrawBackend(m_prevHidraw);
    }
    CSimHidBus& Bus() { return m_bus; }
    CSimDevice& Keyboard() { return *m_devices.front(); }

private:
    CSimHidBus m_bus;
    IHidBackend* m_prevHidraw = nullptr;
    IHidBackend* m_prevSim = nullptr;
    std::vector<std::unique_ptr<CSimDevice>> m_devices;
};

void DiscoveryRound(benchmark::State& state, bool allPresent)
{
    CSimWorld world(allPresent);
    CDeviceDiscovery discovery;
    discovery.SetSink([](uint32_t, int) { return false; }, nullptr);  // nobody acknowledges: no wait
    CEvent stop;
    discovery.RunRound(stop);
    for (auto _ : state)
        benchmark::DoNotOptimize(discovery.RunRound(stop));
    state.counters["full_scans"] = static_cast<double>(discovery.FullScans());
    // The thread itself for one second (rounds every 100 ms), the rest of the process idle.
    CDeviceDiscovery threaded;
    threaded.SetSink([](uint32_t, int) { return false; }, nullptr);
    const double before = ProcessCpuSeconds();
    threaded.Start(false);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    threaded.Stop();
    state.counters["thread_cpu_ms_per_s"] = (ProcessCpuSeconds() - before) * 1000.0;
}

void BM_DiscoveryRoundDeviceMissing(benchmark::State& state) { DiscoveryRound(state, false); }
void BM_DiscoveryRoundAllPresent(benchmark::State& state) { DiscoveryRound(state, true); }
BENCHMARK(BM_DiscoveryRoundDeviceMissing)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_DiscoveryRoundAllPresent)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The system's hidraw tree with udev wake-ups: idle until an event.
void BM_DiscoveryIdleOnUdev(benchmark::State& state)
{
    IHidBackend* prevSim = InstallSimHidBackend(nullptr);
    for (auto _ : state) {
        CDeviceDiscovery discovery;
        discovery.SetSink([](uint32_t, int) { return false; }, nullptr);
        discovery.Start(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // past the rounds after start
        const double before = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        state.counters["thread_cpu_ms_per_s"] = (ProcessCpuSeconds() - before) * 1000.0;
        state.counters["udev"] = discovery.IsUsingHotplug() ? 1 : 0;
        discovery.Stop();
    }
    InstallSimHidBackend(prevSim);
}
BENCHMARK(BM_DiscoveryIdleOnUdev)->Unit(benchmark::kMillisecond)->Iterations(1);

class CBenchKeyboard : public CPelluxKeyboardDevice {
public:
    CBenchKeyboard() { SetLightCount(170); }
    ~CBenchKeyboard() override { StopThreads(); }
};

bool OpenWired(CPelluxUSBDevice& device, CSimDevice& sim)
{
    CCommandChannel& channel = device.Channel();
    std::lock_guard lock(channel.IoLock());
    if (!channel.WiredInterface().Open(sim.CommandPath(ESimRoute::Cable), true, true, true, false))
        return false;
    channel.SetOpen(true);
    channel.SetConnectionMode(1);
    return true;
}

// Per call on the UI thread: picture and hand-over to the stream worker.
void BM_PushLightFrame(benchmark::State& state)
{
    CSimWorld world(false);
    CBenchKeyboard kb;
    kb.SetDirectStreaming(state.range(0) != 0);
    OpenWired(kb, world.Keyboard());
    kb.StepSpectrum();
    // Changing: every call has a new frame to hand over; else the frame the
    // device already shows, which costs only the comparison.
    const bool changing = state.range(1) != 0;
    for (auto _ : state) {
        if (changing)
            kb.StepSpectrum();
        kb.PushLightFrame();
    }
    kb.WaitStreamIdle(5000);
    state.counters["streamed"] = static_cast<double>(kb.StreamedFrames());
}
BENCHMARK(BM_PushLightFrame)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"direct", "changing"})->Unit(benchmark::kMicrosecond);

// The frame timer every 5 ms against realistic USB timing: the longest
// time the calling thread spends in PushLightFrame.
void BM_UiStallWhileStreaming(benchmark::State& state)
{
    CSimWorld world(false);
    SSimTiming timing;
    timing.realistic = true;
    world.Keyboard().SetTiming(timing);
    CBenchKeyboard kb;
    kb.SetDirectStreaming(state.range(0) != 0);
    OpenWired(kb, world.Keyboard());
    kb.StepSpectrum();
    double longest = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) {
            kb.StepSpectrum();
            const auto t0 = std::chrono::steady_clock::now();
            kb.PushLightFrame();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            longest = std::max(longest, ms);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    kb.WaitStreamIdle(5000);
    state.counters["longest_stall_ms"] = longest;
    state.counters["streamed"] = static_cast<double>(kb.StreamedFrames());
}
BENCHMARK(BM_UiStallWhileStreaming)->Arg(0)->Arg(1)->ArgNames({"direct"})->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
