// The keyboard screen's pictures: resident memory with the screen tab open
// and after the first picture import (pictures are read by the host's image
// readers: the OpenCV library stays unloaded), and the time of one import of
// a 320 x 192 picture.
#include "app/MainWnd.h"
#include "app/ScreenRoutes.h"
#include "devicelink/HidBackend.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "panels/ScreenEditor.h"
#include "panels/ScreenImageIo.h"
#include "platform/StringConv.h"
#include "platform/SystemFolders.h"
#include "sim/SimDevice.h"
#include "sim/SimHidBus.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"
#include "ui/qt/QtPlatform.h"

#include "BenchApp.h"

#include <QElapsedTimer>
#include <QImage>
#include <QImageWriter>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>

namespace {

void BM_ScreenTabMemoryAndFirstImport(benchmark::State& state)
{
    EnsureBenchApp();
    CQtPlatform platform;
    CSimHidBus bus;
    IHidBackend* previousHidraw = InstallHidrawBackend(nullptr);
    IHidBackend* previousSim = InstallSimHidBackend(&bus);
    const std::string picture = "/tmp/vantoli_bench_screen_" + std::to_string(::getpid()) + ".png";
    QImage image(320, 192, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 60));
    image.save(QString::fromStdString(picture));
    double tabMiB = 0, importMiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CResourceManager& rm = CResourceManager::Instance();
        rm.Reset();
        rm.SetResourcePath(GetProgramFolder() + L"skin/");
        rm.LoadResource(L"res.xml");
        SShellOptions o;
        o.useSessionBus = false;
        o.useSystemBus = false;
        auto wnd = std::make_unique<CMainWnd>(o);
        wnd->SetUseUdev(false);
        wnd->CreateMainWindow();
        CSimDevice keyboard(bus, ESimKind::Keyboard);
        keyboard.PlugCable();
        if (!PumpUntil([&] { return wnd->HasShownDevice(); }, 8000))
            state.SkipWithError("the keyboard did not show");
        PumpUntil([] { return false; }, 300);
        auto* kb = static_cast<CPelluxKeyboardDevice*>(wnd->Devices(DeviceTables::kKindKeyboard).at(0));
        CControlUI* tab = wnd->GetPaintManager()->FindSubControlByName(kb, L"screen_Op_tab");
        if (auto* option = tab ? static_cast<COptionUI*>(tab->GetInterface(L"Option")) : nullptr)
            option->Selected(true);
        PumpUntil([] { return false; }, 200);
        CScreenEditor* editor = wnd->ScreenRoutes().EditorOf(kb);
        if (!editor) {
            state.SkipWithError("no screen tab");
            break;
        }
        tabMiB = ResidentMiB();
        state.ResumeTiming();
        // The import reads on a worker; it has ended when the editor says so.
        if (editor->ImportPicture(FromUtf8(picture)) != 0 || !PumpUntil([&] { return !editor->IsImporting(); }, 8000))
            state.SkipWithError("the picture was not imported");
        state.PauseTiming();
        importMiB = ResidentMiB();
        wnd.reset();
        state.ResumeTiming();
    }
    std::remove(picture.c_str());
    state.counters["tab_open_MiB"] = tabMiB;
    state.counters["after_import_MiB"] = importMiB;
    InstallSimHidBackend(previousSim);
    InstallHidrawBackend(previousHidraw);
}
// One iteration: the first import is the one that loads the readers.
BENCHMARK(BM_ScreenTabMemoryAndFirstImport)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peak resident size since the last reset, in MiB.
double PeakMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A camera-sized progressive JPEG (8000 x 6000) into one 160 x 96 frame: the
// decoder works at an eighth of the size; time and peak memory of one read.
void BM_ScreenReadLargeJpeg(benchmark::State& state)
{
    EnsureBenchApp();
    CQtPlatform platform;
    const std::string path = "/tmp/vantoli_bench_large_" + std::to_string(::getpid()) + ".jpg";
    {
        QImage image(8000, 6000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                row[x] = qRgb((x * 7) & 255, (y * 3) & 255, (x ^ y) & 255);
        }
        QImageWriter writer(QString::fromStdString(path));
        writer.setProgressiveScanWrite(true);
        writer.setQuality(90);
        if (!writer.write(image))
            state.SkipWithError("the picture was not written");
    }
    const double before = ResidentMiB();
    double peak = 0;
    std::vector<ScreenFrames::SPixel> pixels;
    for (auto _ : state) {
        ResetPeak();
        if (ScreenImageIo::ReadPicture(FromUtf8(path), pixels) != ScreenImageIo::kOk)
            state.SkipWithError("the picture was not read");
        peak = std::max(peak, PeakMiB() - before);
    }
    std::remove(path.c_str());
    state.counters["peak_over_start_MiB"] = peak;
}
BENCHMARK(BM_ScreenReadLargeJpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
