/*
 * Keeps an attached native window in step with this control: attaching, and each change of
 * position or of own or inherited visibility, moves the window to the control's rectangle and
 * shows or hides it to match.
 */
#include "panels/WndUI.h"

#include "ui/WindowWnd.h"

void* CWndUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"Wnd"))
        return this;
    return CControlUI::GetInterface(name);
}

void CWndUI::AttachWindow(CWindowWnd* window)
{
    m_window = window;
    Follow();
}

void CWndUI::Follow()
{
    if (!m_window || !m_window->IsWindow())
        return;
    // An empty rectangle, as before the first layout, leaves the window where it is but still sets
    // its visibility.
    if (!m_rcItem.IsEmpty())
        m_window->MoveWindow(m_rcItem);
    m_window->ShowWindow(IsVisible(), false);
}

void CWndUI::SetPos(const UiRect& rc, bool needInvalidate)
{
    CControlUI::SetPos(rc, needInvalidate);
    Follow();
}

void CWndUI::SetVisible(bool visible)
{
    CControlUI::SetVisible(visible);
    Follow();
}

void CWndUI::SetInternVisible(bool visible)
{
    CControlUI::SetInternVisible(visible);
    Follow();
}
