// The three layouts: vertical, horizontal and tab.
#include "ui/HorizontalLayout.h"
#include "ui/PaintManager.h"
#include "ui/TabLayout.h"
#include "ui/VerticalLayout.h"

#include <algorithm>

// One axis of a box layout. main = the stacking direction.
struct TAxis {
    // When vertical is true, the main axis is the height and the cross axis is the width.
    bool vertical;
    int Main(UiSize s) const { return vertical ? s.cy : s.cx; }
    int Cross(UiSize s) const { return vertical ? s.cx : s.cy; }
};

// Sums are taken in 64 bits and every coordinate is saturated: layout
// numbers come from files and may be anything.
static int StackChildren(CContainerUI& box, const std::vector<CControlUI*>& items, const UiRect& rc, bool vertical,
    int childPadding, int scroll, const std::function<void(CControlUI*)>& placeFloat)
{
    TAxis ax{vertical};
    const long long mainAvail = vertical ? rc.Height() : rc.Width();
    const int crossAvail = vertical ? rc.Width() : rc.Height();
    struct TSlot {
        CControlUI* c;
        UiSize est;
        UiRect pad;
        long long main;
        bool sized;  // fixed, or a stretch child held at its min/max (which may be 0)
    };
    std::vector<TSlot> slots;
    long long fixed = 0;
    int stretchCount = 0;
    for (auto* c : items) {
        if (!c->IsVisible())
            continue;
        if (c->IsFloat()) {
            placeFloat(c);
            continue;
        }
        // Each child estimates its size against the whole box. A main size of zero or less marks a
        // stretch child.
        TSlot s{c, c->EstimateSize({rc.Width(), rc.Height()}), c->GetPadding(), 0, false};
        long long padMain = vertical ? static_cast<long long>(s.pad.top) + s.pad.bottom : static_cast<long long>(s.pad.left) + s.pad.right;
        int want = ax.Main(s.est);
        if (want <= 0) {
            ++stretchCount;
        } else {
            int lo = vertical ? c->GetMinHeight() : c->GetMinWidth();
            int hi = vertical ? c->GetMaxHeight() : c->GetMaxWidth();
            // A fixed child is clamped to its min and max, and when max is below min, min wins:
            // want 50 with min 80 and max 60 gives 80.
            s.main = std::clamp(want, lo, std::max(lo, hi));
            s.sized = true;
            fixed += s.main;
        }
        // Padding along the main axis is counted for every child, whether it is fixed or
        // stretched.
        fixed += padMain;
        slots.push_back(s);
    }
    if (!slots.empty())
        fixed += static_cast<long long>(childPadding) * static_cast<long long>(slots.size() - 1);
    // Stretch children share what is left; one that hits its min/max keeps it
    // and the others share the remainder.
    long long remaining = std::max(0LL, mainAvail - fixed);
    int left = stretchCount;
    // Passes repeat until no child is clamped, because clamping one child changes the share of the
    // others. With 300 left and two stretch children, where one has max 100, the share of 150 is
    // clamped to 100, which leaves 200 for the other.
    for (bool changed = true; changed && left > 0;) {
        changed = false;
        for (auto& s : slots) {
            if (s.sized)
                continue;
            int lo = vertical ? s.c->GetMinHeight() : s.c->GetMinWidth();
            int hi = vertical ? s.c->GetMaxHeight() : s.c->GetMaxWidth();
            long long share = remaining / left;
            if (share < lo || share > hi) {
                s.main = std::clamp<long long>(share, lo, std::max(lo, hi));
                s.sized = true;
                remaining = std::max(0LL, remaining - s.main);
                --left;
                changed = true;
            }
        }
    }
    // The last stretch child that is still unsized takes whatever rounding leaves over.
    int lastStretch = -1;
    for (size_t i = 0; i < slots.size(); ++i)
        if (!slots[i].sized)
            lastStretch = static_cast<int>(i);
    // The scroll offset is subtracted, so a scrolled box shifts its content toward the start.
    long long pos = static_cast<long long>(vertical ? rc.top : rc.left) - scroll;
    const long long start = pos;
    for (size_t i = 0; i < slots.size(); ++i) {
        auto& s = slots[i];
        if (!s.sized) {
            long long share = left > 0 ? remaining / left : 0;
            // The last stretch child takes the rounding rest.
            if (static_cast<int>(i) == lastStretch)
                share = remaining - share * (left - 1);
            s.main = std::max(0LL, share);
        }
        int padCrossA = vertical ? s.pad.left : s.pad.top;
        int padCrossB = vertical ? s.pad.right : s.pad.bottom;
        long long cross = ax.Cross(s.est);
        long long crossSpace = static_cast<long long>(crossAvail) - padCrossA - padCrossB;
        // A child with no cross-axis size fills the box less its own padding, and then its cross
        // min and max still apply.
        if (cross <= 0)
            cross = crossSpace;
        int clo = vertical ? s.c->GetMinWidth() : s.c->GetMinHeight();
        int chi = vertical ? s.c->GetMaxWidth() : s.c->GetMaxHeight();
        cross = std::clamp<long long>(cross, clo, std::max(clo, chi));
        UiRect r;
        if (vertical) {
            pos += s.pad.top;
            long long l = static_cast<long long>(rc.left) + s.pad.left;
            r = {SaturatePos(l), SaturatePos(pos), SaturatePos(l + cross), SaturatePos(pos + s.main)};
            pos += s.main + s.pad.bottom + childPadding;
        } else {
            pos += s.pad.left;
            long long t = static_cast<long long>(rc.top) + s.pad.top;
            r = {SaturatePos(pos), SaturatePos(t), SaturatePos(pos + s.main), SaturatePos(t + cross)};
            pos += s.main + s.pad.right + childPadding;
        }
        // A child the box cannot show (a row scrolled away) is only placed;
        // its own children are laid out once it comes into view.
        if (r.Intersects(rc))
            s.c->SetPos(r, false);
        else
            s.c->PlaceOutOfView(r);
    }
    (void)box;
    // The scroll cancels out because start includes it. The gap added after the last child is
    // taken off, which leaves the content length.
    long long used = pos - start - (slots.empty() ? 0 : childPadding);
    return SaturatePos(std::max(0LL, used));
}

void* CVerticalLayoutUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"VerticalLayout"))
        return this;
    return CContainerUI::GetInterface(name);
}

int CVerticalLayoutUI::LayoutChildren(const UiRect& rc)
{
    // The vertical layout passes its scroll position and returns the content height.
    return StackChildren(*this, m_items, rc, true, GetChildPadding(), GetScrollPos(),
        [&](CControlUI* c) { SetFloatPos(c, rc); });
}

void* CHorizontalLayoutUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"HorizontalLayout"))
        return this;
    return CContainerUI::GetInterface(name);
}

int CHorizontalLayoutUI::LayoutChildren(const UiRect& rc)
{
    // The horizontal layout never scrolls, and it returns 0 whatever the width of its content.
    StackChildren(*this, m_items, rc, false, GetChildPadding(), 0, [&](CControlUI* c) { SetFloatPos(c, rc); });
    return 0;
}

void* CTabLayoutUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"TabLayout"))
        return this;
    return CContainerUI::GetInterface(name);
}

bool CTabLayoutUI::AddAt(CControlUI* control, int index)
{
    if (!CContainerUI::AddAt(control, index))
        return false;
    // The first page added becomes selected and is shown.
    if (m_curSel < 0) {
        m_curSel = 0;
        control->SetVisible(true);
    } else {
        // Inserting at or before the selected index moves the selection up by one, so the same
        // page stays selected.
        if (index <= m_curSel && GetCount() > 1)
            ++m_curSel;
        control->SetVisible(GetItemIndex(control) == m_curSel);
    }
    return true;
}

bool CTabLayoutUI::RemoveAt(int index, bool doNotDestroy)
{
    if (!CContainerUI::RemoveAt(index, doNotDestroy))
        return false;
    // Removing a page before the selection, or leaving the selection past the end, moves it back
    // by one, but not below 0. With pages 0–3 and 2 selected, removing 1 selects 1, which is the
    // same page. Removing the selected page in the middle keeps the index, so the next page takes
    // its place.
    if (GetCount() == 0)
        m_curSel = -1;
    else if (index < m_curSel || m_curSel >= GetCount())
        m_curSel = std::max(0, m_curSel - 1);
    for (int i = 0; i < GetCount(); ++i)
        GetItemAt(i)->SetVisible(i == m_curSel);
    return true;
}

void CTabLayoutUI::RemoveAll()
{
    // The selection is reset so that the next AddAt selects its page as the first one.
    m_curSel = -1;
    CContainerUI::RemoveAll();
}

bool CTabLayoutUI::SelectItem(int index, bool triggerEvent)
{
    if (index < 0 || index >= GetCount())
        return false;
    // Selecting the page that is already selected succeeds without sending a notify.
    if (index == m_curSel)
        return true;
    int old = m_curSel;
    m_curSel = index;
    for (int i = 0; i < GetCount(); ++i)
        GetItemAt(i)->SetVisible(i == index);
    NeedUpdate();
    if (m_pManager) {
        // If the focused control now reports itself invisible, the focus is cleared.
        if (auto* focus = m_pManager->GetFocus(); focus && !focus->IsVisible())
            m_pManager->SetFocus(nullptr);
        if (triggerEvent)
            m_pManager->SendNotify(this, L"tabselect", static_cast<WPARAM>(index), old);
    }
    return true;
}

bool CTabLayoutUI::SelectItem(CControlUI* page, bool triggerEvent)
{
    int index = GetItemIndex(page);
    // A page that is not in this layout gives false.
    return index >= 0 && SelectItem(index, triggerEvent);
}

void CTabLayoutUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    // The value is only stored here. DoInit checks it against the page count at that time.
    if (NameEquals(name, L"selectedid"))
        m_initSel = ParseInt(value);
    else
        CContainerUI::SetAttribute(name, value);
}

void CTabLayoutUI::DoInit()
{
    // 0 is skipped because the first page added is already selected. An index past the end is
    // ignored, and no event is sent.
    if (m_initSel != 0 && m_initSel < GetCount())
        SelectItem(m_initSel, false);
    m_initSel = 0;
}

int CTabLayoutUI::LayoutChildren(const UiRect& rc)
{
    // Every visible page that is not floating gets the whole box less its own padding. The return
    // value is always 0.
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible())
            continue;
        if (c->IsFloat())
            SetFloatPos(c, rc);
        else
            c->SetPos(rc.Deflate(c->GetPadding()), false);
    }
    return 0;
}
