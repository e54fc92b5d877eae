/*
 * Implements the message box window and the helper that builds, fills and runs it. ShowMessageBox
 * creates the window, sets the title and text, applies the DPI and the button visibility, then
 * blocks in ShowModal. Notify closes the window with 1 for confirm and 0 otherwise, and that value
 * is the helper's result. InitWindow records the window in a file-level pointer that Current
 * returns and the destructor clears.
 */
#include "settings/MsgWnd.h"

#include "platform/DebugTrace.h"

namespace {
// Set by InitWindow and cleared only by the destructor of the window it names, so it holds the box
// initialised last.
CMsgWnd* g_openMessage = nullptr;
constexpr UINT kWmDpiChanged = 0x02E0;
}  // namespace

CMsgWnd::~CMsgWnd()
{
    if (g_openMessage == this)
        g_openMessage = nullptr;
}

CMsgWnd* CMsgWnd::Current()
{
    return g_openMessage;
}

void CMsgWnd::InitWindow()
{
    SetTitleKey(L"");
    m_closeBtn = FindControl(L"closebtn");
    g_openMessage = this;
}

void CMsgWnd::SetDpi(int dpi)
{
    // Only multiples of 24 from 48 to 192 pass; 120 is kept, while 100 and 216 both become 96.
    if (dpi < 48 || dpi > 192 || dpi % 24 != 0) {
        DebugTrace("MSG_WND DPI SET ERROR");
        dpi = 96;
    }
    m_dpi = dpi;
    m_pm.SetDPI(dpi);
    m_pm.NeedUpdate();
}

void CMsgWnd::Notify(TNotifyUI& msg)
{
    if (msg.sType == L"click" && msg.pSender) {
        const std::wstring& name = msg.pSender->GetName();
        // The pointer test covers the button found at init, and the name test also catches a close
        // button matched only by its name.
        if (msg.pSender == m_closeBtn || NameEquals(name, L"closebtn")) {
            Close(0);
            return;
        }
        if (NameEquals(name, L"confirm_btn")) {
            Close(1);
            return;
        }
        if (NameEquals(name, L"cancel_btn")) {
            Close(0);
            return;
        }
    }
    WindowImplBase::Notify(msg);
}

LRESULT CMsgWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled)
{
    if (msg == kWmDpiChanged) {
        // For this message the low word of wParam carries the new DPI, and lParam points at the
        // suggested window rectangle.
        m_pm.SetDPI(static_cast<int>(wParam & 0xFFFF));
        if (lParam)
            MoveWindow(*reinterpret_cast<const UiRect*>(lParam));
        m_pm.NeedUpdate();
        handled = true;
        return 0;
    }
    return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
}

int ShowMessageBox(CWindowWnd* owner, const std::wstring& title, const std::wstring& text, int dpi, int textIsKey,
    int withCancel)
{
    auto* wnd = new CMsgWnd;
    if (!wnd->Create(owner, WindowImplBase::kProductName, UI_WNDSTYLE_POPUP, UI_WNDSTYLE_EX_TOOLWINDOW)) {
        // The destructor is private, so deletion goes through the base pointer; being virtual, it
        // still runs ~CMsgWnd.
        delete static_cast<WindowImplBase*>(wnd);
        return 0;
    }
    if (!title.empty())
        if (auto* t = wnd->FindControl(L"MessageTitle"))
            t->SetText(title);
    if (!text.empty())
        if (auto* t = wnd->FindControl(L"MessageText")) {
            // textIsKey nonzero makes the control treat text as a language key to look up; zero
            // shows it as given.
            t->SetResourceText(textIsKey != 0);
            t->SetText(text);
        }
    wnd->SetDpi(dpi);
    auto* confirm = wnd->FindControl(L"confirm_btn");
    auto* cancel = wnd->FindControl(L"cancel_btn");
    // Any withCancel other than 0 or 1 leaves both buttons as the layout has them.
    if (withCancel == 0) {
        if (cancel)
            cancel->SetVisible(false);
        if (confirm)
            confirm->SetVisible(true);
    } else if (withCancel == 1) {
        if (cancel)
            cancel->SetVisible(true);
        if (confirm)
            confirm->SetVisible(true);
    }
    wnd->CenterWindow();
    return wnd->ShowModal();
}

std::wstring FormatMessageNumber(const std::wstring& format, long long value)
{
    std::wstring out = format;
    // Only the first "%d" is replaced: "%d of %d" with 3 gives "3 of %d", and a format with no
    // "%d" comes back unchanged.
    const size_t at = out.find(L"%d");
    if (at != std::wstring::npos)
        out.replace(at, 2, std::to_wstring(value));
    return out;
}
