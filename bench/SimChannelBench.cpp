// Exchanges with the simulated devices through the real command channel.
// With realistic timing every report costs one 1 ms USB frame each way (and
// the receiver's own latency), the bus limit that stall measurements compare
// with; without it the figures are the cost of the simulator and the channel.
#include "devicelink/CommandChannel.h"
#include "devicelink/HidBackend.h"
#include "sim/SimDevice.h"
#include "sim/SimHidBus.h"

#include <benchmark/benchmark.h>

namespace {

struct SSetup {
    CSimHidBus bus;
    IHidBackend* previous = nullptr;
    std::unique_ptr<CSimDevice> device;
    CCommandChannel channel;

    SSetup(ESimKind kind, ESimRoute route, bool realistic)
    {
        previous = InstallSimHidBackend(&bus);
        device = std::make_unique<CSimDevice>(bus, kind);
        if (route == ESimRoute::Cable)
            device->PlugCable();
        else
            device->PlugReceiver();
        device->SetTiming({realistic, 1, 4});
        channel.SetSleepFunction([](uint32_t) {});
        std::lock_guard lock(channel.IoLock());
        CHidDevice& hid = route == ESimRoute::Cable ? channel.WiredInterface() : channel.ReceiverInterface();
        hid.Open(device->CommandPath(route), true, true, true, false);
        channel.SetOpen(true);
        channel.SetConnectionMode(route == ESimRoute::Cable ? 1 : 2);
    }
    ~SSetup()
    {
        channel.SetOpen(false);
        device.reset();
        InstallSimHidBackend(previous);
    }
};

ESimRoute RouteOf(const benchmark::State& state) { return state.range(0) ? ESimRoute::Receiver : ESimRoute::Cable; }

// One exchange (a single report and its reply).
void BM_SimExchange(benchmark::State& state)
{
    SSetup s(ESimKind::Keyboard, RouteOf(state), state.range(1) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.channel.BeginConfig());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimExchange)
    ->ArgNames({"receiver", "realistic"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The keyboard's 312-byte key table: 6 reports by cable, 13 through the receiver.
void BM_SimReadKeyTable(benchmark::State& state)
{
    SSetup s(ESimKind::Keyboard, RouteOf(state), state.range(1) != 0);
    s.channel.SetTransferLength(312);
    uint8_t table[512];
    for (auto _ : state)
        benchmark::DoNotOptimize(s.channel.ReadKeyTable(table));
    state.SetBytesProcessed(state.iterations() * 312);
}
BENCHMARK(BM_SimReadKeyTable)
    ->ArgNames({"receiver", "realistic"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One streamed keyboard frame (312 bytes, 6 wired reports): whether the 5 ms
// frame timer can be kept.
void BM_SimStreamFrame(benchmark::State& state)
{
    SSetup s(ESimKind::Keyboard, ESimRoute::Cable, state.range(0) != 0);
    std::vector<uint8_t> frame(312, 0x40);
    for (auto _ : state)
        benchmark::DoNotOptimize(s.channel.StreamLighting(frame.data(), 312));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SimStreamFrame)->ArgName("realistic")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
