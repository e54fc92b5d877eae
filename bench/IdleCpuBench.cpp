// The program's CPU share over a fixed window with the four demo devices
// (keyboard by cable, mouse through its receiver, mousepad, headset), as a
// share of one core, with a per-thread breakdown: once in static lighting,
// and while the keyboard's own lighting runs a busy effect at speed 4: the
// audio-reactive mode fed with levels and streamed to the keyboard, and rain
// (a picture that changes on every counted tick).
//
// The main window runs in this process on the offscreen platform, so the
// figure is the program's own work without a display server. The window is
// VANTOLI_IDLE_SECONDS long (60 by default) after a 3 s settling time.
#include "app/MainWnd.h"
#include "devicelink/HidBackend.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "platform/StringConv.h"
#include "platform/SystemFolders.h"
#include "sim/SimDemo.h"
#include "ui/ResourceManager.h"
#include "ui/qt/QtPlatform.h"

#include "BenchApp.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

void RunEventLoopFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU time of every thread of this process, in nanoseconds, by thread id.
struct SThreadTime {
    std::string name;
    uint64_t ns = 0;
};

std::map<int, SThreadTime> SampleThreads()
{
    std::map<int, SThreadTime> out;
    const long tick = sysconf(_SC_CLK_TCK);
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return out;
    while (dirent* e = readdir(dir)) {
        const int tid = std::atoi(e->d_name);
        if (tid <= 0)
            continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        SThreadTime t;
        std::getline(std::ifstream(base + "/comm"), t.name);
        // schedstat gives nanoseconds on the CPU; stat only clock ticks.
        std::ifstream sched(base + "/schedstat");
        if (!(sched >> t.ns)) {
            std::ifstream stat(base + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            const size_t close = text.rfind(')');
            unsigned long utime = 0, stime = 0;
            if (close != std::string::npos
                && std::sscanf(text.c_str() + close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime,
                               &stime) == 2)
                t.ns = (utime + stime) * 1000000000ull / static_cast<uint64_t>(tick);
        }
        out[tid] = t;
    }
    closedir(dir);
    return out;
}

// The demo keyboard with its own lighting, put into one mode at full
// brightness and speed once connected: static (6), or busy.
class CEffectKeyboard : public CPelluxKeyboardDevice {
public:
    static inline int mode = 6;
    void OnConnected() override
    {
        CPelluxKeyboardDevice::OnConnected();
        ::LightRecord r;
        r.SelectItem = static_cast<uint8_t>(mode);
        r.Light = 4;
        r.Speed = 4;
        r.MultiColor = 1;
        r.Red = 200;
        const auto w = r.ToWords();
        SetLightInfo(w[0], w[1], w[2], w[3]);
    }
};

class CBenchMainWnd : public CMainWnd {
public:
    using CMainWnd::CMainWnd;
    CControlUI* CreateControl(const std::wstring& name) override
    {
        if (NameEquals(name, L"PelluxKeyboardDevice"))
            return new CEffectKeyboard;
        return CMainWnd::CreateControl(name);
    }
};

// mode: the keyboard's light mode; 29 (audio-reactive, streamed to the
// keyboard) gets 25 changing levels every 10 ms, as the audio program sends.
void IdleCpu(benchmark::State& state, int mode, const char* title)
{
    EnsureBenchApp();
    const char* seconds = std::getenv("VANTOLI_IDLE_SECONDS");
    const int windowMs = (seconds && std::atoi(seconds) > 0 ? std::atoi(seconds) : 60) * 1000;
    const std::filesystem::path home = std::filesystem::temp_directory_path() / ("vantoli-idle-" + std::to_string(getpid()));
    std::filesystem::create_directories(home / "data");
    std::filesystem::create_directories(home / "config");
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);

    CQtPlatform platform;
    IHidBackend* previousHidraw = InstallHidrawBackend(nullptr);
    CResourceManager& rm = CResourceManager::Instance();
    rm.Reset();
    rm.SetResourcePath(GetProgramFolder() + L"skin/");
    rm.LoadResource(L"res.xml");
    CEffectKeyboard::mode = mode;

    double total = 0;
    std::map<std::string, double> byName;
    for (auto _ : state) {
        CSimDemo demo;
        if (demo.Start("keyboard,mouse-receiver,mousepad,headset", FromUtf8((home / "sim").string())) != 4) {
            state.SkipWithError("the demo devices did not attach");
            break;
        }
        SShellOptions options;
        options.useSessionBus = false;
        options.useSystemBus = false;
        auto wnd = std::make_unique<CBenchMainWnd>(options);
        wnd->SetUseUdev(false);
        wnd->CreateMainWindow();
        QTimer audio;
        if (mode == 29) {
            QObject::connect(&audio, &QTimer::timeout, [&wnd] {
                static int phase = 0;
                int levels[25];
                for (int i = 0; i < 25; ++i)
                    levels[i] = (phase * 37 + i * 211) % 2000;
                ++phase;
                for (CPelluxUSBDevice* d : wnd->Devices(DeviceTables::kKindKeyboard))
                    if (auto* kb = static_cast<CPelluxKeyboardDevice*>(d->GetInterface(L"PelluxKeyboardDevice")))
                        kb->Lighting().FeedAudioLevels(levels, 25);
            });
            audio.start(10);
        }
        RunEventLoopFor(3000);
        const auto before = SampleThreads();
        const auto t0 = std::chrono::steady_clock::now();
        RunEventLoopFor(windowMs);
        const double wallNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        const auto after = SampleThreads();
        for (const auto& [tid, t] : after) {
            const auto b = before.find(tid);
            const uint64_t start = b == before.end() ? 0 : b->second.ns;
            const double pct = 100.0 * static_cast<double>(t.ns - start) / wallNs;
            byName[t.name] += pct;
            total += pct;
        }
        audio.stop();
        wnd.reset();
        RunEventLoopFor(200);  // the host widgets' deferred deletes, before the next window or the exit
    }
    state.counters["cpu_pct_of_one_core"] = total;
    std::printf("\n%s, %d s: %.3f %% of one core\n", title, windowMs / 1000, total);
    for (const auto& [name, pct] : byName) {
        std::printf("  %-16s %7.3f %%\n", name.c_str(), pct);
        state.counters["pct " + name] = pct;
    }
    InstallHidrawBackend(previousHidraw);
    rm.Reset();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}

void BM_IdleCpuStaticLighting(benchmark::State& state) { IdleCpu(state, 6, "static lighting"); }
void BM_IdleCpuBusyKeyboardEffect(benchmark::State& state)
{
    IdleCpu(state, 29, "keyboard audio-reactive, streamed at speed 4");
}
void BM_IdleCpuBusyKeyboardRain(benchmark::State& state) { IdleCpu(state, 10, "keyboard rain at speed 4"); }

} // namespace

BENCHMARK(BM_IdleCpuStaticLighting)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_IdleCpuBusyKeyboardEffect)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_IdleCpuBusyKeyboardRain)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
