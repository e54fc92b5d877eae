/*
 * A scroll bar that keeps a range and a position, and turns clicks and drags into new positions
 * sent to its owning container. The thumb's length is in proportion to the visible page against
 * the range. The geometry is taken from the control's height only. Wheel turns are passed to the
 * owner.
 */
#include "ui/ScrollBar.h"

#include "ui/Container.h"

#include <algorithm>

void* CScrollBarUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"ScrollBar"))
        return this;
    return CControlUI::GetInterface(name);
}

void CScrollBarUI::SetScrollRange(int range)
{
    // A negative range becomes 0, and the position is pulled back inside the new range. No repaint
    // is asked for.
    m_range = std::max(0, range);
    m_pos = std::clamp(m_pos, 0, m_range);
}

void CScrollBarUI::SetScrollPos(int pos)
{
    m_pos = std::clamp(pos, 0, m_range);
    Invalidate();
}

UiRect CScrollBarUI::GetThumbRect() const
{
    const UiRect& rc = m_rcItem;
    int track = rc.Height();
    if (track <= 0)
        return {};
    int page = track;
    // The page is taken as the track length, so thumb = track*track/(track+range), at least 16
    // scaled pixels and at most the track. Example: track 200 and range 200 give a thumb of 100,
    // and position 100 puts its top at 100*100/200 = 50.
    int thumb = std::max(ScaleInt(16), static_cast<int>(static_cast<long long>(track) * page / (page + m_range)));
    thumb = std::min(thumb, track);
    int top = m_range > 0 ? static_cast<int>(static_cast<long long>(track - thumb) * m_pos / m_range) : 0;
    return {rc.left, rc.top + top, rc.right, rc.top + top + thumb};
}

void CScrollBarUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case EUiEvent::ButtonDown:
        // A press on the thumb records the start point and position for the drag. A press
        // elsewhere pages one track height toward the click, through the owner.
        if (GetThumbRect().Contains(event.ptMouse)) {
            m_dragging = true;
            m_dragStart = event.ptMouse.y;
            m_dragPos = m_pos;
        } else if (m_owner) {
            int page = m_rcItem.Height();
            m_owner->SetScrollPos(m_pos + (event.ptMouse.y < GetThumbRect().top ? -page : page));
        }
        return;
    case EUiEvent::MouseMove:
        if (m_dragging && m_owner) {
            UiRect thumb = GetThumbRect();
            int free = m_rcItem.Height() - thumb.Height();
            if (free > 0)
                m_owner->SetScrollPos(m_dragPos + static_cast<int>(static_cast<long long>(event.ptMouse.y - m_dragStart) * m_range / free));
        }
        return;
    case EUiEvent::ButtonUp:
        m_dragging = false;
        return;
    case EUiEvent::MouseEnter:
        m_hot = true;
        Invalidate();
        return;
    case EUiEvent::MouseLeave:
        m_hot = false;
        Invalidate();
        return;
    case EUiEvent::ScrollWheel:
        if (m_owner)
            m_owner->DoEvent(event);
        return;
    default:
        CControlUI::DoEvent(event);
    }
}

void CScrollBarUI::DoPaint(IRenderContext& ctx, const UiRect& rcPaint)
{
    if (!rcPaint.Intersects(m_rcItem))
        return;
    // A background image wins over the rail colour, and a rail colour of 0 draws nothing.
    if (!m_sBkImage.empty())
        DrawImage(ctx, m_sBkImage);
    else if (m_railColor)
        ctx.FillRect(m_rcItem, m_railColor);
    UiRect thumb = GetThumbRect();
    if (thumb.IsEmpty())
        return;
    if (!m_thumbImage.empty()) {
        DrawImageAt(ctx, m_thumbImage, thumb);
    } else {
        // The radius is half the width, so the thumb is drawn as a pill. The hot colour is used
        // while hovered or dragging.
        int r = thumb.Width() / 2;
        ctx.FillRoundRect(thumb, r, r, (m_hot || m_dragging) ? m_thumbHotColor : m_thumbColor);
    }
}

void CScrollBarUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    UiColor c = 0;
    if (NameEquals(name, L"width"))
        m_thickness = std::max(1, ParseInt(value, 8));
    else if (NameEquals(name, L"linesize"))
        m_lineSize = std::max(1, ParseInt(value, 16));
    else if (NameEquals(name, L"thumbcolor") && ParseColor(value, c))
        m_thumbColor = c;
    else if (NameEquals(name, L"thumbhotcolor") && ParseColor(value, c))
        m_thumbHotColor = c;
    else if (NameEquals(name, L"railcolor") && ParseColor(value, c))
        m_railColor = c;
    else if (NameEquals(name, L"thumbnormalimage"))
        m_thumbImage = value;
    else if (NameEquals(name, L"showbutton1") || NameEquals(name, L"showbutton2") || NameEquals(name, L"thumbhotimage")
        || NameEquals(name, L"thumbpushedimage") || NameEquals(name, L"railnormalimage"))
        return;  // arrow buttons are not drawn; one thumb image serves every state
    else
        CControlUI::SetAttribute(name, value);
}
