/*
 * Extends a button that shows a hand image with a delete spot. SetAttribute stores the hand image
 * and two delete images, and DoEvent tracks whether the mouse is over the button and over
 * DeleteArea. PaintStatusImage draws the delete image only while the mouse is over the button and
 * deletion is allowed. A button-up inside that spot sends click_handdelete and never reaches the
 * base class.
 */
#include "panels/HandImgButtonUI.h"

void* CHandImgButtonUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"HandImgButton"))
        return this;
    return CButtonUI::GetInterface(name);
}

void CHandImgButtonUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (NameEquals(name, L"handimage"))
        m_handImage = value;
    else if (NameEquals(name, L"deletenormalimage"))
        m_deleteNormalImage = value;
    else if (NameEquals(name, L"deletehotimage"))
        m_deleteHotImage = value;
    else
        CButtonUI::SetAttribute(name, value);
}

UiRect CHandImgButtonUI::DeleteArea() const
{
    // If ScaleInt leaves values unchanged, an item from 0,0 to 100,100 gets right 90 and top 71,
    // so the area is 70,71,90,91.
    const int right = m_rcItem.right - ScaleInt(10);
    const int top = m_rcItem.bottom - ScaleInt(29);
    return {right - ScaleInt(20), top, right, top + ScaleInt(20)};
}

void CHandImgButtonUI::DoEvent(TEventUI& event)
{
    // A disabled button passes every event to the base class and tracks nothing.
    if (!IsEnabled()) {
        CButtonUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case EUiEvent::MouseEnter:
        m_mouseOver = true;
        Notify(L"msenter");
        Invalidate();
        break;
    case EUiEvent::MouseLeave:
        m_mouseOver = false;
        m_overDelete = false;
        Notify(L"msleave");
        Invalidate();
        break;
    case EUiEvent::MouseMove: {
        // Invalidates only when the over-delete state flips, so the hot and normal images are
        // swapped without a repaint on every move.
        const bool over = m_deleteAllowed && DeleteArea().Contains(event.ptMouse);
        if (over != m_overDelete) {
            m_overDelete = over;
            Invalidate();
        }
        break;
    }
    case EUiEvent::ButtonUp:
        // Clearing m_bPushed and returning early keep the base class from handling this button-up.
        if (m_deleteAllowed && DeleteArea().Contains(event.ptMouse)) {
            m_bPushed = false;
            Notify(L"click_handdelete");
            Invalidate();
            return;
        }
        break;
    default:
        break;
    }
    CButtonUI::DoEvent(event);
}

void CHandImgButtonUI::PaintStatusImage(IRenderContext& ctx)
{
    CButtonUI::PaintStatusImage(ctx);
    if (!m_handImage.empty())
        DrawImage(ctx, m_handImage);
    if (m_mouseOver && m_deleteAllowed) {
        const UiRect a = DeleteArea();
        // dest is relative to the item's top-left corner. An item at 10,10 to 110,110 has its area
        // at 80,81,100,101, which gives dest='70,71,90,91'.
        const std::wstring dest = L"dest='" + std::to_wstring(a.left - m_rcItem.left) + L"," +
                                  std::to_wstring(a.top - m_rcItem.top) + L"," + std::to_wstring(a.right - m_rcItem.left) +
                                  L"," + std::to_wstring(a.bottom - m_rcItem.top) + L"'";
        const std::wstring& image = m_overDelete ? m_deleteHotImage : m_deleteNormalImage;
        if (!image.empty())
            DrawImage(ctx, image, dest);
    }
}
