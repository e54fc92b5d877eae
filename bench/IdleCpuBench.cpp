// The program's CPU share over a fixed window with the four demo devices
// (keyboard by cable, mouse through its receiver, mousepad, headset), as a
// share of one core, with a per-thread breakdown. Each device's lighting is
// set as the lighting panel sets it (store, save, apply, write): all four in
// their steady mode; then the keyboard alone in a busy effect at speed 4
// while the others stay steady: the audio-reactive mode fed with levels and
// streamed to the keyboard, and rain (a picture that changes on every
// counted tick).
//
// The main window runs in this process on the offscreen platform, so the
// figure is the program's own work without a display server; the keyboard's
// picture is the one in view. The window is VANTOLI_IDLE_SECONDS long (60 by
// default) after a 3 s settling time. CPU time is read per thread from
// /proc (schedstat), never from the wall clock, so other load on the
// machine does not count.
#include "app/LightingRoutes.h"
#include "app/MainWnd.h"
#include "devicelink/HidBackend.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "panels/LightControlUI.h"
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

int OpenDevices(CMainWnd& wnd)
{
    int open = 0;
    for (int kind = 0; kind < DeviceTables::kKindCount; ++kind)
        for (CPelluxUSBDevice* d : wnd.Devices(kind))
            open += d->Channel().IsOpen() ? 1 : 0;
    return open;
}

// Every connected device in its steady mode, the keyboard in keyboardMode
// (a steady keyboard when that is 6), at full brightness and speed 4: what a
// user does with each device's lighting panel. The number of devices set.
int SetLighting(CMainWnd& wnd, int keyboardMode)
{
    constexpr int kSteady = 1;  // the common effects: 0 breathing, 1 steady, ...
    int set = 0;
    for (int kind = 0; kind < DeviceTables::kKindCount; ++kind)
        for (CPelluxUSBDevice* d : wnd.Devices(kind)) {
            if (!d->Channel().IsOpen())
                continue;
            const int panelKind = CLightControlUI::KindOfModel(d->ModelCode());
            const int mode = panelKind == CLightControlUI::kKindKeyboard
                                 ? keyboardMode
                                 : CLightingRoutes::ModeOfCommonEffect(panelKind, kSteady);
            if (mode < 0)
                continue;
            ::LightRecord r = d->LightRecord();
            r.SelectItem = static_cast<uint8_t>(mode);
            r.Light = 4;
            r.Speed = 4;
            CLightingRoutes::Commit(*d, r);
            ++set;
        }
    return set;
}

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

    double total = 0;
    double paintsPerSecond = 0;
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
        auto wnd = std::make_unique<CMainWnd>(options);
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
        // The devices attach, then connect (the list item's first read).
        for (int waited = 0; waited < 20000 && OpenDevices(*wnd) < 4; waited += 100)
            RunEventLoopFor(100);
        RunEventLoopFor(1500);
        if (SetLighting(*wnd, mode) != 4) {
            state.SkipWithError("not all four demo devices took their lighting");
            break;
        }
        RunEventLoopFor(1000);
        const int paintsBefore = CQtPlatform::PaintCount(wnd.get());
        const auto before = SampleThreads();
        const auto t0 = std::chrono::steady_clock::now();
        RunEventLoopFor(windowMs);
        const double wallNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        const auto after = SampleThreads();
        paintsPerSecond = (CQtPlatform::PaintCount(wnd.get()) - paintsBefore) * 1e9 / wallNs;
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
    state.counters["paints_per_s"] = paintsPerSecond;
    std::printf("\n%s, %d s: %.3f %% of one core, %.1f window paints a second\n", title, windowMs / 1000, total,
                paintsPerSecond);
    for (const auto& [name, pct] : byName) {
        std::printf("  %-16s %7.3f %%\n", name.c_str(), pct);
        state.counters["pct " + name] = pct;
    }
    InstallHidrawBackend(previousHidraw);
    rm.Reset();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}

void BM_IdleCpuStaticLighting(benchmark::State& state) { IdleCpu(state, 6, "all four devices steady"); }
void BM_IdleCpuBusyKeyboardEffect(benchmark::State& state)
{
    IdleCpu(state, 29, "keyboard audio-reactive, streamed at speed 4");
}
void BM_IdleCpuBusyKeyboardRain(benchmark::State& state) { IdleCpu(state, 10, "keyboard rain at speed 4"); }

} // namespace

BENCHMARK(BM_IdleCpuStaticLighting)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_IdleCpuBusyKeyboardEffect)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_IdleCpuBusyKeyboardRain)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
