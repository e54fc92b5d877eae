/*
 * Runs a modal window that edits a copy of the audio lighting styles: a tab picks a style, three
 * sliders set its colour steps and an edit holds its name. g_current records the one open window;
 * Open refuses a second window, and OnDestroy and the destructor clear the pointer. InitWindow
 * resolves every control by name, and if any is missing, m_complete stays false and only OK and
 * close act. OK stores any pending names and copies the styles through m_resultOut to Open, which
 * passes them to the caller only on result 1.
 */
#include "panels/MusicWnd.h"

#include "platform/DebugTrace.h"
#include "ui/Option.h"
#include "ui/Progress.h"

#include <algorithm>

namespace {

// Points to the open window, or is null. Only Open and InitWindow set it.
MusicWnd* g_current = nullptr;
const wchar_t* const kSliderNames[3] = {L"audio_r_slider", L"audio_g_slider", L"audio_b_slider"};

CProgressUI* AsSlider(CControlUI* c)
{
    return c ? static_cast<CProgressUI*>(c->GetInterface(L"Progress")) : nullptr;
}

COptionUI* AsOption(CControlUI* c)
{
    return c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
}

}  // namespace

MusicWnd::~MusicWnd()
{
    if (g_current == this)
        g_current = nullptr;
}

MusicWnd* MusicWnd::Current()
{
    return g_current;
}

std::wstring MusicWnd::DefaultName(int style)
{
    static const wchar_t* const kNames[SAudioStyles::kCount] = {L"第一组", L"第二组", L"第三组", L"第四组"};
    // Styles outside 0..kCount-1 get an empty name.
    return style >= 0 && style < SAudioStyles::kCount ? kNames[style] : std::wstring();
}

void MusicWnd::SetDpi(int dpi)
{
    // Only multiples of 24 from 48 to 192 are accepted. For example, 120 is kept, while 100
    // becomes 96.
    if (dpi < 48 || dpi > 192 || dpi % 24 != 0) {
        DebugTrace("SET_WND DPI SET ERROR");
        dpi = 96;
    }
    m_pm.SetDPI(dpi);
    m_pm.NeedUpdate();
}

void MusicWnd::InitWindow()
{
    SetTitleKey(L"music_title");
    g_current = this;
    m_complete = true;
    for (int i = 0; i < SAudioStyles::kCount; ++i) {
        const std::wstring n = std::to_wstring(i + 1);
        m_tabs[i] = AsOption(FindControl(L"audio_select_tab" + n));
        m_names[i] = FindControl(L"audio_edit_name" + n);
        // One missing tab, name edit or slider leaves the whole window in view-only mode.
        m_complete = m_complete && m_tabs[i] && m_names[i];
    }
    for (int c = 0; c < 3; ++c) {
        m_sliders[c] = AsSlider(FindControl(kSliderNames[c]));
        m_complete = m_complete && m_sliders[c];
    }
    if (!m_complete) {
        // The window then edits nothing; OK keeps the styles as they came.
        DebugTrace("GetAudioLightInfo control is NULL");
        return;
    }
    for (CControlUI* s : m_sliders) {
        AsSlider(s)->SetMinValue(0);
        AsSlider(s)->SetMaxValue(SAudioStyles::kMaxStep);
    }
    // An out-of-range index selects no tab. CurrentStyle then returns 0, so the sliders edit style
    // 0.
    if (m_styles.index < SAudioStyles::kCount) {
        AsOption(m_tabs[m_styles.index])->Selected(true, false);
        ShowColour(m_styles.index);
    }
    for (int i = 0; i < SAudioStyles::kCount; ++i)
        m_names[i]->SetText(m_styles.names[static_cast<size_t>(i)]);
}

int MusicWnd::CurrentStyle() const
{
    for (int i = 0; i < SAudioStyles::kCount; ++i)
        if (AsOption(m_tabs[i]) && AsOption(m_tabs[i])->IsSelected())
            return i;
    return 0;
}

void MusicWnd::ShowColour(int style)
{
    // Called only when m_complete is true, so every slider is present.
    for (int c = 0; c < 3; ++c)
        AsSlider(m_sliders[c])->SetValue(m_styles.colours[static_cast<size_t>(style)][static_cast<size_t>(c)]);
}

void MusicWnd::TakeName(int style)
{
    CControlUI* edit = m_names[style];
    std::wstring text = edit->GetText();
    // An empty name becomes the default and is also written back into the edit.
    if (text.empty()) {
        text = DefaultName(style);
        edit->SetText(text);
    }
    m_styles.names[static_cast<size_t>(style)] = text;
}

void MusicWnd::Notify(TNotifyUI& msg)
{
    const std::wstring name = msg.pSender ? msg.pSender->GetName() : std::wstring();
    if (msg.sType == L"click" && NameEquals(name, L"okbtn")) {
        // A name typed just before OK counts even without its kill-focus.
        if (m_complete)
            for (int i = 0; i < SAudioStyles::kCount; ++i)
                TakeName(i);
        if (m_resultOut)
            *m_resultOut = m_styles;
        Close(1);
        return;
    }
    if (msg.sType == L"click" && NameEquals(name, L"closebtn")) {
        Close(0);
        return;
    }
    // Without every control, all other messages go straight to the base class.
    if (!m_complete) {
        WindowImplBase::Notify(msg);
        return;
    }
    for (int i = 0; i < SAudioStyles::kCount; ++i) {
        if (msg.pSender == m_tabs[i] && msg.sType == L"selectchanged") {
            // The tab losing its selection also sends selectchanged; only the newly selected one
            // changes the index.
            if (AsOption(m_tabs[i])->IsSelected()) {
                m_styles.index = static_cast<uint8_t>(i);
                ShowColour(i);
            }
            return;
        }
        if (msg.pSender == m_names[i] && msg.sType == L"killfocus") {
            TakeName(i);
            return;
        }
    }
    for (int c = 0; c < 3; ++c)
        if (msg.pSender == m_sliders[c] && msg.sType == L"valuechanged") {
            // The value is clamped to 0..kMaxStep, then stored into the style whose tab is lit.
            const int v = std::clamp(AsSlider(m_sliders[c])->GetValue(), 0, SAudioStyles::kMaxStep);
            m_styles.colours[static_cast<size_t>(CurrentStyle())][static_cast<size_t>(c)] = static_cast<uint8_t>(v);
            return;
        }
    WindowImplBase::Notify(msg);
}

LRESULT MusicWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled)
{
    switch (msg) {
    case WM_SIZE:
        // Minimising leaves the maximise buttons as they are.
        if (wParam != SIZE_MINIMIZED)
            ShowMaximiseButtons(wParam == SIZE_MAXIMIZED);
        break;
    case WM_SYSCOMMAND:
        // The system's close ends this window as cancelled; it must not end
        // the program's event loop.
        if (wParam == SC_CLOSE) {
            Close(0);
            handled = true;
            return 0;
        }
        break;
    case WM_DPICHANGED:
        // The low word of wParam is the new DPI. lParam points to the window rectangle the system
        // suggests.
        SetDpi(static_cast<int>(wParam & 0xFFFF));
        if (lParam)
            MoveWindow(*reinterpret_cast<const UiRect*>(lParam));
        handled = true;
        return 0;
    default:
        break;
    }
    return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
}

LRESULT MusicWnd::OnDestroy(bool& handled)
{
    if (g_current == this)
        g_current = nullptr;
    return WindowImplBase::OnDestroy(handled);
}

int MusicWnd::Open(CWindowWnd* owner, int dpi, SAudioStyles& styles)
{
    if (g_current)
        return -1;
    auto* wnd = new MusicWnd;
    wnd->SetStyles(styles);
    if (!wnd->Create(owner, kProductName, UI_WNDSTYLE_POPUP, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0, kWidth, kHeight)) {
        // The destructor is private, so the window is deleted through the base class's virtual
        // destructor.
        delete static_cast<WindowImplBase*>(wnd);
        return -1;
    }
    g_current = wnd;
    wnd->SetDpi(dpi);
    wnd->ResizeClient(wnd->m_pm.ScaleInt(kWidth), wnd->m_pm.ScaleInt(kHeight));
    wnd->CenterWindow();
    // The window deletes itself when it ends: OK writes its styles here.
    SAudioStyles edited = styles;
    wnd->m_resultOut = &edited;
    // ShowModal returns after the window has deleted itself, so only the local copy is used
    // afterwards.
    const int result = wnd->ShowModal();
    if (result == 1)
        styles = edited;
    // Every result other than 1, including a close through the system menu, is reported as 0.
    return result == 1 ? 1 : 0;
}
