/*
 * Drives a toolkit window from tests. The window is built from a layout string or file, and it can
 * create custom controls through an optional callback. Every notification and custom message it
 * receives is stored in public vectors that tests read afterwards. Open creates, shows and lays
 * out the window. The input helpers then find controls by name, lay the window out again so
 * positions are current, feed mouse and keyboard calls to a paint manager, and pump the Qt event
 * loop so that posted work is handled before they return.
 */
#include "UiTestWindow.h"

#include "ui/Combo.h"
#include "ui/Slider.h"
#include "ui/qt/QtPlatform.h"

#include <QCoreApplication>
#include <QElapsedTimer>

// The do-while body runs at least once, so an ms of 0 still flushes posted events and processes
// events for up to 5 ms. A last flush after the deadline handles whatever the final round posted.
void PumpEvents(int ms)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (t.elapsed() < ms);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

CUiTestWindow::CUiTestWindow(std::wstring layout, IDialogBuilderCallback* callback)
    : m_layout(std::move(layout)), m_callback(callback)
{
}

CControlUI* CUiTestWindow::CreateControl(const std::wstring& className)
{
    // Without a callback, every class name yields null.
    return m_callback ? m_callback->CreateControl(className) : nullptr;
}

void CUiTestWindow::Notify(TNotifyUI& msg)
{
    events.push_back({msg.sType, msg.pSender ? msg.pSender->GetName() : L"", msg.wParam, msg.lParam});
    WindowImplBase::Notify(msg);
}

LRESULT CUiTestWindow::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled)
{
    messages.emplace_back(msg, wParam);
    // For menu clicks, wParam is read as a pointer to the item's name. The string is copied into
    // menuClicks, so the record does not depend on that pointer staying valid.
    if (msg == UIMSG_MENUCLICK && wParam)
        menuClicks.push_back(*reinterpret_cast<const std::wstring*>(wParam));
    return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
}

int CUiTestWindow::Count(const std::wstring& type, const std::wstring& sender) const
{
    int n = 0;
    // Names are compared through NameEquals, not ==.
    for (const auto& e : events)
        if (e.type == type && (sender.empty() || NameEquals(e.sender, sender)))
            ++n;
    return n;
}

bool CUiTestWindow::Open(int cx, int cy)
{
    // With cx and cy of 0, the window ends up at the layout's size, as the placement test checks.
    if (!Create(nullptr, L"test", UI_WNDSTYLE_POPUP, 0, 0, 0, cx, cy))
        return false;
    ShowWindow(true, false);
    PumpEvents();
    // Lays out after pumping so that GetPos of every control is current for the helpers and checks
    // that follow.
    m_pm.DoLayout();
    return true;
}

bool CUiTestWindow::ClickAt(CPaintManagerUI& pm, CControlUI* control, uint32_t keyState)
{
    if (!control)
        return false;
    pm.DoLayout();
    const UiRect& rc = control->GetPos();
    // Aims at the control's centre: a rect of 0,0,300,30 gives 150,15. The move comes before the
    // press so the control is hot when the button goes down.
    UiPoint pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    pm.OnMouseMove(pt, keyState);
    pm.OnButtonDown(pt, keyState);
    pm.OnButtonUp(pt, keyState);
    PumpEvents();
    return true;
}

bool CUiTestWindow::Click(const std::wstring& name)
{
    return ClickAt(m_pm, Find(name));
}

bool CUiTestWindow::Type(const std::wstring& name, const std::wstring& text)
{
    // Click focuses the control first; if no control has that name, nothing is typed.
    if (!Click(name))
        return false;
    for (wchar_t c : text)
        m_pm.OnChar(c);
    PumpEvents();
    return true;
}

bool CUiTestWindow::PressKey(uint32_t vk)
{
    // Key down then key up, followed by pumping, as one press. The result is true in every case.
    m_pm.OnKeyDown(vk);
    m_pm.OnKeyUp(vk);
    PumpEvents();
    return true;
}

bool CUiTestWindow::PickItem(const std::wstring& comboName, int index)
{
    // GetInterface yields null for a control that is not a combo. After that, Click has to open
    // the drop-down, or the result is false.
    auto* combo = static_cast<CComboUI*>(Find(comboName) ? Find(comboName)->GetInterface(L"Combo") : nullptr);
    if (!combo || !Click(comboName) || !combo->IsDropped())
        return false;
    CControlUI* row = combo->GetItemAt(index);
    if (!row || !row->GetManager())
        return false;
    // While the drop-down is open, its rows belong to the drop-down's own paint manager, so the
    // click goes there rather than to m_pm.
    return ClickAt(*row->GetManager(), row);
}

bool CUiTestWindow::Slide(const std::wstring& name, int value)
{
    auto* slider = static_cast<CSliderUI*>(Find(name) ? Find(name)->GetInterface(L"Slider") : nullptr);
    if (!slider)
        return false;
    m_pm.DoLayout();
    UiRect thumb = slider->GetThumbRect();
    UiPoint from{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    // The point of the target value: search the track (ValueAt is monotonic).
    const UiRect& rc = slider->GetPos();
    UiPoint to = from;
    // Takes the leftmost x whose value matches. If no x matches, to stays at from, the drag moves
    // nothing, and the result is false unless the slider already held the value.
    for (int x = rc.left; x <= rc.right; ++x) {
        if (slider->ValueAt({x, from.y}) == value) {
            to = {x, from.y};
            break;
        }
    }
    m_pm.OnMouseMove(from);
    m_pm.OnButtonDown(from);
    // Four steps. For example, from.x 60 and to.x 210 give 97, 135, 172 and 210, so the slider
    // sees a drag rather than a jump.
    for (int step = 1; step <= 4; ++step)
        m_pm.OnMouseMove({from.x + (to.x - from.x) * step / 4, from.y});
    m_pm.OnButtonUp(to);
    PumpEvents();
    return slider->GetValue() == value;
}

bool CUiTestWindow::SavePng(const std::wstring& path)
{
    return CQtPlatform::SaveWindowToPng(this, path);
}
