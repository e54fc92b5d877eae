// The keyboard lighting picture: the cost of one step of every mode for all
// 170 keys, and the CPU share of the lighting thread over a few seconds at
// speed 4 in busy modes (ripple, rain, host-driven stream) and in a static one,
// against a simulated keyboard on its cable.
#include "devices/keyboard/KeyboardLighting.h"
#include "sim/SimDevice.h"
#include "sim/SimFirmwareFacts.h"
#include "sim/SimHidBus.h"

#include "BenchApp.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

struct SSimKeyboard {
    SSimKeyboard()
    {
        previous = InstallSimHidBackend(&bus);
        sim = std::make_unique<CSimDevice>(bus, ESimKind::Keyboard);
        sim->PlugCable();
        channel.WiredInterface().Open(sim->CommandPath(ESimRoute::Cable), true, true, true, false);
        channel.SetOpen(true);
        channel.SetConnectionMode(1);
        std::array<uint8_t, 170> leds{};
        leds.fill(255);
        for (const SSimKeyboardKey& k : SimKeyboardKeys())
            leds[k.keyId] = k.led;
        light.SetLedIndexTable(leds.data(), 170);
        light.SetLedCount(static_cast<int>(SimKeyboardKeys().size()));
    }
    ~SSimKeyboard()
    {
        light.StopLightThread();
        channel.WiredInterface().Close();
        sim.reset();
        InstallSimHidBackend(previous);
    }
    CSimHidBus bus;
    IHidBackend* previous = nullptr;
    std::unique_ptr<CSimDevice> sim;
    CCommandChannel channel;
    CKeyboardLighting light{channel};
};

LightRecord Mode(int mode, int speed = 4)
{
    LightRecord r;
    r.SelectItem = static_cast<uint8_t>(mode);
    r.Light = 4;
    r.Speed = static_cast<uint8_t>(speed);
    r.MultiColor = 1;
    r.Red = 200;
    return r;
}

// One step of a mode (the turn at speed 4 steps on every counted tick).
void BM_KeyboardLightingStep(benchmark::State& state)
{
    SSimKeyboard kb;
    const int mode = static_cast<int>(state.range(0));
    kb.light.SetLight(Mode(mode == 19 ? 6 : mode));  // no upload inside the loop
    const int levels[25] = {900, 1200, 1500, 1800, 2000, 1700, 1400, 1100, 800, 500, 300, 600, 900,
                            1200, 1500, 1800, 2000, 1700, 1400, 1100, 800, 500, 300, 600, 900};
    uint32_t now = 0;
    for (auto _ : state) {
        if (mode == 29)
            kb.light.FeedAudioLevels(levels, 25);
        now += 2;
        benchmark::DoNotOptimize(kb.light.Turn(now));
    }
}
BENCHMARK(BM_KeyboardLightingStep)->DenseRange(0, 30);

// Share of one core used by the whole process (the lighting thread, its
// stream and the simulated keyboard answering) while the main thread sleeps.
void BM_KeyboardLightingThreadShare(benchmark::State& state)
{
    SSimKeyboard kb;
    const int mode = static_cast<int>(state.range(0));
    kb.light.SetLight(Mode(mode));
    const int colour[6] = {0, 128, 255, 0, 0, 0};
    kb.light.SetSyncColour(colour, 6);
    kb.light.StartLightThread();
    double share = 0;
    for (auto _ : state) {
        const double cpu0 = ProcessCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        const auto end = t0 + std::chrono::seconds(3);
        int i = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (mode == 30 && ++i % 20 == 0) {
                // External colour that keeps changing, as a synchronised source would.
                const int c[6] = {i % 256, 255 - i % 256, 128, 0, 0, 0};
                kb.light.SetSyncColour(c, 6);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        share = (ProcessCpuSeconds() - cpu0) / wall;
    }
    kb.light.StopLightThread();
    state.counters["cpu_share_pct"] = share * 100;
    state.counters["steps"] = static_cast<double>(kb.light.StepCount());
    state.counters["frames_streamed"] = static_cast<double>(kb.light.StreamedFrames());
}
// 8 ripple, 10 rain, 6 static, 30 host-driven stream with a changing colour.
BENCHMARK(BM_KeyboardLightingThreadShare)->Arg(8)->Arg(10)->Arg(6)->Arg(30)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
