// A picture import reads its file on a worker thread while the screen tab
// stays usable: the progress of the read reaches the tab's bar, a cancel from
// the UI thread ends the read at its next piece of the file, and the result
// is put in on the UI thread. The real Qt reader runs, held in the middle of
// the file until the test lets it go or cancels.
#include "../app/DemoWindowFixture.h"
#include "../app/ShellTestSupport.h"
#include "ScreenTestSupport.h"
#include "TestSupport.h"
#include "app/MainWnd.h"
#include "app/ScreenRoutes.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "panels/ScreenEditor.h"
#include "panels/ScreenWnd.h"
#include "platform/StringConv.h"
#include "settings/MsgWnd.h"
#include "sim/SimDevice.h"
#include "ui/FileDialog.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/PictureFileReader.h"
#include "ui/Progress.h"
#include "ui/TabLayout.h"
#include "ui/qt/QtPictureFileReader.h"
#include "ui/qt/QtWindowHost.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace ScreenFrames;

namespace {

// Shared between the test thread and the reader's worker. gateReached is set by the first progress
// report inside the file, and gateOpen by the test to let the read go on.
std::atomic<bool> g_gateReached{false};
std::atomic<bool> g_gateOpen{false};

// The real reader, stopped once part of the file is read until the import
// is cancelled or the gate opens.
TPictureFile GatedRead(const TPictureFileRequest& request)
{
    // The wrapped request keeps every other field; only its progress callback changes.
    TPictureFileRequest gated = request;
    // Each report is forwarded first, so the bar sees it. The first report strictly between 0 and
    // 1000 then parks the worker until the gate opens or the request is cancelled; exchange(true)
    // lets only that one report block.
    gated.progress = [&request](int permille) {
        request.progress(permille);
        if (permille > 0 && permille < 1000 && !g_gateReached.exchange(true))
            while (!g_gateOpen && !request.cancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    return QtReadPictureFile(gated);
}

SRgb Noise(int x, int y)
{
    // Mixes x and y by multiplication and xor, so neighbouring pixels get unrelated colour bytes.
    const uint32_t h = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
    return SRgb{static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16), static_cast<uint8_t>(h >> 24)};
}

class ScreenImport : public CDemoWindowTest<CMainWnd> {
protected:
    // The real reader and the previous dialog are put back before the base class closes the
    // window, so later tests start with them.
    void TearDown() override
    {
        SetPictureFileReader(&QtReadPictureFile);
        SetFileDialogFunction(m_previousDialog);
        CDemoWindowTest<CMainWnd>::TearDown();
    }
    // Opens the main window, plugs a simulated keyboard on its cable, waits until it is shown with
    // its profile and the firmware has counted the command the test checks for, then selects and
    // lays out the screen tab.
    void Connect()
    {
        CMainWnd& wnd = Open();
        CSimDevice& sim = Add(ESimKind::Keyboard);
        ASSERT_TRUE(sim.PlugCable());
        ASSERT_TRUE(PumpUntil([&] { return wnd.HasShownDevice(); }, 5000));
        m_kb = static_cast<CPelluxKeyboardDevice*>(wnd.Devices(DeviceTables::kKindKeyboard).at(0));
        ASSERT_TRUE(PumpUntil([&] { return !m_kb->GetProfileFileName().empty() && sim.Firmware().CommandCount(0x06) > 0; }, 5000));
        Pump(100);
        static_cast<COptionUI*>(Find(L"screen_Op_tab")->GetInterface(L"Option"))->Selected(true);
        Pump(50);
        m_wnd->GetPaintManager()->DoLayout();
        Pump(20);
    }
    CControlUI* Find(const wchar_t* name) { return m_wnd->GetPaintManager()->FindSubControlByName(m_kb, name); }
    CScreenEditor& Editor() { return *m_wnd->ScreenRoutes().EditorOf(m_kb); }
    void AnswerDialog(const std::string& path)
    {
        // The returned function is kept so TearDown can restore it; the replacement answers path
        // at once.
        m_previousDialog = SetFileDialogFunction([path](const TFileDialogRequest&, std::wstring& out) {
            out = FromUtf8(path);
            return true;
        });
    }

    CPelluxKeyboardDevice* m_kb = nullptr;
    FileDialogFunction m_previousDialog;
};

TEST_F(ScreenImport, RunsOnAWorkerWithItsProgressAndCanBeCancelled)
{
    Connect();
    // Kept to show that a cancelled import leaves the drawing unchanged.
    const std::vector<SPixel> before = Editor().Window()->Pixels();
    // Noise keeps the JPEG large: the decoder reads it in many pieces.
    const std::string path = m_home.Path() + "/noise.jpg";
    ASSERT_TRUE(WriteTestPicture(path, 640, 384, Noise));
    auto* tab = static_cast<CTabLayoutUI*>(Find(L"screen_function_switch")->GetInterface(L"TabLayout"));
    auto* bar = static_cast<CProgressUI*>(Find(L"import_progress")->GetInterface(L"Progress"));
    SetPictureFileReader(&GatedRead);
    // The first pass cancels and the second lets the read finish; the gates are reset each time so
    // GatedRead blocks again.
    for (bool cancel : {true, false}) {
        g_gateReached = false;
        g_gateOpen = false;
        AnswerDialog(path);
        ClickControl(*m_wnd->GetPaintManager(), L"import_pictrue_btn");
        // The click returned while the file is still being read.
        EXPECT_TRUE(Editor().IsImporting());
        // Waits until the worker is parked and the bar, updated on the UI thread, has a value
        // above zero.
        ASSERT_TRUE(PumpUntil([&] { return g_gateReached && bar->GetValue() > 0; }, 5000));
        EXPECT_EQ(tab->GetCurSel(), CScreenEditor::kImportPage);
        EXPECT_TRUE(bar->IsVisible());
        EXPECT_LT(bar->GetValue(), 1000);
        EXPECT_TRUE(Find(L"import_cancel_btn")->IsVisible());
        EXPECT_TRUE(Find(L"import_cancel_btn")->IsEnabled());
        // Another import waits for this one.
        EXPECT_EQ(Editor().ImportPicture(FromUtf8(path)), -1);
        if (cancel) {
            if (const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR"); dir && *dir) {
                auto* host = dynamic_cast<CQtWindowHost*>(m_wnd->Host());
                ASSERT_NE(host, nullptr);
                host->Widget()->grab().save(QString::fromStdString(std::string(dir) + "/screen_import_running.png"), "PNG");
            }
            bool boxShown = false;
            // The poll runs on the UI thread during pumping and would confirm any message box; the
            // cancel is expected to show none.
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&boxShown] {
                if (CMsgWnd* box = CMsgWnd::Current()) {
                    boxShown = true;
                    ClickControl(*box->GetPaintManager(), L"confirm_btn");
                }
            });
            poll.start(20);
            ClickControl(*m_wnd->GetPaintManager(), L"import_cancel_btn");
            ASSERT_TRUE(PumpUntil([&] { return !Editor().IsImporting(); }, 5000));
            Pump(100);
            EXPECT_FALSE(boxShown) << "a cancel needs no word";
            EXPECT_EQ(Editor().Window()->Pixels(), before) << "a cancelled import changes nothing";
        } else {
            // The parked worker continues once the gate opens; the result is then put in on the UI
            // thread.
            g_gateOpen = true;
            ASSERT_TRUE(PumpUntil([&] { return !Editor().IsImporting(); }, 10000));
            EXPECT_NE(Editor().Window()->Pixels(), before);
            // A flag of 1 on pixel 0 shows the picture came in as drawn pixels.
            EXPECT_EQ(Editor().Window()->Pixels()[0].flag, 1);
        }
        EXPECT_EQ(tab->GetCurSel(), 0) << "back to the tools";
    }
}

TEST_F(ScreenImport, TheProgramCanEndWhileAnImportReads)
{
    Connect();
    const std::string path = m_home.Path() + "/noise.jpg";
    ASSERT_TRUE(WriteTestPicture(path, 640, 384, Noise));
    // gateOpen stays false in this test, so the worker can leave the gate only through its
    // request's cancelled().
    g_gateReached = false;
    g_gateOpen = false;
    SetPictureFileReader(&GatedRead);
    AnswerDialog(path);
    ClickControl(*m_wnd->GetPaintManager(), L"import_pictrue_btn");
    ASSERT_TRUE(PumpUntil([&] { return g_gateReached.load(); }, 5000));
    // The window goes with the read held: the editor's end stops it.
    m_wnd->Close(0);
    EXPECT_TRUE(PumpUntil([&] { return !m_wnd->IsWindow(); }, 5000));
    m_wnd.reset();
    Pump(50);
}

// Calls the reader directly. The first run, without cancel, scales the 640 by 384 file to 160 by
// 96 and reports at least three rising values ending at 1000.
TEST(QtPictureFileReader, ReportsItsProgressAndStopsAtTheNextPieceOnceCancelled)
{
    CTempHome home;
    const std::string path = home.Path() + "/p.jpg";
    ASSERT_TRUE(WriteTestPicture(path, 640, 384, Noise));
    TPictureFileRequest request;
    request.path = FromUtf8(path);
    request.width = 160;
    request.height = 96;
    // Set far above this picture's pixel count, so the limit does not refuse it.
    request.maxPixels = 64'000'000;
    std::vector<int> seen;
    request.progress = [&seen](int p) { seen.push_back(p); };
    TPictureFile read = QtReadPictureFile(request);
    ASSERT_EQ(read.result, EPictureFileResult::Ok);
    ASSERT_EQ(read.frames.size(), 1u);
    EXPECT_EQ(read.frames[0].width, 160);
    EXPECT_EQ(read.sourceWidth, 640);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 1000);

    // Cancelled from another thread while the decoder is in the middle of the file.
    std::atomic<bool> cancel{false};
    std::atomic<int> pieces{0};
    // The second report parks the reader thread until the main thread sets cancel.
    request.progress = [&](int) {
        if (++pieces == 2)
            while (!cancel)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    request.cancelled = [&cancel] { return cancel.load(); };
    std::thread reader([&] { read = QtReadPictureFile(request); });
    while (pieces < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cancel = true;
    reader.join();
    EXPECT_EQ(read.result, EPictureFileResult::Cancelled);
    EXPECT_TRUE(read.frames.empty());
    // Fewer than 4 reports in all: the reader stopped within one report of being released.
    EXPECT_LT(pieces.load(), 4);
}

}  // namespace
