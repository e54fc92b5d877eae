// Host-side cost of the device link against devices that answer at once:
// one exchange, and a 245 760-byte screen upload (8 frames of 160 x 96 x 2),
// reported per report. The simulated device echoes inside the write; the
// hidraw one is a socket pair with an echo thread standing in for the device.
// The CPU column is the calling thread's; "host_cpu" is every thread of the
// process but the echo thread (the caller plus the backend's I/O thread).
#include "devicelink/CommandChannel.h"
#include "devicelink/HidrawBackend.h"
#include "platform/DebugTrace.h"
#include "sim/SimHidBus.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// If clock_gettime fails, the zeroed timespec makes the result 0.
double CpuSeconds(clockid_t clock)
{
    timespec ts {};
    ::clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Keyboard interface 1's vendor collection alone: report id 4, 64 bytes each way.
const std::vector<uint8_t> kVendorDescriptor = {
    0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0x85, 0x04, 0x09, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00,
    0x75, 0x08, 0x95, 0x3F, 0x81, 0x02, 0x09, 0x01, 0x95, 0x3F, 0x91, 0x02, 0xC0,
};

// Every output report is pushed straight back as input inside the write call, so an exchange never
// waits on another thread.
class CSimEcho {
public:
    CSimEcho()
    {
        // The backend that was installed before is kept, and the destructor puts it back.
        m_prevSim = InstallSimHidBackend(&m_bus);
        CSimHidBus::SInterface itf;
        itf.vendorId = 0x320F;
        itf.productId = 0x5055;
        itf.interfaceNumber = 1;
        itf.reportDescriptor = kVendorDescriptor;
        // The callback reads m_id when it runs, so it sees the id that Plug returns on the next
        // line.
        itf.onOutput = [this](const uint8_t* r, size_t n) { m_bus.PushInput(m_id, r, n); };
        m_id = m_bus.Plug(std::move(itf));
        Connect(channel, m_bus.Paths(m_id)[0]);
    }
    // The channel closes before the interface is unplugged, and the previous backend is restored
    // last.
    ~CSimEcho()
    {
        channel.WiredInterface().Close();
        m_bus.Unplug(m_id);
        InstallSimHidBackend(m_prevSim);
    }
    // The echo runs on the calling thread, so the process total has nothing to subtract.
    double DeviceCpuSeconds() const { return 0; }
    // The sleep function that does nothing means any wait the channel asks for costs no time.
    static void Connect(CCommandChannel& c, const std::wstring& path)
    {
        c.WiredInterface().Open(path, true, true, true, false);
        c.SetOpen(true);
        c.SetConnectionMode(1);
        c.SetSleepFunction([](uint32_t) {});
    }
    CCommandChannel channel;

private:
    CSimHidBus m_bus;
    IHidBackend* m_prevSim = nullptr;
    int m_id = 0;
};

// A one-node fake sysfs tree whose node is a socket pair with an echo thread.
class CHidrawEcho {
public:
    CHidrawEcho()
    {
        char tmpl[] = "/tmp/vantoli-bench-XXXXXX";
        m_root = ::mkdtemp(tmpl);
        const std::string dir = m_root + "/sys/hidraw0/device";
        std::filesystem::create_directories(dir);
        std::ofstream(dir + "/uevent") << "HID_ID=0003:0000320F:00005055\nHID_PHYS=usb-1/input1\n";
        std::ofstream(dir + "/report_descriptor", std::ios::binary)
            .write(reinterpret_cast<const char*>(kVendorDescriptor.data()), kVendorDescriptor.size());
        CHidrawBackend::SConfig config;
        config.sysfsRoot = m_root + "/sys";
        config.devRoot = m_root + "/dev";
        // Each open makes a new socket pair: the backend gets one end and the echo thread serves
        // the other. Sequenced packets keep report boundaries, so one recv returns one report.
        config.openNode = [this](const std::string&, int) {
            int pair[2];
            ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair);
            m_device = pair[1];
            return pair[0];
        };
        m_backend = std::make_unique<CHidrawBackend>(config);
        m_prevRaw = InstallHidrawBackend(m_backend.get());
        CSimEcho::Connect(channel, std::wstring(config.devRoot.begin(), config.devRoot.end())
                                       + L"/hidraw0#vid_320f&pid_5055&mi_01");
        // The 20 ms poll time-out lets the thread see m_stop even when no report arrives.
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
        m_echo = std::thread([this] {
            uint8_t r[64];
            while (!m_stop) {
                pollfd p{m_device, POLLIN, 0};
                if (::poll(&p, 1, 20) == 1) {
                    const ssize_t n = ::recv(m_device, r, sizeof r, 0);
                    if (n > 0)
                        ::send(m_device, r, static_cast<size_t>(n), MSG_NOSIGNAL);
                }
            }
        });
    }
    // The echo thread is joined before the channel and its socket end are closed, so it never
    // polls a closed descriptor.
    ~CHidrawEcho()
    {
        m_stop = true;
        m_echo.join();
        channel.WiredInterface().Close();
        InstallHidrawBackend(m_prevRaw);
        ::close(m_device);
        std::filesystem::remove_all(m_root);
    }
    double DeviceCpuSeconds() const
    {
        clockid_t clock;
        // This is the echo thread's own CPU clock, or 0 when it cannot be had. The cast is there
        // because native_handle is not const.
        return ::pthread_getcpuclockid(const_cast<std::thread&>(m_echo).native_handle(), &clock) == 0 ? CpuSeconds(clock) : 0;
    }
    CCommandChannel channel;

private:
    std::string m_root;
    int m_device = -1;
    std::unique_ptr<CHidrawBackend> m_backend;
    IHidBackend* m_prevRaw = nullptr;
    std::atomic<bool> m_stop{false};
    std::thread m_echo;
};

// With a trace reader installed every exchange is formatted as its hex dump;
// without one (the program's normal state) nothing is formatted.
template <class Echo>
void BM_Exchange(benchmark::State& state)
{
    TraceSink previous;
    const bool traced = state.range(0) != 0;
    if (traced)
        previous = SetTraceSink([](std::string_view) {});
    Echo echo;
    uint8_t request[64] = {4, 0, 0, 0x07};
    CCommandChannel::PutChecksum(request);
    uint8_t reply[64];
    // Both totals are sampled after setup, so opening the channel and starting the echo are not
    // counted.
    const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID), device0 = echo.DeviceCpuSeconds();
    for (auto _ : state) {
        if (echo.channel.Transceive(request, 64, reply, 64, nullptr) != 1) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    // The process's CPU time minus the echo thread's: 0.5 s of process time with 0.2 s of echo
    // time gives 0.3 s of host time.
    const double host = (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0) - (echo.DeviceCpuSeconds() - device0);
    // A rate that is inverted reports seconds per iteration, which is the time per exchange.
    state.counters["per_report"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Microseconds per exchange, so 0.3 s over 100000 exchanges gives 3. The floor of 1 avoids
    // dividing by zero when the first exchange is skipped.
    state.counters["host_cpu"] = benchmark::Counter(host / static_cast<double>(std::max<int64_t>(1, state.iterations())) * 1e6);
    if (traced)
        SetTraceSink(previous);
}

template <class Echo>
void BM_ScreenUpload(benchmark::State& state)
{
    Echo echo;
    const std::vector<uint8_t> image(245760, 0x5A);
    // Counts 56-byte chunks, rounded up: 245760 / 56 is 4388.57, which gives 4389.
    const uint32_t reports = (245760 + 55) / 56;
    for (auto _ : state) {
        if (echo.channel.WriteScreenData(image.data(), static_cast<uint32_t>(image.size())) != 1) {
            state.SkipWithError("upload failed");
            break;
        }
    }
    state.counters["reports"] = reports;
    // Dividing the iteration time by 4389 gives the time per report.
    state.counters["per_report"] = benchmark::Counter(static_cast<double>(state.iterations()) * reports,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

// Argument 0 runs without a trace sink and 1 with one, for each echo.
BENCHMARK(BM_Exchange<CSimEcho>)->Name("DeviceLink/Exchange/sim")->Arg(0)->Arg(1)->ArgNames({"traced"});
BENCHMARK(BM_Exchange<CHidrawEcho>)->Name("DeviceLink/Exchange/hidraw_socketpair")->Arg(0)->Arg(1)->ArgNames({"traced"});
BENCHMARK(BM_ScreenUpload<CSimEcho>)->Name("DeviceLink/ScreenUpload245760/sim")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenUpload<CHidrawEcho>)->Name("DeviceLink/ScreenUpload245760/hidraw_socketpair")->Unit(benchmark::kMillisecond);
