// Toolkit costs: building a 600-control layout, one full paint of an
// 800 x 572 window, repaint requests at 200 Hz against the screen rate, and
// the macro editor's list of 4000 rows (insert, scroll, change one row).
#include "ui/DialogBuilder.h"
#include "ui/Edit.h"
#include "ui/Label.h"
#include "ui/List.h"
#include "ui/ListContainerElement.h"
#include "ui/PaintManager.h"
#include "ui/WindowImplBase.h"
#include "ui/qt/QtPlatform.h"
#include "ui/qt/QtRenderContext.h"

#include "BenchApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <string>

namespace {

// 20 rows of 30 controls: buttons, labels, options, edits, sliders, progress bars.
std::wstring Layout600()
{
    // The 800 x 572 client size matches the size later set on the paint manager.
    std::wstring xml = L"<Window size=\"800,572\"><VerticalLayout bkcolor=\"#FFF0F0F0\" inset=\"4,4,4,4\">";
    int n = 0;
    for (int row = 0; row < 20; ++row) {
        xml += L"<HorizontalLayout childpadding=\"1\">";
        // n goes up once for the row container and once for each control. Row 0 names c_1..c_29
        // and row 1 names c_31..c_59. The 29 controls plus the row itself make 30 per row, and 20
        // rows give 600.
        ++n;
        for (int i = 0; i < 29; ++i, ++n) {
            std::wstring name = L"c_" + std::to_wstring(n);
            // Over i = 0..28, types 0 to 4 appear five times each and the progress bar four times.
            switch (i % 6) {
            case 0: xml += L"<Button name=\"" + name + L"\" text=\"B\" bkcolor=\"#FF3A6EA5\" textcolor=\"#FFFFFFFF\" borderround=\"4,4\"/>"; break;
            case 1: xml += L"<Label name=\"" + name + L"\" text=\"Label text\" endellipsis=\"true\"/>"; break;
            // The group name changes with each row (g0..g19), so the options of different rows are
            // in different groups.
            case 2: xml += L"<Option name=\"" + name + L"\" group=\"g" + std::to_wstring(row) + L"\" text=\"O\" selectedbkcolor=\"#FF88AA88\"/>"; break;
            case 3: xml += L"<Edit name=\"" + name + L"\" text=\"123\" bordercolor=\"#FF909090\" bordersize=\"1\"/>"; break;
            case 4: xml += L"<Slider name=\"" + name + L"\" value=\"40\" forecolor=\"#FF3A6EA5\"/>"; break;
            default: xml += L"<Progress name=\"" + name + L"\" value=\"70\" forecolor=\"#FF3CB371\" bkcolor=\"#FFD0D0D0\"/>"; break;
            }
        }
        xml += L"</HorizontalLayout>";
    }
    xml += L"</VerticalLayout></Window>";
    return xml;
}

void BM_UiBuildLayout600(benchmark::State& state)
{
    const std::wstring xml = Layout600();
    // A fresh manager and builder on every pass, so each iteration times parsing, building the
    // tree, attaching and one layout.
    for (auto _ : state) {
        CPaintManagerUI pm;
        CDialogBuilder b;
        pm.AttachDialog(b.Create(xml, nullptr, &pm));
        pm.SetClientSize({800, 572});
        pm.DoLayout();
        benchmark::DoNotOptimize(pm.GetRoot());
    }
}
BENCHMARK(BM_UiBuildLayout600)->Unit(benchmark::kMillisecond);

void BM_UiFullPaint800x572(benchmark::State& state)
{
    EnsureBenchApp();
    CPaintManagerUI pm;
    CDialogBuilder b;
    pm.AttachDialog(b.Create(Layout600(), nullptr, &pm));
    pm.SetClientSize({800, 572});
    // Layout happens once, before timing, so the loop measures Paint alone.
    pm.DoLayout();
    QImage image(800, 572, QImage::Format_ARGB32_Premultiplied);
    // Range 1: with a window's paint cache, as every paint after the first.
    CQtPaintCache cache;
    for (auto _ : state) {
        QPainter p(&image);
        // Range 0 passes no cache. Range 1 shares one cache across every iteration, so only the
        // first paint starts with it empty.
        CQtRenderContext ctx(p, state.range(0) ? &cache : nullptr);
        pm.Paint(ctx, {0, 0, 800, 572});
    }
}
BENCHMARK(BM_UiFullPaint800x572)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

class CBenchWindow : public WindowImplBase {
public:
    std::wstring GetWindowClassName() const override { return L"BenchWnd"; }
    std::wstring GetSkinFile() override { return Layout600(); }
};

// Invalidates the whole window every `period` ms for 500 ms and reports the
// paints that followed, per second.
void BM_UiRepaintRequests(benchmark::State& state)
{
    EnsureBenchApp();
    // Static, so one platform object is built on the first run that reaches this line and lives
    // until the process exits.
    static CQtPlatform platform;
    const int period = static_cast<int>(state.range(0));
    CBenchWindow w;
    w.Create(nullptr, L"bench", UI_WNDSTYLE_POPUP, 0, 0, 0, 800, 572);
    w.ShowWindow(true, false);
    // Lets the show and the first paint go through before any counting begins.
    QCoreApplication::processEvents();
    int paints = 0;
    double seconds = 0;
    for (auto _ : state) {
        int before = CQtPlatform::PaintCount(&w);
        QElapsedTimer t;
        t.start();
        qint64 next = 0;
        while (t.elapsed() < 500) {
            // next moves forward by period from its own previous value, not from the current time,
            // so a late pass is caught up one request at a time. Period 5 sends requests at 0, 5,
            // ..., 495: 100 in 500 ms. Period 16 sends 32.
            if (t.elapsed() >= next) {
                w.GetPaintManager()->Invalidate();
                next += period;
            }
            // Processes events for at most about 1 ms, so the request schedule is checked again
            // often.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        paints += CQtPlatform::PaintCount(&w) - before;
        seconds += t.elapsed() / 1000.0;
    }
    // The requested rate is 200 per second for period 5 and 62.5 for period 16.
    state.counters["requests_per_s"] = 1000.0 / period;
    state.counters["paints_per_s"] = paints / seconds;
    w.Close(0);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_UiRepaintRequests)->Arg(5)->Arg(16)->Iterations(1)->Unit(benchmark::kMillisecond);

}

namespace {
class CTimerBenchWindow : public CBenchWindow {
public:
    // A single control keeps painting and layout out of the timer measurement.
    std::wstring GetSkinFile() override { return L"<Window><Control/></Window>"; }
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Counts only timer id 1000. Every message, this one included, still goes on to the base
        // handler.
        if (msg == WM_TIMER && wParam == 1000)
            ++ticks;
        return CBenchWindow::HandleMessage(msg, wParam, lParam);
    }
    int ticks = 0;
};

// A 5 ms window timer (the light frames on a cable): mean period over 200 ticks.
void BM_UiWindowTimer5ms(benchmark::State& state)
{
    EnsureBenchApp();
    static CQtPlatform platform;
    CTimerBenchWindow w;
    w.Create(nullptr, L"timer", UI_WNDSTYLE_POPUP, 0, 0, 0, 50, 50);
    double ms = 0;
    int ticks = 0;
    for (auto _ : state) {
        w.ticks = 0;
        // The timer is set after ticks is cleared and killed after the count is reached, so no
        // ticks arrive between iterations.
        w.SetTimer(1000, 5);
        QElapsedTimer t;
        t.start();
        // WaitForMoreEvents blocks until something arrives, so the wait for ticks does not spin.
        while (w.ticks < 200)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ms += t.nsecsElapsed() / 1e6;
        ticks += w.ticks;
        w.KillTimer(1000);
    }
    // Total time divided by the ticks counted: 1000 ms over 200 ticks gives 5 ms.
    state.counters["mean_period_ms"] = ms / ticks;
    w.Close(0);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_UiWindowTimer5ms)->Iterations(1)->Unit(benchmark::kMillisecond);
}

namespace {
// The macro editor's list: 4000 rows of a row container with a name, a
// delay edit and an action label, built in code with named styles.
CListContainerElementUI* MacroRow(CPaintManagerUI& pm, int i)
{
    auto* row = new CListContainerElementUI;
    // ApplyStyle looks up "macro_row" through pm, so rows can only be built for a manager whose
    // dialog declared these styles.
    row->ApplyStyle(L"macro_row", &pm);
    auto* name = new CLabelUI;
    name->SetText(L"Key A down " + std::to_wstring(i));
    auto* delay = new CEditUI;
    delay->ApplyStyle(L"macro_delay", &pm);
    delay->SetText(std::to_wstring(10 + i % 90));
    auto* action = new CLabelUI;
    // The action label also takes "macro_delay", so it gets the same width of 60 as the delay
    // edit.
    action->ApplyStyle(L"macro_delay", &pm);
    row->Add(name);
    row->Add(delay);
    row->Add(action);
    return row;
}

struct TMacroWindow {
    CPaintManagerUI pm;
    CListUI* list = nullptr;
    TMacroWindow()
    {
        CDialogBuilder b;
        // Both named styles are declared before the list, in the same window text that the rows'
        // ApplyStyle calls look up.
        pm.AttachDialog(b.Create(LR"(<Window><Style name="macro_row" value="height=&quot;26&quot;"/>
            <Style name="macro_delay" value="width=&quot;60&quot;"/>
            <VerticalLayout><HorizontalLayout height="40"><Button text="Record"/><Button text="Insert"/></HorizontalLayout>
            <List name="macro_list" itemhotbkcolor="#FF404048"/><HorizontalLayout height="40"><Button text="Save"/></HorizontalLayout>
            </VerticalLayout></Window>)", nullptr, &pm));
        pm.SetClientSize({800, 572});
        pm.DoLayout();
        list = static_cast<CListUI*>(pm.FindControl(L"macro_list")->GetInterface(L"List"));
    }
    void Fill(int rows)
    {
        for (int i = 0; i < rows; ++i)
            list->Add(MacroRow(pm, i));
        // Lays out once after all the adds rather than after each one.
        pm.DoLayout();
    }
};

// Inserting 4000 rows one by one, laid out and painted once at the end.
void BM_UiMacroListInsert4000(benchmark::State& state)
{
    EnsureBenchApp();
    QImage image(800, 572, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The window is rebuilt on every pass, so each insert run starts from an empty list. The
        // window's own build is part of the time.
        TMacroWindow w;
        for (int i = 0; i < 4000; ++i)
            w.list->Add(MacroRow(w.pm, i));
        w.pm.DoLayout();
        QPainter p(&image);
        CQtRenderContext ctx(p);
        w.pm.Paint(ctx, {0, 0, 800, 572});
        benchmark::DoNotOptimize(w.list->GetCount());
    }
}
BENCHMARK(BM_UiMacroListInsert4000)->Unit(benchmark::kMillisecond);

// Scrolling the 4000 rows by one wheel step, with the layout and paint that follow.
void BM_UiMacroListScroll4000(benchmark::State& state)
{
    EnsureBenchApp();
    TMacroWindow w;
    w.Fill(4000);
    QImage image(800, 572, QImage::Format_ARGB32_Premultiplied);
    int step = 1;
    for (auto _ : state) {
        // The direction flips at either end of the scroll range, so repeated wheel steps move back
        // and forth. A delta of -120 is sent while moving away from position 0.
        if (w.list->GetScrollPos() >= w.list->GetScrollRange())
            step = -1;
        else if (w.list->GetScrollPos() <= 0)
            step = 1;
        w.pm.OnWheel({400, 300}, step > 0 ? -120 : 120);
        w.pm.DoLayout();
        QPainter p(&image);
        CQtRenderContext ctx(p);
        w.pm.Paint(ctx, {0, 0, 800, 572});
    }
    // Reports LastLayoutCount after the final iteration's layout.
    state.counters["laid_out"] = w.pm.LastLayoutCount();
}
BENCHMARK(BM_UiMacroListScroll4000)->Unit(benchmark::kMicrosecond);

// A change to one row of 4000 (its delay text and width): the layout that follows.
void BM_UiMacroListChangeOneRow(benchmark::State& state)
{
    EnsureBenchApp();
    TMacroWindow w;
    w.Fill(4000);
    int n = 0;
    for (auto _ : state) {
        // Always row 5. Its child 1 is the delay edit, because MacroRow adds the name, the delay
        // and the action in that order.
        auto* row = static_cast<CContainerUI*>(w.list->GetItemAt(5)->GetInterface(L"Container"));
        CControlUI* delay = row->GetItemAt(1);
        delay->SetText(std::to_wstring(++n));
        // The width alternates between 61 (odd n) and 60, and the text changes too, so every
        // layout follows a real change.
        delay->SetFixedWidth(60 + (n & 1));
        w.pm.DoLayout();
    }
    state.counters["laid_out"] = w.pm.LastLayoutCount();
}
BENCHMARK(BM_UiMacroListChangeOneRow)->Unit(benchmark::kMicrosecond);

// Inserting one row in the middle of 4000 and removing it again.
void BM_UiMacroListInsertOneOf4000(benchmark::State& state)
{
    EnsureBenchApp();
    TMacroWindow w;
    w.Fill(4000);
    for (auto _ : state) {
        // Index -1 gives the name "Key A down -1" and the delay text 10 + (-1 % 90) = 9, because
        // the C++ remainder keeps the sign.
        w.list->AddAt(MacroRow(w.pm, -1), 2000);
        w.pm.DoLayout();
        // Removing the row at the same index brings the list back to 4000 rows, so every iteration
        // starts from the same state.
        w.list->RemoveAt(2000);
        w.pm.DoLayout();
    }
    state.counters["laid_out"] = w.pm.LastLayoutCount();
}
BENCHMARK(BM_UiMacroListInsertOneOf4000)->Unit(benchmark::kMicrosecond);
}
