/*
 * Runs the about window as a single modal popup: Open refuses while g_openAbout is set, InitWindow
 * stores the window there, and both OnDestroy and the destructor clear it, so Current returns the
 * open window or null. The version label joins the translated "software_rev_text", read back
 * through the "text_test" control, with the version text of the last UpdateModelTable entry, and
 * is rebuilt when the language message arrives.
 */
#include "settings/AboutWnd.h"

#include "settings/SettingsMessages.h"
#include "settings/UpdateModel.h"

namespace {
// Set from InitWindow until OnDestroy or destruction of that same window.
CAboutWnd* g_openAbout = nullptr;
constexpr uint32_t kTimerOne = 1;
}  // namespace

CAboutWnd::~CAboutWnd()
{
    if (g_openAbout == this)
        g_openAbout = nullptr;
}

CAboutWnd* CAboutWnd::Current()
{
    return g_openAbout;
}

void CAboutWnd::InitWindow()
{
    SetTitleKey(L"about_title");
    g_openAbout = this;
    FillVersionLabel();
}

void CAboutWnd::FillVersionLabel()
{
    CControlUI* label = FindControl(L"software_ver_label");
    if (!label)
        return;
    std::wstring words;
    // Without this control the label shows only the version text.
    if (CControlUI* translator = FindControl(L"text_test")) {
        translator->SetResourceText(true);
        translator->SetText(L"software_rev_text");
        words = translator->GetText();
    }
    const auto table = UpdateModelTable();
    // table.back() needs UpdateModelTable to return at least one entry.
    label->SetText(words + table.back().versionText);
}

void CAboutWnd::Notify(TNotifyUI& msg)
{
    if (msg.sType == L"click" && msg.pSender) {
        const std::wstring& name = msg.pSender->GetName();
        if (NameEquals(name, L"closebtn")) {
            Close(0);
            return;
        }
        if (NameEquals(name, L"minbtn")) {
            SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
            return;
        }
        if (NameEquals(name, L"maxbtn")) {
            SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            return;
        }
        if (NameEquals(name, L"restorebtn")) {
            SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
            return;
        }
        // These two clicks are swallowed here and never reach WindowImplBase::Notify.
        if (NameEquals(name, L"menubtn") || NameEquals(name, L"homepage_btn"))
            return;
    }
    WindowImplBase::Notify(msg);
}

LRESULT CAboutWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled)
{
    // Timer 1 fires once: it is killed on its first tick and the message goes no further.
    if (msg == WM_TIMER && wParam == kTimerOne) {
        KillTimer(kTimerOne);
        handled = true;
        return 0;
    }
    // A minimise leaves the maximise and restore buttons as they were.
    if (msg == WM_SIZE && wParam != SIZE_MINIMIZED)
        ShowMaximiseButtons(wParam == SIZE_MAXIMIZED);
    if (msg == kMsgLanguage) {
        // The version label holds translated words as plain text.
        FillVersionLabel();
        m_pm.NeedUpdate();
        m_pm.Invalidate();
        handled = true;
        return 0;
    }
    return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
}

LRESULT CAboutWnd::OnDestroy(bool& handled)
{
    if (g_openAbout == this)
        g_openAbout = nullptr;
    return WindowImplBase::OnDestroy(handled);
}

int CAboutWnd::Open(CWindowWnd* owner)
{
    // -1 when an about window is already open or Create fails; otherwise the result of ShowModal.
    if (g_openAbout)
        return -1;
    auto* wnd = new CAboutWnd;
    if (!wnd->Create(owner, kProductName, UI_WNDSTYLE_POPUP, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0, kWidth, kHeight)) {
        delete static_cast<WindowImplBase*>(wnd);
        return -1;
    }
    wnd->CenterWindow();
    return wnd->ShowModal();
}
