/*
 * A vertical layout that adds rubber-band selection. A press records the start point, moves while
 * pressed update a normalised rectangle, and the release selects or deselects every key-button
 * child by whether it meets the band. It then notifies click_select_end. DoPaint outlines the band
 * while dragging.
 */
#include "panels/SelectPanelUI.h"

#include "panels/DeviceKeyButtonUI.h"

#include <algorithm>

void* CSelectPanelUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"SelectPanel"))
        return this;
    return CVerticalLayoutUI::GetInterface(name);
}

void CSelectPanelUI::DoEvent(TEventUI& event)
{
    CVerticalLayoutUI::DoEvent(event);
    switch (event.Type) {
    case EUiEvent::ButtonDown:
        if (IsEnabled()) {
            m_pressed = true;
            m_start = event.ptMouse;
        }
        break;
    case EUiEvent::MouseMove:
        // Any move after a press counts as a drag, even with no distance covered.
        if (m_pressed)
            m_dragging = true;
        if (m_dragging) {
            m_current = event.ptMouse;
            m_selection = {std::min(m_start.x, m_current.x), std::min(m_start.y, m_current.y),
                           std::max(m_start.x, m_current.x), std::max(m_start.y, m_current.y)};
            Invalidate();
        }
        break;
    case EUiEvent::ButtonUp:
        m_pressed = false;
        if (m_dragging) {
            m_dragging = false;
            // A band of one pixel still touches what it crosses.
            UiRect band = m_selection;
            band.right += 1;
            band.bottom += 1;
            // Only direct children are checked, and children of other classes are left untouched.
            for (CControlUI* child : m_items) {
                if (child->GetClass() != L"DeviceKeyButton")
                    continue;
                // Every key button is set, so those outside the band lose their selection.
                static_cast<CDeviceKeyButtonUI*>(child)->SetSelectedBySelectPanel(child->GetPos().Intersects(band));
            }
            Invalidate();
            Notify(L"click_select_end");
        }
        break;
    default:
        break;
    }
}

void CSelectPanelUI::DoPaint(IRenderContext& ctx, const UiRect& rcPaint)
{
    CVerticalLayoutUI::DoPaint(ctx, rcPaint);
    // Nothing is outlined once the drag has ended or when the band has no area.
    if (m_dragging && !m_selection.IsEmpty())
        ctx.DrawRect(m_selection, 1, 0xFF00A0FF);
}
