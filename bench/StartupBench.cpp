// Start-up of the main window: from creation to the shown window with its
// first layout, and the resident memory once a keyboard and a mouse (demo
// devices) are attached and shown.
#include "app/MainWnd.h"
#include "devicelink/HidBackend.h"
#include "platform/SystemFolders.h"
#include "sim/SimDevice.h"
#include "sim/SimHidBus.h"
#include "ui/ResourceManager.h"
#include "ui/qt/QtPlatform.h"

#include "BenchApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>

namespace {

SShellOptions QuietOptions()
{
    SShellOptions o;
    o.useSessionBus = false;
    o.useSystemBus = false;
    return o;
}

void LoadSkin()
{
    CResourceManager& rm = CResourceManager::Instance();
    rm.Reset();
    rm.SetResourcePath(GetProgramFolder() + L"skin/");
    rm.LoadResource(L"res.xml");
}

}  // namespace

// Creation to a visible main window whose "windowinit" ran (fonts, language,
// device objects, discovery started).
void BM_StartupToShownMainWindow(benchmark::State& state)
{
    EnsureBenchApp();
    CQtPlatform platform;
    CSimHidBus bus;
    IHidBackend* previousHidraw = InstallHidrawBackend(nullptr);
    IHidBackend* previousSim = InstallSimHidBackend(&bus);
    for (auto _ : state) {
        LoadSkin();
        auto wnd = std::make_unique<CMainWnd>(QuietOptions());
        wnd->SetUseUdev(false);
        wnd->CreateMainWindow();
        if (!PumpUntil([&] { return wnd->IsVisible() && wnd->GetLanguageIndex() >= 0; }, 5000))
            state.SkipWithError("the main window did not come up");
        state.PauseTiming();
        wnd.reset();
        state.ResumeTiming();
    }
    InstallSimHidBackend(previousSim);
    InstallHidrawBackend(previousHidraw);
}
BENCHMARK(BM_StartupToShownMainWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

// Resident memory of the process once the window shows a keyboard and a mouse.
void BM_ResidentMemoryWithDemoDevices(benchmark::State& state)
{
    EnsureBenchApp();
    CQtPlatform platform;
    CSimHidBus bus;
    IHidBackend* previousHidraw = InstallHidrawBackend(nullptr);
    IHidBackend* previousSim = InstallSimHidBackend(&bus);
    double mib = 0;
    for (auto _ : state) {
        LoadSkin();
        auto wnd = std::make_unique<CMainWnd>(QuietOptions());
        wnd->SetUseUdev(false);
        wnd->CreateMainWindow();
        CSimDevice keyboard(bus, ESimKind::Keyboard);
        CSimDevice mouse(bus, ESimKind::Mouse);
        keyboard.PlugCable();
        mouse.PlugCable();
        if (!PumpUntil([&] { return wnd->IsMoreThanOneDeviceShown(); }, 8000))
            state.SkipWithError("the demo devices did not show");
        PumpUntil([] { return false; }, 300);
        mib = ResidentMiB();
        wnd.reset();
    }
    state.counters["resident_MiB"] = mib;
    InstallSimHidBackend(previousSim);
    InstallHidrawBackend(previousHidraw);
}
BENCHMARK(BM_ResidentMemoryWithDemoDevices)->Unit(benchmark::kMillisecond)->Iterations(1);
