// The mousepad's lighting preview: the cost of one pass in every mode for its
// fifteen LEDs, and the CPU share of the device's lighting thread with the
// frame pushed every 5 ms (as the device list item does) against a simulated
// mousepad, in a moving effect and in a steady colour.
#include "devices/mousepad/PelluxMousePadDevice.h"
#include "sim/SimDevice.h"
#include "sim/SimHidBus.h"

#include "BenchApp.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

LightRecord Light(int mode)
{
    LightRecord r;
    r.SelectItem = static_cast<uint8_t>(mode);
    r.Light = 4;
    r.Speed = 4;
    r.Fx = 1;
    r.MultiColor = 1;
    r.Red = 200;
    return r;
}

// One pass per iteration at speed 4: every seventh runs the mode's step.
void BM_MousePadPreviewPass(benchmark::State& state)
{
    CLightEngine engine;
    engine.SetLightCount(15);
    std::recursive_mutex lock;
    CMousePadPreview preview(engine, lock);
    LightRecord per;
    per.SelectItem = 0;  // one breathing LED of the per-LED list
    per.Light = 4;
    per.Spare[2] = 1;
    preview.SetLightList({per});
    preview.SetLight(Light(static_cast<int>(state.range(0))));
    uint32_t now = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(preview.Pass(++now));
}
BENCHMARK(BM_MousePadPreviewPass)->DenseRange(0, 8);

// Share of one core used by the process (the preview thread, the frame pushes
// and streaming, the simulated pad answering) over two seconds.
void BM_MousePadPreviewThreadShare(benchmark::State& state)
{
    // The pad binds its profile at connect: into a folder of its own.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("vantoli-padbench-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    const char* was = std::getenv("XDG_DATA_HOME");
    const std::string previousHome = was ? was : "";
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    CSimHidBus bus;
    IHidBackend* previous = InstallSimHidBackend(&bus);
    double share = 0;
    uint64_t steps = 0, frames = 0;
    {
        CSimDevice sim(bus, ESimKind::MousePad);
        sim.PlugCable();
        CPelluxMousePadDevice pad;
        pad.SetLightCount(15);
        pad.SetDirectStreaming(true);
        {
            std::lock_guard lock(pad.Channel().IoLock());
            pad.Channel().WiredInterface().Open(sim.CommandPath(ESimRoute::Cable), true, true, true, false);
            pad.Channel().SetOpen(true);
        }
        pad.OnConnected();
        const auto w = Light(static_cast<int>(state.range(0))).ToWords();
        pad.SetLightInfo(w[0], w[1], w[2], w[3]);
        for (auto _ : state) {
            const double cpu0 = ProcessCpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() < t0 + std::chrono::seconds(2)) {
                pad.PushLightFrame();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            share = (ProcessCpuSeconds() - cpu0) / wall;
        }
        steps = pad.Preview().Steps();
        frames = pad.StreamedFrames();
        pad.StopThreads();
    }
    InstallSimHidBackend(previous);
    if (was)
        setenv("XDG_DATA_HOME", previousHome.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(home);
    state.counters["cpu_share_pct"] = share * 100;
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["frames_streamed"] = static_cast<double>(frames);
}
// 0 pad wave, 6 flow by LED, 3 steady colour.
BENCHMARK(BM_MousePadPreviewThreadShare)->Arg(0)->Arg(6)->Arg(3)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
