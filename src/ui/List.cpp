// List rows, the list and the item attributes they share.
#include "ui/List.h"
#include "ui/ListContainerElement.h"
#include "ui/ListLabelElement.h"
#include "ui/PaintManager.h"

#include <algorithm>

bool IListOwnerUI::SetItemAttribute(TListInfoUI& info, const std::wstring& name, const std::wstring& value)
{
    // Each branch returns true once the name matches, even when the value cannot be parsed, so
    // CListUI::SetAttribute never passes an item-* name on to the layout; false means the name is
    // not an item attribute.
    const auto is = [&](const wchar_t* n) { return NameEquals(name, n); };
    UiColor c = 0;
    // Always reports the name as handled; when ParseColor rejects the value the target keeps its
    // previous colour.
    const auto color = [&](UiColor& target) {
        if (ParseColor(value, c))
            target = c;
        return true;
    };
    if (is(L"itemfont")) {
        // -1 is passed as ParseInt's second argument; a font id below 0 makes
        // CPaintManagerUI::GetFont return the window's default font.
        info.font = ParseInt(value, -1);
        return true;
    }
    if (is(L"itemalign")) {
        // Both horizontal flags are cleared first, so any value without "center" or "right" falls
        // back to left; "center" is tested first, so "rightcenter" gives center.
        info.textStyle &= ~(UI_DT_CENTER | UI_DT_RIGHT);
        if (value.find(L"center") != std::wstring::npos)
            info.textStyle |= UI_DT_CENTER;
        else if (value.find(L"right") != std::wstring::npos)
            info.textStyle |= UI_DT_RIGHT;
        return true;
    }
    if (is(L"itemendellipsis")) {
        if (ParseBool(value))
            info.textStyle |= UI_DT_END_ELLIPSIS;
        return true;
    }
    if (is(L"itemtextpadding")) {
        info.textPadding = ParseRect(value);
        return true;
    }
    if (is(L"itemtextcolor"))
        return color(info.textColor);
    if (is(L"itembkcolor"))
        return color(info.bkColor);
    if (is(L"itemselectedtextcolor"))
        return color(info.selectedTextColor);
    if (is(L"itemselectedbkcolor"))
        return color(info.selectedBkColor);
    if (is(L"itemhottextcolor"))
        return color(info.hotTextColor);
    if (is(L"itemhotbkcolor"))
        return color(info.hotBkColor);
    if (is(L"itemdisabledtextcolor"))
        return color(info.disabledTextColor);
    if (is(L"itemdisabledbkcolor"))
        return color(info.disabledBkColor);
    if (is(L"itemlinecolor"))
        return color(info.lineColor);
    if (is(L"itembkimage")) {
        info.bkImage = value;
        return true;
    }
    if (is(L"itemselectedimage")) {
        info.selectedImage = value;
        return true;
    }
    if (is(L"itemhotimage")) {
        info.hotImage = value;
        return true;
    }
    // Accepted with no effect, so the name is not handed on to the layout's SetAttribute.
    if (is(L"itemshowhtml"))
        return true;
    return false;
}

// Row behaviour shared by the label row and the container row.
template <typename TRow>
static bool RowEvent(TRow& row, TEventUI& event, bool& hot)
{
    // The owner is null until a list calls SetRowOwner on the row. A true return tells the row's
    // DoEvent to skip its base class.
    IListOwnerUI* owner = row.GetOwner();
    switch (event.Type) {
    // Left and right presses both select through the owner, passing wKeyState so a Ctrl press can
    // toggle a row in a multi-select list. True is returned even for a disabled row, so its base
    // class never sees the press.
    case EUiEvent::ButtonDown:
    case EUiEvent::RButtonDown:
        if (row.IsEnabled() && owner)
            owner->SelectItem(row.GetIndex(), true, event.wKeyState);
        return true;
    case EUiEvent::ButtonUp:
        // The paint manager sends ButtonUp to the pressed control even when the pointer has left
        // it, so the Contains test stops "itemclick" for a press dragged off the row.
        if (row.IsEnabled() && row.GetPos().Contains(event.ptMouse) && row.GetManager())
            row.GetManager()->SendNotify(&row, L"itemclick");
        return true;
    case EUiEvent::DblClick:
        if (row.IsEnabled() && row.GetManager())
            row.GetManager()->SendNotify(&row, L"itemactivate");
        return true;
    case EUiEvent::KeyDown:
        // Only Return is consumed; every other key returns false and reaches the row's base class
        // DoEvent.
        if (event.chKey == kVkReturn && row.IsEnabled() && row.GetManager()) {
            row.GetManager()->SendNotify(&row, L"itemactivate");
            return true;
        }
        return false;
    case EUiEvent::MouseEnter:
        // Only an enabled row turns hot, but MouseLeave clears the flag in every state, so a row
        // disabled while hovered does not stay hot.
        if (row.IsEnabled()) {
            hot = true;
            row.Invalidate();
        }
        return true;
    case EUiEvent::MouseLeave:
        hot = false;
        row.Invalidate();
        return true;
    case EUiEvent::MouseMove:
        return true;
    default:
        return false;
    }
}

// Chooses the state colour and image in the order disabled, selected, hot, normal. A disabled row
// keeps the normal bkImage. Without an owner nothing is painted.
template <typename TRow>
static void PaintRowBackground(TRow& row, IRenderContext& ctx, bool hot)
{
    IListOwnerUI* owner = row.GetOwner();
    if (!owner)
        return;
    TListInfoUI* info = owner->GetListInfo();
    UiColor bk = info->bkColor;
    const std::wstring* image = &info->bkImage;
    if (!row.IsEnabled())
        bk = info->disabledBkColor;
    else if (row.IsSelected()) {
        bk = info->selectedBkColor;
        image = &info->selectedImage;
    } else if (hot) {
        bk = info->hotBkColor;
        image = &info->hotImage;
    }
    // A colour of 0 means no fill. With the default bkColor of 0, a normal row leaves whatever was
    // painted before it visible.
    if (bk)
        ctx.FillRect(row.GetPos(), bk);
    if (!image->empty())
        row.DrawImage(ctx, *image);
    if (info->lineColor) {
        const UiRect& r = row.GetPos();
        // A one-pixel band along the bottom edge: a row at {0,20,200,40} gets {0,39,200,40}.
        ctx.FillRect({r.left, r.bottom - 1, r.right, r.bottom}, info->lineColor);
    }
}

void* CListLabelElementUI::GetInterface(std::wstring_view name)
{
    // "ListItem" is answered by both row kinds; IsCaptionPoint tests for it so that rows inside a
    // caption band still take clicks.
    if (NameEquals(name, L"ListLabelElement") || NameEquals(name, L"ListItem"))
        return this;
    return CLabelUI::GetInterface(name);
}

UiSize CListLabelElementUI::EstimateSize(UiSize available)
{
    UiSize sz = CLabelUI::EstimateSize(available);
    // When the label reports no height, the height becomes the font size plus ScaleInt(10). The
    // list's item font is used if there is an owner, otherwise the label's own m_iFont. GetFont
    // has already scaled the size: a scaled size of 13 and ScaleInt(10) = 10 give 23.
    if (sz.cy == 0 && m_pManager) {
        TListInfoUI* info = m_owner ? m_owner->GetListInfo() : nullptr;
        sz.cy = m_pManager->GetFont(info ? info->font : m_iFont).size + ScaleInt(10);
    }
    return sz;
}

void CListLabelElementUI::DoEvent(TEventUI& event)
{
    if (!RowEvent(*this, event, m_bHot))
        CLabelUI::DoEvent(event);
}

void CListLabelElementUI::SetVisible(bool visible)
{
    CLabelUI::SetVisible(visible);
}

void CListLabelElementUI::DoPaint(IRenderContext& ctx, const UiRect& rcPaint)
{
    if (!rcPaint.Intersects(m_rcItem))
        return;
    // The qualified call paints the control's own background colour; the row's state colour and
    // the list images then go on top of it.
    CControlUI::PaintBkColor(ctx);
    PaintRowBackground(*this, ctx, m_bHot);
    PaintBkImage(ctx);
    if (!m_pManager)
        return;
    TListInfoUI* info = m_owner ? m_owner->GetListInfo() : nullptr;
    // A row without an owner paints as a plain label.
    if (!info) {
        PaintText(ctx);
        return;
    }
    // The same priority as the background: disabled, then selected, then hot, then normal.
    UiColor color = !IsEnabled() ? info->disabledTextColor : m_bSelected ? info->selectedTextColor : m_bHot ? info->hotTextColor : info->textColor;
    const UiRect& pad = info->textPadding;
    // Padding is stored unscaled and is scaled side by side; the default {4,0,4,0} insets the text
    // by ScaleInt(4) on the left and the right.
    UiRect rc = m_rcItem.Deflate({ScaleInt(pad.left), ScaleInt(pad.top), ScaleInt(pad.right), ScaleInt(pad.bottom)});
    // A font set on the row itself (id 0 or above) overrides the list's item font.
    int font = m_iFont >= 0 ? m_iFont : info->font;
    ctx.DrawText(rc, GetText(), color, m_pManager->GetFont(font), info->textStyle);
    PaintBorder(ctx);
}

void* CListContainerElementUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"ListContainerElement") || NameEquals(name, L"ListItem"))
        return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

void CListContainerElementUI::DoEvent(TEventUI& event)
{
    if (!RowEvent(*this, event, m_bHot))
        CHorizontalLayoutUI::DoEvent(event);
}

void CListContainerElementUI::DoPaint(IRenderContext& ctx, const UiRect& rcPaint)
{
    if (!rcPaint.Intersects(m_rcItem))
        return;
    // The row state background goes first, so the layout's own painting and its child controls
    // draw over it.
    PaintRowBackground(*this, ctx, m_bHot);
    CHorizontalLayoutUI::DoPaint(ctx, rcPaint);
}

CListUI::CListUI()
{
    EnableScrollBar(true);
}

void* CListUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"List"))
        return this;
    // Because CListUI has two bases, the returned pointer is converted to the IListOwnerUI base
    // and may differ from this. Callers must cast it to IListOwnerUI*, not to CListUI*.
    if (NameEquals(name, L"IListOwner"))
        return static_cast<IListOwnerUI*>(this);
    return CVerticalLayoutUI::GetInterface(name);
}

// The row kind is found by asking GetInterface, and the static_cast from void* is valid because
// each row returns its own this for its name. Controls that are neither kind are skipped and get
// no owner or index.
static void SetRowOwner(CControlUI* c, IListOwnerUI* owner, int index)
{
    if (auto* row = static_cast<CListLabelElementUI*>(c->GetInterface(L"ListLabelElement"))) {
        row->SetOwner(owner);
        row->SetIndex(index);
    } else if (auto* crow = static_cast<CListContainerElementUI*>(c->GetInterface(L"ListContainerElement"))) {
        crow->SetOwner(owner);
        crow->SetIndex(index);
    }
}

static bool RowSelected(CControlUI* c)
{
    if (auto* row = static_cast<CListLabelElementUI*>(c->GetInterface(L"ListLabelElement")))
        return row->IsSelected();
    if (auto* crow = static_cast<CListContainerElementUI*>(c->GetInterface(L"ListContainerElement")))
        return crow->IsSelected();
    return false;
}

static void SetRowSelectedState(CControlUI* c, bool on)
{
    if (auto* row = static_cast<CListLabelElementUI*>(c->GetInterface(L"ListLabelElement")))
        row->SetSelectedState(on);
    else if (auto* crow = static_cast<CListContainerElementUI*>(c->GetInterface(L"ListContainerElement")))
        crow->SetSelectedState(on);
}

// A negative from is clamped to 0. Inserting at 2 into a five-row list renumbers rows 2 to 5.
void CListUI::Reindex(int from)
{
    // Rows before `from` keep their index: appending to a long list costs one row.
    for (int i = std::max(0, from); i < GetCount(); ++i)
        SetRowOwner(GetItemAt(i), this, i);
}

bool CListUI::AddAt(CControlUI* control, int index)
{
    if (!CVerticalLayoutUI::AddAt(control, index))
        return false;
    Reindex(index);
    // Insertion at or before the current row pushes it down: with the selection on row 3,
    // inserting at 1 moves it to 4. With m_curSel at -1 nothing changes.
    if (m_curSel >= index && m_curSel >= 0 && GetCount() > 1)
        ++m_curSel;
    return true;
}

bool CListUI::RemoveAt(int index, bool doNotDestroy)
{
    if (!CVerticalLayoutUI::RemoveAt(index, doNotDestroy))
        return false;
    Reindex(index);
    // Removing the current row clears m_curSel without sending "itemselect". Removing an earlier
    // row shifts it up: current 4, remove 1, current 3. Reindex has already rewritten the other
    // rows' indices.
    if (index == m_curSel)
        m_curSel = -1;
    else if (index < m_curSel)
        --m_curSel;
    return true;
}

void CListUI::RemoveAll()
{
    // Cleared without a notification; the removed rows take their selection flags with them.
    m_curSel = -1;
    CVerticalLayoutUI::RemoveAll();
}

bool CListUI::IsRowSelected(int index) const
{
    CControlUI* c = GetItemAt(index);
    // A null item gives false.
    return c && RowSelected(c);
}

void CListUI::SetRowSelected(int index, bool on)
{
    if (CControlUI* c = GetItemAt(index))
        SetRowSelectedState(c, on);
}

// The rows' own flags are what count here, collected in ascending index order; m_curSel is only
// the most recent of them.
std::vector<int> CListUI::GetSelectedItems() const
{
    std::vector<int> out;
    for (int i = 0; i < GetCount(); ++i)
        if (IsRowSelected(i))
            out.push_back(i);
    return out;
}

void CListUI::UnSelectAll()
{
    // Clears every row flag and m_curSel, and sends no "itemselect".
    for (int i = 0; i < GetCount(); ++i)
        SetRowSelected(i, false);
    m_curSel = -1;
}

bool CListUI::SelectItem(int index, bool triggerEvent, uint32_t keyState)
{
    // -1 is allowed and clears the selection; false is returned only for an index outside -1 to
    // GetCount()-1.
    if (index < -1 || index >= GetCount())
        return false;
    int old = m_curSel;
    // The toggle path applies only to a multi-select list, with Ctrl held and a real row. Every
    // other call replaces the whole selection.
    if (m_info.multiSelect && (keyState & kKeyStateCtrl) && index >= 0) {
        // Ctrl toggles one row and keeps the others.
        bool on = !IsRowSelected(index);
        SetRowSelected(index, on);
        if (on)
            m_curSel = index;
        else if (m_curSel == index) {
            auto sel = GetSelectedItems();
            m_curSel = sel.empty() ? -1 : sel.back();
        }
    } else {
        // Clicking the current row when it is the only one selected changes nothing and sends
        // nothing. With several rows selected, a plain click on the current row still collapses
        // the selection to that row.
        if (index == m_curSel && GetSelectedItems().size() <= 1)
            return true;
        // Sets every row's flag, so index -1 clears them all.
        for (int i = 0; i < GetCount(); ++i)
            SetRowSelected(i, i == index);
        m_curSel = index;
    }
    if (index >= 0)
        EnsureVisible(GetItemAt(index));
    // The notification goes out only when the current index changed. Toggling off a row that is
    // not current, or collapsing to the current row, sends nothing. An old or new index of -1 is
    // carried in WPARAM as an all-ones value.
    if (triggerEvent && m_pManager && m_curSel != old)
        m_pManager->SendNotify(this, L"itemselect", static_cast<WPARAM>(m_curSel), old);
    return true;
}

void CListUI::DoEvent(TEventUI& event)
{
    if (event.Type == EUiEvent::KeyDown && (event.chKey == kVkUp || event.chKey == kVkDown)) {
        // From no selection (-1), Down selects row 0 and Up gives -2, which is ignored. At either
        // end the move is ignored too.
        int next = m_curSel + (event.chKey == kVkUp ? -1 : 1);
        if (next >= 0 && next < GetCount())
            SelectItem(next);
        // Up and Down are consumed even when nothing moved, so the base layout never sees them.
        // SelectItem is called with keyState 0, so the move also collapses a multi-selection.
        return;
    }
    CVerticalLayoutUI::DoEvent(event);
}

void CListUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    // The checks run in order: multiselect, the ignored header names, the shared item-* names, and
    // finally the layout's own attributes.
    if (NameEquals(name, L"multiselect"))
        SetMultiSelect(ParseBool(value));
    else if (NameEquals(name, L"header") || NameEquals(name, L"headerbkimage"))
        return;  // lists have no header row here
    else if (!SetItemAttribute(m_info, name, value))
        CVerticalLayoutUI::SetAttribute(name, value);
}
