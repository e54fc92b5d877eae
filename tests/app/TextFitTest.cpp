// Every fixed text of the main window and its device pages fits its control
// in both languages: each page of every tab layout is brought into view in
// turn (with its enclosing pages) and each single-line text is measured in
// its own font against the room its control leaves for it.
#include "DemoWindowFixture.h"
#include "ShellTestSupport.h"

#include "app/MainWnd.h"
#include "panels/ColorSelectWnd.h"
#include "platform/StringConv.h"
#include "settings/AboutWnd.h"
#include "settings/SetWnd.h"
#include "ui/Container.h"
#include "ui/Label.h"
#include "ui/PaintManager.h"
#include "ui/TabLayout.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TextFit = CDemoWindowTest<CMainWnd>;

void Walk(CControlUI* control, const std::function<void(CControlUI*)>& visit)
{
    visit(control);
    if (auto* box = static_cast<CContainerUI*>(control->GetInterface(L"Container")))
        for (int i = 0; i < box->GetCount(); ++i)
            Walk(box->GetItemAt(i), visit);
}

bool IsShownOnScreen(CControlUI* control)
{
    for (CControlUI* c = control; c; c = c->GetParent())
        if (!c->IsVisible())
            return false;
    return true;
}

// Selects, from the root down, the page of every enclosing tab layout that
// holds control, so it is in view.
void BringIntoView(CControlUI* control)
{
    for (CControlUI* child = control, *parent = control->GetParent(); parent; child = parent, parent = parent->GetParent())
        if (auto* tab = static_cast<CTabLayoutUI*>(parent->GetInterface(L"TabLayout")))
            tab->SelectItem(child, false);
}

// A line's height includes the space above and below the letters: a box a
// fifth lower than the line still shows them whole, a lower one cuts them.
bool TooLow(int room, int line)
{
    return room * 5 < line * 4;
}

// Fixed texts (labels, buttons, options) drawn on one line whose measured
// width exceeds their room; edits hold the user's text and are left out.
void CollectClipped(CPaintManagerUI& pm, std::set<std::string>& clipped)
{
    pm.DoLayout();
    Walk(pm.GetRoot(), [&](CControlUI* c) {
        auto* label = static_cast<CLabelUI*>(c->GetInterface(L"Label"));
        if (!label || c->GetInterface(L"Edit") || label->IsMultiLine() || !IsShownOnScreen(c))
            return;
        const std::wstring text = c->GetText();
        if (text.empty())
            return;
        const UiRect room = c->GetPos().Deflate(label->GetTextPadding());
        if (room.right <= room.left)
            return;  // laid out of view (a scrolled-away row)
        const UiSize size = pm.MeasureText(text, pm.GetFont(label->GetFont()));
        if (size.cx > room.right - room.left || TooLow(room.bottom - room.top, size.cy)) {
            std::ostringstream line;
            line << ToUtf8(c->GetName()) << " \"" << ToUtf8(text) << "\" needs " << size.cx << " x " << size.cy
                 << " px, has " << room.right - room.left << " x " << room.bottom - room.top;
            clipped.insert(line.str());
        }
    });
}

std::string Report(const std::set<std::string>& clipped)
{
    std::string report;
    for (const std::string& line : clipped)
        report += "\n  " + line;
    return report;
}

}  // namespace

TEST_F(TextFit, EveryFixedTextOfEveryDevicePageFitsInBothLanguages)
{
    CMainWnd& wnd = Open();
    for (ESimKind kind : {ESimKind::Keyboard, ESimKind::Mouse, ESimKind::MousePad, ESimKind::Headset})
        ASSERT_TRUE(Add(kind).PlugCable());
    ASSERT_TRUE(PumpUntil([&] { return wnd.DeviceItems().size() >= 4 && wnd.IsMoreThanOneDeviceShown(); }, 8000));
    Pump(500);
    CPaintManagerUI& pm = *wnd.GetPaintManager();

    std::vector<CTabLayoutUI*> tabs;
    Walk(pm.GetRoot(), [&](CControlUI* c) {
        if (auto* tab = static_cast<CTabLayoutUI*>(c->GetInterface(L"TabLayout")))
            tabs.push_back(tab);
    });
    ASSERT_GT(tabs.size(), 4u) << "the device switch, the feature tabs of each device page";

    for (int language : {0, 1}) {
        wnd.SwitchLanguage(language);  // false when already shown in it
        Pump(100);
        std::set<std::string> clipped;
        for (CTabLayoutUI* tab : tabs)
            for (int page = 0; page < tab->GetCount(); ++page) {
                BringIntoView(tab->GetItemAt(page));
                pm.DoLayout();
                CollectClipped(pm, clipped);
            }
        EXPECT_TRUE(clipped.empty()) << (language == 0 ? "Chinese" : "English") << " texts cut off:" << Report(clipped);
    }
}

// The windows the main window opens: each is built in the language shown
// and measured as it first appears.
TEST_F(TextFit, TheColourPickerSettingsAndAboutWindowsFitInBothLanguages)
{
    CMainWnd& wnd = Open();
    for (int language : {0, 1}) {
        wnd.SwitchLanguage(language);
        Pump(50);
        std::set<std::string> clipped;
        {
            auto* picker = new CColorSelectWnd;
            ASSERT_TRUE(picker->Create(&wnd, L"ColorSelectWnd", UI_WNDSTYLE_POPUP, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0,
                                       CColorSelectWnd::kWidth, CColorSelectWnd::kHeight));
            picker->ShowWindow(true);
            picker->ShowSevenColourOption(true);
            CollectClipped(*picker->GetPaintManager(), clipped);
            picker->Close(0);
        }
        {
            auto* settings = new CSetWnd;
            settings->SetOwnerInfo(&wnd, language);
            ASSERT_TRUE(settings->Create(&wnd, L"SetWnd", UI_WNDSTYLE_POPUP, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0,
                                         CSetWnd::kWidth, CSetWnd::kHeight));
            settings->ShowWindow(true);
            Pump(50);
            CollectClipped(*settings->GetPaintManager(), clipped);
            settings->Close(0);
        }
        {
            auto* about = new CAboutWnd;
            ASSERT_TRUE(about->Create(&wnd, L"AboutWnd", UI_WNDSTYLE_POPUP, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0,
                                      CAboutWnd::kWidth, CAboutWnd::kHeight));
            about->ShowWindow(true);
            CollectClipped(*about->GetPaintManager(), clipped);
            about->Close(0);
        }
        Pump(50);
        EXPECT_TRUE(clipped.empty()) << (language == 0 ? "Chinese" : "English") << " texts cut off:" << Report(clipped);
    }
    EXPECT_TRUE(PumpUntil([] { return CSetWnd::Current() == nullptr && CAboutWnd::Current() == nullptr; }));
}
