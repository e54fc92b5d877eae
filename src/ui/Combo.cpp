/*
 * Implements a combo box whose rows are container children that take no space in the combo itself.
 * While the combo is open, a pop-up window borrows those rows into its own scrolling layout.
 * m_curSel holds the selection, and Reindex pushes the owner, index and selected state into each
 * row. Any change to the rows first closes the pop-up. GiveBack returns the rows to the combo's
 * manager before the pop-up's tree is torn down, and it clears the combo's pointer to the pop-up
 * through OnDropDownClosed.
 */
#include "ui/Combo.h"

#include "ui/ListLabelElement.h"
#include "ui/ListContainerElement.h"
#include "ui/PaintManager.h"
#include "ui/VerticalLayout.h"
#include "ui/WindowWnd.h"

#include <algorithm>

// The drop-down: a pop-up window that borrows the combo's rows while open.
class CComboWnd : public CWindowWnd {
public:
    explicit CComboWnd(CComboUI* owner) : m_owner(owner) {}
    std::wstring GetWindowClassName() const override { return L"ComboWnd"; }
    CPaintManagerUI* GetPaintManager() override { return &m_pm; }

    bool Open()
    {
        CPaintManagerUI* ownerPm = m_owner->GetManager();
        CWindowWnd* ownerWnd = ownerPm ? ownerPm->GetWindow() : nullptr;
        if (!ownerWnd || !ownerWnd->IsWindow())
            return false;
        UiSize box = m_owner->GetDropBoxSize();
        const UiRect& rc = m_owner->GetPos();
        // Width comes from the drop-box size, or the combo's own width when that is 0.
        int cx = box.cx > 0 ? box.cx : rc.Width();
        int rows = 0;
        int content = 0;
        for (int i = 0; i < m_owner->GetCount(); ++i) {
            CControlUI* c = m_owner->GetItemAt(i);
            if (!c->IsVisible())
                continue;
            ++rows;
            int h = c->EstimateSize({cx, 0}).cy;
            // Each visible row counts its estimated height, or a scaled 24 when it reports none.
            content += h > 0 ? h : ownerPm->ScaleInt(24);
        }
        // The height is the content, at least a scaled 8, plus 2 for the one-pixel border, capped
        // by the scaled drop-box height. With three rows of 24 and the default cap of 150, it is
        // min(74, 150) = 74. Ten such rows give min(242, 150) = 150 and scroll.
        int cy = std::min(std::max(content, ownerPm->ScaleInt(8)) + 2, box.cy > 0 ? ownerPm->ScaleInt(box.cy) : content + 2);
        UiRect owner = ownerWnd->GetWindowRect();
        // Places the pop-up directly under the combo by offsetting the combo's rectangle by the
        // owner window's position.
        UiRect drop{owner.left + rc.left, owner.top + rc.bottom, owner.left + rc.left + cx, owner.top + rc.bottom + cy};
        m_pm.SetDPI(ownerPm->GetDPI());
        m_pm.Init(this, this);
        auto* body = new CVerticalLayoutUI;
        // Together with the RemoveAll in GiveBack, this keeps the borrowed rows from being
        // destroyed along with the pop-up's tree.
        body->SetAutoDestroy(false);
        body->EnableScrollBar(true);
        body->SetBkColor(0xFFFFFFFF);
        body->SetBorderColor(0xFF808080);
        body->SetBorderSize(1);
        body->SetInset({1, 1, 1, 1});
        // The layout's own looks of the drop-down win over these plain ones.
        if (!m_owner->GetDropBoxAttributeList().empty())
            body->ApplyAttributeList(m_owner->GetDropBoxAttributeList());
        m_body = body;
        m_pm.AttachDialog(body);
        if (!Create(ownerWnd, L"", UI_WNDSTYLE_POPUP, static_cast<uint32_t>(UI_WNDSTYLE_EX_TOOLWINDOW) | static_cast<uint32_t>(UI_WNDSTYLE_EX_DROPDOWN),
                drop.left, drop.top, drop.Width(), drop.Height()))
            return false;
        // Rows are borrowed only after the window exists, so a failed Create leaves them with the
        // combo.
        for (int i = 0; i < m_owner->GetCount(); ++i)
            body->Add(m_owner->GetItemAt(i));
        m_pm.SetClientSize({drop.Width(), drop.Height()});
        m_pm.DoLayout();
        // Scrolls the current row into view; this is skipped when the lookup yields no control, as
        // with no selection.
        if (CControlUI* sel = m_owner->GetItemAt(m_owner->GetCurSel()))
            body->EnsureVisible(sel);
        ShowWindow(true, true);
        return true;
    }

    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Rows go back before the base class handles destruction, and losing focus closes the
        // pop-up, so a click elsewhere dismisses it.
        if (msg == WM_DESTROY)
            GiveBack();
        if (msg == WM_KILLFOCUS) {
            Close(0);
            return 0;
        }
        return CWindowWnd::HandleMessage(msg, wParam, lParam);
    }

    // The window object owns itself once shown and is deleted here after its last message.
    void OnFinalMessage() override { delete this; }

    // The rows go back to the combo before this window's tree dies.
    void GiveBack()
    {
        // Repeated calls do nothing: m_owner is cleared before OnDropDownClosed runs, so a later
        // WM_DESTROY or a second call finds no owner.
        if (!m_owner)
            return;
        if (m_body)
            m_body->RemoveAll();
        for (int i = 0; i < m_owner->GetCount(); ++i)
            m_owner->GetItemAt(i)->SetManager(m_owner->GetManager(), m_owner, false);
        CComboUI* owner = m_owner;
        m_owner = nullptr;
        owner->OnDropDownClosed(this);
    }

    void Detach() { m_owner = nullptr; }

private:
    CComboUI* m_owner;
    CPaintManagerUI m_pm;
    CVerticalLayoutUI* m_body = nullptr;
};

CComboUI::CComboUI()
{
    m_dwBkColor = 0xFFFFFFFF;
    m_dwBorderColor = 0xFFA0A0A0;
    m_rcBorderSize = {1, 1, 1, 1};
}

CComboUI::~CComboUI()
{
    if (m_dropWnd) {
        // The rows are ours: take them back before the window goes.
        CComboWnd* wnd = m_dropWnd;
        wnd->GiveBack();
        // Once the window has no owner, its own WM_DESTROY handling does nothing, and it still
        // deletes itself after closing.
        wnd->Detach();
        wnd->Close(0);
    }
}

void* CComboUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"Combo"))
        return this;
    if (NameEquals(name, L"IListOwner"))
        return static_cast<IListOwnerUI*>(this);
    return CContainerUI::GetInterface(name);
}

void CComboUI::Reindex()
{
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        // Rows of either element kind receive their owner, index and selection; any other control
        // is left as it is.
        if (auto* row = static_cast<CListLabelElementUI*>(c->GetInterface(L"ListLabelElement"))) {
            row->SetOwner(this);
            row->SetIndex(i);
            row->SetSelectedState(i == m_curSel);
        } else if (auto* crow = static_cast<CListContainerElementUI*>(c->GetInterface(L"ListContainerElement"))) {
            crow->SetOwner(this);
            crow->SetIndex(i);
            crow->SetSelectedState(i == m_curSel);
        }
    }
}

bool CComboUI::AddAt(CControlUI* control, int index)
{
    if (m_dropWnd)
        CloseDropDown();
    if (!CContainerUI::AddAt(control, index))
        return false;
    // Inserting at or before the selection shifts it: selection 2 with an insert at 1 becomes 3.
    if (m_curSel >= index && m_curSel >= 0 && GetCount() > 1)
        ++m_curSel;
    Reindex();
    return true;
}

bool CComboUI::RemoveAt(int index, bool doNotDestroy)
{
    if (m_dropWnd)
        CloseDropDown();
    if (!CContainerUI::RemoveAt(index, doNotDestroy))
        return false;
    // Removing the selected row clears the selection, and removing an earlier row shifts it down:
    // selection 3 with a removal at 1 becomes 2.
    if (index == m_curSel)
        m_curSel = -1;
    else if (index < m_curSel)
        --m_curSel;
    Reindex();
    Invalidate();
    return true;
}

void CComboUI::RemoveAll()
{
    if (m_dropWnd)
        CloseDropDown();
    m_curSel = -1;
    CContainerUI::RemoveAll();
    Invalidate();
}

bool CComboUI::SelectItem(int index, bool triggerEvent, uint32_t keyState)
{
    (void)keyState;
    // -1 is accepted and clears the selection. Choosing the current index still closes the pop-up
    // but sends no event.
    if (index < -1 || index >= GetCount())
        return false;
    if (m_dropWnd)
        CloseDropDown();
    if (index == m_curSel)
        return true;
    int old = m_curSel;
    m_curSel = index;
    Reindex();
    Invalidate();
    if (triggerEvent && m_pManager)
        m_pManager->SendNotify(this, L"itemselect", static_cast<WPARAM>(index), old);
    return true;
}

std::wstring CComboUI::GetText() const
{
    CControlUI* c = GetItemAt(m_curSel);
    return c ? c->GetText() : std::wstring();
}

bool CComboUI::ShowDropDown()
{
    if (m_dropWnd)
        return true;
    auto* wnd = new CComboWnd(this);
    m_dropWnd = wnd;
    // On failure any rows are handed back and the window object is deleted directly, since no
    // window took ownership of it.
    if (!wnd->Open()) {
        m_dropWnd = nullptr;
        wnd->GiveBack();
        delete wnd;
        m_dropWnd = nullptr;
        return false;
    }
    return true;
}

void CComboUI::CloseDropDown()
{
    if (m_dropWnd) {
        CComboWnd* wnd = m_dropWnd;
        // GiveBack runs first, so the rows are home and m_dropWnd is cleared before DestroyWindow.
        // The WM_DESTROY that follows then finds no owner.
        wnd->GiveBack();
        wnd->DestroyWindow();
    }
}

void CComboUI::OnDropDownClosed(CComboWnd* wnd)
{
    if (wnd == m_dropWnd)
        m_dropWnd = nullptr;
    Invalidate();
}

bool CComboUI::Activate()
{
    if (!CControlUI::Activate())
        return false;
    // A failed open is ignored; Activate still reports success once the base class agreed.
    ShowDropDown();
    return true;
}

void CComboUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case EUiEvent::ButtonDown:
        if (IsEnabled()) {
            m_bPushed = true;
            Invalidate();
        }
        return;
    case EUiEvent::ButtonUp:
        if (m_bPushed) {
            m_bPushed = false;
            Invalidate();
            // The pop-up opens only when the button is released over the combo, after a press that
            // started on it.
            if (m_rcItem.Contains(event.ptMouse))
                Activate();
        }
        return;
    case EUiEvent::MouseEnter:
        m_bHot = true;
        Invalidate();
        return;
    case EUiEvent::MouseLeave:
        m_bHot = false;
        Invalidate();
        return;
    case EUiEvent::KeyDown:
        if (event.chKey == kVkUp || event.chKey == kVkDown) {
            int step = event.chKey == kVkUp ? -1 : 1;
            // Arrow keys move to the next visible, enabled row without wrapping. From no
            // selection, Down starts at row 0 and Up does nothing.
            for (int i = m_curSel + step; i >= 0 && i < GetCount(); i += step)
                if (GetItemAt(i)->IsVisible() && GetItemAt(i)->IsEnabled()) {
                    SelectItem(i);
                    break;
                }
            return;
        }
        if (event.chKey == kVkReturn || event.chKey == L' ') {
            Activate();
            return;
        }
        break;
    case EUiEvent::ScrollWheel:
        // A wheel over a closed combo scrolls the page, not the selection.
        break;
    default:
        break;
    }
    CControlUI::DoEvent(event);
}

void CComboUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    const auto is = [&](const wchar_t* n) { return NameEquals(name, n); };
    UiColor c = 0;
    // vscrollbar, showshadow and textalign are accepted and ignored. Unknown names are tried first
    // as shared list-item settings in m_info, then passed to the container.
    if (is(L"dropboxsize"))
        m_dropBoxSize = ParseSize(value);
    else if (is(L"dropbox"))
        m_sDropBoxAttributes = value;
    else if (is(L"textpadding"))
        m_rcTextPadding = ParseRect(value);
    else if (is(L"textcolor")) {
        if (ParseColor(value, c))
            m_dwTextColor = c;
    } else if (is(L"font"))
        m_iFont = ParseInt(value, -1);
    else if (is(L"normalimage"))
        m_sNormalImage = value;
    else if (is(L"hotimage"))
        m_sHotImage = value;
    else if (is(L"pushedimage"))
        m_sPushedImage = value;
    else if (is(L"disabledimage"))
        m_sDisabledImage = value;
    else if (is(L"vscrollbar") || is(L"showshadow") || is(L"textalign"))
        return;
    else if (!SetItemAttribute(m_info, name, value))
        CContainerUI::SetAttribute(name, value);
}

int CComboUI::LayoutChildren(const UiRect& rc)
{
    // The rows live in the drop-down; here they take no space.
    (void)rc;
    return 0;
}

CControlUI* CComboUI::HitTest(UiPoint pt)
{
    // Skips the container's search of its children, so the combo itself receives the pointer even
    // though it holds the rows.
    return CControlUI::HitTest(pt);
}

void CComboUI::DoPaint(IRenderContext& ctx, const UiRect& rcPaint)
{
    if (!rcPaint.Intersects(m_rcItem))
        return;
    PaintBkColor(ctx);
    PaintBkImage(ctx);
    const std::wstring* image = &m_sNormalImage;
    // Image priority is disabled, then pushed or open, then hot, then normal, and each applies
    // only when it is set.
    if (!IsEnabled() && !m_sDisabledImage.empty())
        image = &m_sDisabledImage;
    else if ((m_bPushed || m_dropWnd) && !m_sPushedImage.empty())
        image = &m_sPushedImage;
    else if (m_bHot && !m_sHotImage.empty())
        image = &m_sHotImage;
    if (!image->empty())
        DrawImage(ctx, *image);
    if (m_pManager) {
        // The default right padding of 20 leaves room for the arrow drawn 10 scaled pixels from
        // the right edge.
        UiRect pad{ScaleInt(m_rcTextPadding.left), ScaleInt(m_rcTextPadding.top), ScaleInt(m_rcTextPadding.right), ScaleInt(m_rcTextPadding.bottom)};
        UiRect text = m_rcItem.Deflate(pad);
        ctx.DrawText(text, GetText(), IsEnabled() ? m_dwTextColor : m_info.disabledTextColor, m_pManager->GetFont(m_iFont),
            UI_DT_LEFT | UI_DT_VCENTER | UI_DT_SINGLELINE | UI_DT_END_ELLIPSIS);
        if (image->empty()) {
            // A plain arrow when the layout gives no picture.
            int cx = m_rcItem.right - ScaleInt(10);
            int cy = (m_rcItem.top + m_rcItem.bottom) / 2;
            // The arrow is a downward chevron: two lines meeting at the centre point, each
            // reaching s to the side.
            int s = ScaleInt(4);
            ctx.DrawLine({cx - s, cy - s / 2}, {cx, cy + s / 2}, 1, 0xFF404040);
            ctx.DrawLine({cx, cy + s / 2}, {cx + s, cy - s / 2}, 1, 0xFF404040);
        }
    }
    PaintBorder(ctx);
}
