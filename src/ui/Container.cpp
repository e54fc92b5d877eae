/*
 * Keeps an ordered list of child controls, deletes them when auto-destroy is on, and owns an
 * optional vertical scroll bar. Layout runs through SetPos: the base call stores the rectangle,
 * InnerRect takes off the scaled inset and any visible bar, LayoutChildren places each visible
 * child and returns the content height, and UpdateScrollBar sets the range and shows or hides the
 * bar. Every scroll change goes through SetScrollPos, which runs SetPos again on the same
 * rectangle. Painting, hit testing and FindControl all walk m_items, with later items treated as
 * lying over earlier ones.
 */
#include "ui/Container.h"

#include "ui/PaintManager.h"

#include <algorithm>

CContainerUI::CContainerUI() = default;

// With auto-destroy off the child pointers are only dropped, and whoever added them still owns
// them.
CContainerUI::~CContainerUI()
{
    // Children go first, while the manager still knows them.
    for (auto* c : m_items)
        if (m_bAutoDestroy)
            delete c;
    m_items.clear();
}

void* CContainerUI::GetInterface(std::wstring_view name)
{
    // Any other name goes to the base, so a container also answers as "Control".
    if (NameEquals(name, L"Container"))
        return this;
    return CControlUI::GetInterface(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const
{
    // Negative or too-large indexes give nullptr rather than failing, and RemoveAt relies on that
    // to reject bad indexes.
    if (index < 0 || index >= GetCount())
        return nullptr;
    return m_items[static_cast<size_t>(index)];
}

int CContainerUI::GetItemIndex(CControlUI* control) const
{
    // Linear search; -1 means the control is not a direct child of this container.
    auto it = std::find(m_items.begin(), m_items.end(), control);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

bool CContainerUI::SetItemIndex(CControlUI* control, int index)
{
    // The index is the final position. The item is erased and then inserted, so [A,B,C] with A
    // moved to 2 becomes [B,C] and then [B,C,A]. Checking index < count before the erase keeps the
    // insert position within the shorter vector.
    int old = GetItemIndex(control);
    if (old < 0 || index < 0 || index >= GetCount())
        return false;
    m_items.erase(m_items.begin() + old);
    m_items.insert(m_items.begin() + index, control);
    NeedUpdate();
    return true;
}

bool CContainerUI::Add(CControlUI* control)
{
    // Appending is AddAt at the current count, which is the one index past the end that AddAt
    // accepts.
    return AddAt(control, GetCount());
}

bool CContainerUI::AddAt(CControlUI* control, int index)
{
    // Refuses null, indexes outside 0..count, and a control that is already a child here, so the
    // same pointer is never listed twice.
    if (!control || index < 0 || index > GetCount() || (control->GetParent() == this && GetItemIndex(control) >= 0))
        return false;
    m_items.insert(m_items.begin() + index, control);
    // Without a window the child still records this container as its parent. When the container
    // later joins a window, its SetManager passes the manager down to every item.
    if (m_pManager)
        m_pManager->InitControls(control, this);
    else
        control->SetManager(nullptr, this, false);
    if (IsVisible())
        NeedUpdate();
    return true;
}

bool CContainerUI::Remove(CControlUI* control, bool doNotDestroy)
{
    int index = GetItemIndex(control);
    if (index < 0)
        return false;
    return RemoveAt(index, doNotDestroy);
}

bool CContainerUI::RemoveAt(int index, bool doNotDestroy)
{
    // The item leaves the list before it is reaped and deleted, so the list never holds a deleted
    // pointer. With doNotDestroy, or with auto-destroy off, the caller keeps the control.
    CControlUI* c = GetItemAt(index);
    if (!c)
        return false;
    m_items.erase(m_items.begin() + index);
    if (m_pManager)
        m_pManager->ReapObjects(c);
    if (m_bAutoDestroy && !doNotDestroy)
        delete c;
    NeedUpdate();
    return true;
}

void CContainerUI::RemoveAll()
{
    // The list is emptied before any child is reaped or deleted, so code reached from those calls
    // sees no children. The clear gives the moved-from vector a known empty state.
    auto items = std::move(m_items);
    m_items.clear();
    for (auto* c : items) {
        if (m_pManager)
            m_pManager->ReapObjects(c);
        if (m_bAutoDestroy)
            delete c;
    }
    // With no content left there is nothing to scroll, so the bar goes back to the top.
    if (m_vScroll)
        m_vScroll->SetScrollPos(0);
    NeedUpdate();
}

UiRect CContainerUI::GetInset() const
{
    // The inset is stored unscaled and converted to window pixels on every read.
    return {ScaleInt(m_rcInset.left), ScaleInt(m_rcInset.top), ScaleInt(m_rcInset.right), ScaleInt(m_rcInset.bottom)};
}

// A bar is created only once and starts hidden; UpdateScrollBar shows it when the content
// overflows. Passing false destroys it. The bar gets the current manager so that it scales like
// its owner.
void CContainerUI::EnableScrollBar(bool vertical)
{
    if (vertical && !m_vScroll) {
        m_vScroll = std::make_unique<CScrollBarUI>(false);
        m_vScroll->SetOwner(this);
        m_vScroll->SetVisible(false);
        m_vScroll->SetManager(m_pManager, this, false);
    } else if (!vertical) {
        m_vScroll.reset();
    }
    NeedUpdate();
}

int CContainerUI::GetScrollPos() const
{
    return m_vScroll ? m_vScroll->GetScrollPos() : 0;
}

int CContainerUI::GetScrollRange() const
{
    return m_vScroll ? m_vScroll->GetScrollRange() : 0;
}

void CContainerUI::SetScrollPos(int pos)
{
    if (!m_vScroll)
        return;
    // The bar may clamp the requested position. Only a real change lays the children out again,
    // which shifts them by the new offset.
    int old = m_vScroll->GetScrollPos();
    m_vScroll->SetScrollPos(pos);
    if (old != m_vScroll->GetScrollPos()) {
        SetPos(m_rcItem, false);
        Invalidate();
    }
}

void CContainerUI::LineUp()
{
    // Steps by the bar's line size; the bar's own clamping stops the position at either end.
    if (m_vScroll)
        SetScrollPos(GetScrollPos() - m_vScroll->GetLineSize());
}

void CContainerUI::LineDown()
{
    if (m_vScroll)
        SetScrollPos(GetScrollPos() + m_vScroll->GetLineSize());
}

void CContainerUI::EnsureVisible(CControlUI* child)
{
    if (!m_vScroll || !child)
        return;
    // Works on positions from the last layout. Example: the inner top is 100 and the child's top
    // is 70, so the scroll position drops by 30. When the child sticks out at both ends, its top
    // is brought into view.
    UiRect inner = InnerRect();
    const UiRect& rc = child->GetPos();
    if (rc.top < inner.top)
        SetScrollPos(GetScrollPos() - (inner.top - rc.top));
    else if (rc.bottom > inner.bottom)
        SetScrollPos(GetScrollPos() + (rc.bottom - inner.bottom));
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    // Children and the bar join the new manager before the base call, so their DoInit runs before
    // the container's own DoInit.
    for (auto* c : m_items)
        c->SetManager(manager, this, init);
    if (m_vScroll)
        m_vScroll->SetManager(manager, this, init);
    CControlUI::SetManager(manager, parent, init);
}

void CContainerUI::SetVisible(bool visible)
{
    // Children get the container's effective visibility through their intern flag, so hiding a
    // container hides its descendants without touching their own flags.
    if (m_bVisible == visible)
        return;
    CControlUI::SetVisible(visible);
    for (auto* c : m_items)
        c->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool visible)
{
    // Passes the result down, so nested containers push it further.
    CControlUI::SetInternVisible(visible);
    for (auto* c : m_items)
        c->SetInternVisible(IsVisible());
}

void CContainerUI::SetEnabled(bool enabled)
{
    CControlUI::SetEnabled(enabled);
}

UiRect CContainerUI::InnerRect() const
{
    // Example: an item at 0,0,200,100 with inset 10 on each side and a visible 12-pixel bar gives
    // 10,10,178,90. The rectangle is clamped so it never turns inside out.
    UiRect rc = m_rcItem.Deflate(GetInset());
    if (m_vScroll && m_vScroll->IsVisible())
        rc.right -= m_vScroll->GetThickness();
    if (rc.right < rc.left)
        rc.right = rc.left;
    if (rc.bottom < rc.top)
        rc.bottom = rc.top;
    return rc;
}

void CContainerUI::SetFloatPos(CControlUI* child, const UiRect& rc)
{
    (void)rc;
    // rc is ignored: floats sit at their scaled fixed XY from the container's own top-left,
    // unaffected by scrolling. Example: container left 100, x 20, width 50 gives left 120 and
    // right 170. The sums are done wide and then saturated.
    UiPoint xy = child->GetFixedXY();
    UiSize sz{child->GetFixedWidth(), child->GetFixedHeight()};
    long long x = static_cast<long long>(m_rcItem.left) + xy.x;
    long long y = static_cast<long long>(m_rcItem.top) + xy.y;
    UiRect pos{SaturatePos(x), SaturatePos(y), SaturatePos(x + sz.cx), SaturatePos(y + sz.cy)};
    child->SetPos(pos, false);
}

void CContainerUI::PlaceOutOfView(const UiRect& rc)
{
    if (rc == m_rcItem && !m_bUpdateNeeded)
        return;
    // Children keep their old places until this comes into view and is laid out.
    m_rcItem = rc;
    m_bUpdateNeeded = true;
}

int CContainerUI::LayoutChildren(const UiRect& rc)
{
    // Each flow child gets the whole rectangle, shrunk by its padding and moved up by the scroll
    // position. A positive estimate is clamped to min..max, with max raised to min if it is lower;
    // a zero estimate stretches. The content height is the tallest child plus its vertical
    // padding, not a sum. Example: scroll 40, padding top 5, estimate 80 gives top -35 and bottom
    // 45.
    int content = 0;
    for (auto* c : m_items) {
        if (!c->IsVisible())
            continue;
        if (c->IsFloat()) {
            SetFloatPos(c, rc);
            continue;
        }
        UiRect pad = c->GetPadding();
        UiRect r = rc.Deflate(pad).Offset(0, -GetScrollPos());
        UiSize sz = c->EstimateSize({rc.Width(), rc.Height()});
        if (sz.cx > 0)
            r.right = SaturatePos(static_cast<long long>(r.left) + std::clamp(sz.cx, c->GetMinWidth(), std::max(c->GetMinWidth(), c->GetMaxWidth())));
        if (sz.cy > 0)
            r.bottom = SaturatePos(static_cast<long long>(r.top) + std::clamp(sz.cy, c->GetMinHeight(), std::max(c->GetMinHeight(), c->GetMaxHeight())));
        c->SetPos(r, false);
        content = SaturatePos(std::max<long long>(content, static_cast<long long>(r.Height()) + pad.top + pad.bottom));
    }
    return content;
}

void CContainerUI::UpdateScrollBar(int contentHeight, const UiRect& inner)
{
    if (!m_vScroll)
        return;
    // Example: content 500 and inner height 300 give range 200 and a visible bar; content at or
    // below the inner height gives 0 and hides it. The bar runs down the right edge inside the
    // inset.
    int range = std::max(0, contentHeight - inner.Height());
    bool wasVisible = m_vScroll->IsVisible();
    m_vScroll->SetScrollRange(range);
    m_vScroll->SetVisible(range > 0);
    UiRect bar{m_rcItem.right - GetInset().right - m_vScroll->GetThickness(), m_rcItem.top + GetInset().top,
        m_rcItem.right - GetInset().right, m_rcItem.bottom - GetInset().bottom};
    m_vScroll->SetPos(bar, false);
    // Showing or hiding the bar changes the inner width, so the children are placed again against
    // the new InnerRect.
    if (wasVisible != (range > 0))
        LayoutChildren(InnerRect());
}

void CContainerUI::SetPos(const UiRect& rc, bool needInvalidate)
{
    // The base call must come first: InnerRect reads m_rcItem, and the bar's visibility is still
    // the one from the previous pass.
    CControlUI::SetPos(rc, needInvalidate);
    UiRect inner = InnerRect();
    int content = LayoutChildren(inner);
    UpdateScrollBar(content, inner);
}

void CContainerUI::DoEvent(TEventUI& event)
{
    // The container takes the wheel only when its position actually moves. At either end the event
    // falls through to the base, which passes it to the parent so that an outer scroller can move.
    if (event.Type == EUiEvent::ScrollWheel && m_vScroll && m_vScroll->IsVisible() && IsEnabled()) {
        int before = GetScrollPos();
        if (event.wheelDelta > 0)
            LineUp();
        else
            LineDown();
        if (before != GetScrollPos())
            return;
    }
    CControlUI::DoEvent(event);
}

void CContainerUI::DoPaint(IRenderContext& ctx, const UiRect& rcPaint)
{
    // Nothing is drawn outside the container's own rectangle. Flow children are clipped to the
    // inner area and skipped when they are outside it or outside the dirty area. Floats, the bar,
    // the fore image and then the border are drawn after them, so each lies over everything drawn
    // before it.
    UiRect clip = rcPaint.Intersect(m_rcItem);
    if (clip.IsEmpty())
        return;
    ctx.PushClip(clip);
    PaintBkColor(ctx);
    PaintBkImage(ctx);
    PaintStatusImage(ctx);
    UiRect inner = InnerRect().Intersect(clip);
    if (!inner.IsEmpty()) {
        ctx.PushClip(inner);
        for (auto* c : m_items)
            if (c->IsVisible() && !c->IsFloat() && c->GetPos().Intersects(inner) && ctx.InDirtyArea(c->GetPos()))
                c->DoPaint(ctx, inner);
        ctx.PopClip();
    }
    // Float children may sit on the inset; they draw over the flow.
    for (auto* c : m_items)
        if (c->IsVisible() && c->IsFloat() && c->GetPos().Intersects(clip) && ctx.InDirtyArea(c->GetPos()))
            c->DoPaint(ctx, clip);
    if (m_vScroll && m_vScroll->IsVisible())
        m_vScroll->DoPaint(ctx, clip);
    if (!m_sForeImage.empty())
        DrawImage(ctx, m_sForeImage);
    PaintBorder(ctx);
    ctx.PopClip();
}

void CContainerUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    // Container names are handled here and all others go to the base.
    if (NameEquals(name, L"inset"))
        SetInset(ParseCoordRect(value));
    else if (NameEquals(name, L"childpadding"))
        SetChildPadding(ClampCoord(ParseInt(value)));
    else if (NameEquals(name, L"mousechild"))
        SetMouseChildEnabled(ParseBool(value));
    else if (NameEquals(name, L"vscrollbar"))
        EnableScrollBar(ParseBool(value));
    else if (NameEquals(name, L"vscrollbarstyle")) {
        // The bar is created first, so m_vScroll exists before its attributes are applied.
        EnableScrollBar(true);
        m_vScroll->ApplyAttributeList(value);
    } else if (NameEquals(name, L"hscrollbar") || NameEquals(name, L"childalign") || NameEquals(name, L"childvalign"))
        return;  // accepted; horizontal scrolling and child alignment are not drawn
    else
        CControlUI::SetAttribute(name, value);
}

CControlUI* CContainerUI::FindControl(const FindControlProc& proc, uint32_t flags)
{
    // A failed visible or enabled filter skips the whole subtree. The hit-test filter is only
    // applied in the base call, so children of a mouse-disabled container are still searched.
    if ((flags & UIFIND_VISIBLE) && !IsVisible())
        return nullptr;
    if ((flags & UIFIND_ENABLED) && !IsEnabled())
        return nullptr;
    if (flags & UIFIND_ME_FIRST)
        if (auto* hit = CControlUI::FindControl(proc, flags))
            return hit;
    // Top-first walks from the last item added, matching paint order.
    if (flags & UIFIND_TOP_FIRST) {
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
            if (auto* hit = (*it)->FindControl(proc, flags))
                return hit;
    } else {
        for (auto* c : m_items)
            if (auto* hit = c->FindControl(proc, flags))
                return hit;
    }
    // Without a hit among the children the container tests itself last; with ME_FIRST it is tested
    // a second time here.
    return CControlUI::FindControl(proc, flags);
}

CControlUI* CContainerUI::HitTest(UiPoint pt)
{
    // The bar is tested before any child. With mouse children off no child can be hit, and a point
    // that no child takes belongs to the container only when its own mouse flag is on.
    if (!IsVisible() || !m_rcItem.Contains(pt))
        return nullptr;
    if (m_vScroll && m_vScroll->IsVisible())
        if (auto* hit = m_vScroll->HitTest(pt))
            return hit;
    if (m_bMouseChildEnabled) {
        // Floats lie on top of the flow, later children on top of earlier ones;
        // flow children scrolled out of the inner rectangle cannot be hit.
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
            if ((*it)->IsFloat())
                if (auto* hit = (*it)->HitTest(pt))
                    return hit;
        if (InnerRect().Contains(pt))
            for (auto it = m_items.rbegin(); it != m_items.rend(); ++it)
                if (!(*it)->IsFloat())
                    if (auto* hit = (*it)->HitTest(pt))
                        return hit;
    }
    return m_bMouseEnabled ? this : nullptr;
}

void CContainerUI::ReloadText()
{
    // The base repaints the container, and the loop then reloads text through the whole subtree.
    CControlUI::ReloadText();
    for (auto* c : m_items)
        c->ReloadText();
}
