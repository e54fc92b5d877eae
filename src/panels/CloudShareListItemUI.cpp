/*
 * A list row that tracks whether the mouse is over it, outlines itself then, and reports
 * context-menu requests to the paint manager as "menu" notifications. HandleHotAndMenu holds the
 * hover and menu handling so a derived row can call it from its own event handling, and DoPaint
 * draws the outline after the base row has painted.
 */
#include "panels/CloudShareListItemUI.h"

#include "ui/PaintManager.h"

void* CCloudShareListItemUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"CloudShareListItemUI"))
        return this;
    return CListContainerElementUI::GetInterface(name);
}

// Returns true for the three events it owns and false for all others. Entering a disabled row does
// not mark it hot, but the event still counts as handled.
bool CCloudShareListItemUI::HandleHotAndMenu(TEventUI& event)
{
    switch (event.Type) {
    case EUiEvent::MouseEnter:
        if (IsEnabled()) {
            m_rowHot = true;
            Invalidate();
        }
        return true;
    case EUiEvent::MouseLeave:
        m_rowHot = false;
        Invalidate();
        return true;
    case EUiEvent::ContextMenu:
        if (m_contextMenu && m_pManager)
            m_pManager->SendNotify(this, L"menu", 0, static_cast<LPARAM>(event.ptMouse.x) | static_cast<LPARAM>(event.ptMouse.y) << 16);
        return true;
    default:
        return false;
    }
}

void CCloudShareListItemUI::DoEvent(TEventUI& event)
{
    // Enter and leave also reach the base row after the hot flag is set; the context menu stops
    // here.
    if (event.Type == EUiEvent::ContextMenu || ((event.Type == EUiEvent::MouseEnter || event.Type == EUiEvent::MouseLeave))) {
        HandleHotAndMenu(event);
        if (event.Type == EUiEvent::ContextMenu)
            return;
    }
    CListContainerElementUI::DoEvent(event);
}

void CCloudShareListItemUI::DoPaint(IRenderContext& ctx, const UiRect& rcPaint)
{
    CListContainerElementUI::DoPaint(ctx, rcPaint);
    // Selected rows keep the base look; the outline shows only on a hot row inside an owning list.
    if (IsSelected() || !m_rowHot || !m_owner)
        return;
    const TListInfoUI* info = m_owner->GetListInfo();
    // The outline is drawn only when the owner's list info has a hot image set.
    if (info && !info->hotImage.empty())
        ctx.DrawRect(m_rcItem, 1, info->disabledBkColor);
}
