/*
 * A list row whose look follows a status number. SetStatus picks an entry of kStatusViews and from
 * it sets the status text, the progress bar and percentage, the done mark and whether the tick box
 * can be used. Every call looks each child up by name in the row's own subtree, so a setter does
 * nothing when the layout lacks that child. DoEvent tracks the mouse for DoPaint's outline of a
 * hovered, unticked row, and turns a right-click into a "menu" notification.
 */
#include "settings/UpdateInfoListItemUI.h"

#include "platform/DebugTrace.h"
#include "ui/Label.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/RenderContext.h"

namespace {

// What one status shows; its text key is looked up in the language resources.
struct SStatusView {
    const wchar_t* textKey;
    bool progress;
    bool doneMark;
    bool tickEnabled;
    bool greyWhenDisabled;  // the name reads grey while its tick box is off
};

// By row status 0..10.
constexpr SStatusView kStatusViews[] = {
    {L"LessUpdateText", false, false, false, true},
    {L"NeedUpdateText", false, false, true, false},
    {L"NeedUpdateText", false, false, true, false},
    {L"DownloadWaitText", false, false, false, false},
    {L"DownloadIngText", true, false, false, false},
    {L"DownloadOkText", false, true, false, false},
    {L"UpdateIngText", true, false, false, false},
    {L"UpdateOkText", false, false, false, true},
    {L"UpdateFailText", false, false, true, false},
    {L"CheckBadReplyText", false, false, false, true},
    {L"NoUpdatesOfferedText", false, false, false, true},
};

// Only statuses with greyWhenDisabled set these colours, and all of them also disable the tick, so
// their names read grey. The colours stay for later statuses.
constexpr UiColor kTickTextNormal = 0xFFFFFFFF;
constexpr UiColor kTickTextDisabled = 0xFF666666;

}  // namespace

CUpdateInfoListItemUI::CUpdateInfoListItemUI()
{
    SetFixedHeight(kRowHeight);
}

void* CUpdateInfoListItemUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"UpdateInfoListItemUI"))
        return this;
    return CListContainerElementUI::GetInterface(name);
}

CControlUI* CUpdateInfoListItemUI::Child(const wchar_t* name) const
{
    // The row may not be in a window yet, so it searches its own children.
    const std::wstring wanted(name);
    // FindControl is not const, hence the cast; the first control with the wanted name wins.
    return const_cast<CUpdateInfoListItemUI*>(this)->FindControl(
        [&wanted](CControlUI* c) -> CControlUI* { return NameEquals(c->GetName(), wanted) ? c : nullptr; }, UIFIND_ALL);
}

COptionUI* CUpdateInfoListItemUI::Tick() const
{
    CControlUI* c = Child(L"check_name_select");
    // nullptr when the child is missing or is not an option control.
    return c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
}

void CUpdateInfoListItemUI::DoInit()
{
    CListContainerElementUI::DoInit();
    // A fresh row shows no download state, and shows the new version only once it has text.
    if (auto* progress = Child(L"update_status_ing"))
        progress->SetVisible(false);
    if (auto* value = Child(L"update_progress_value"))
        value->SetVisible(false);
    if (auto* done = Child(L"update_status_ok"))
        done->SetVisible(false);
    if (auto* rev = Child(L"updateRev"))
        rev->SetVisible(!rev->GetText().empty());
}

void CUpdateInfoListItemUI::SetStatus(int status)
{
    // m_status starts at -1, so the first call always applies; setting the current status again
    // changes nothing.
    if (status == m_status)
        return;
    // Only 0..10 index the table; 11 or -1 is traced and the row keeps its status.
    if (status < 0 || status >= static_cast<int>(std::size(kStatusViews))) {
        DebugTraceF("update row: no status %d", status);
        return;
    }
    m_status = status;
    const SStatusView& view = kStatusViews[status];
    if (auto* text = Child(L"update_status_text")) {
        text->SetResourceText(true);
        text->SetText(view.textKey);
    }
    if (auto* progress = Child(L"update_status_ing"))
        progress->SetVisible(view.progress);
    if (auto* value = Child(L"update_progress_value"))
        value->SetVisible(view.progress);
    if (auto* done = Child(L"update_status_ok"))
        done->SetVisible(view.doneMark);
    // Example: status 4 shows the downloading text with bar and percentage and disables the tick.
    // Status 8 shows the failure text and enables the tick.
    if (COptionUI* tick = Tick()) {
        if (view.greyWhenDisabled) {
            tick->SetTextColor(kTickTextNormal);
            tick->SetDisabledTextColor(kTickTextDisabled);
            tick->SetAttribute(L"selectedtextcolor", L"#FFFFFFFF");
        }
        tick->SetEnabled(view.tickEnabled);
    }
    Invalidate();
}

void CUpdateInfoListItemUI::SetName(const std::wstring& text)
{
    if (auto* tick = Child(L"check_name_select")) {
        tick->SetResourceText(false);
        tick->SetText(text);
    }
}

void CUpdateInfoListItemUI::SetNameKey(const std::wstring& key)
{
    if (auto* tick = Child(L"check_name_select")) {
        tick->SetResourceText(true);
        tick->SetText(key);
    }
}

void CUpdateInfoListItemUI::SetCheckFailed(const std::wstring& reasonKey)
{
    // When the row is already at status 9, SetStatus returns early, but the reason text below is
    // still replaced.
    SetStatus(kStatusCheckFailed);
    if (auto* text = Child(L"update_status_text")) {
        text->SetResourceText(true);
        text->SetText(reasonKey);
    }
}

void CUpdateInfoListItemUI::SetOldRev(const std::wstring& text)
{
    if (auto* rev = Child(L"OldRev"))
        rev->SetText(text);
}

void CUpdateInfoListItemUI::SetNewRev(const std::wstring& text)
{
    if (auto* rev = Child(L"updateRev")) {
        rev->SetText(text);
        // An empty new version hides its label, as DoInit does.
        rev->SetVisible(!text.empty());
    }
}

std::wstring CUpdateInfoListItemUI::GetNewRev() const
{
    CControlUI* rev = Child(L"updateRev");
    return rev ? rev->GetText() : std::wstring();
}

void CUpdateInfoListItemUI::SetProgress(int percent)
{
    // 42 shows as "42%" and sets the bar's value to 42.
    if (auto* value = Child(L"update_progress_value"))
        value->SetText(std::to_wstring(percent) + L"%");
    if (auto* bar = Child(L"update_status_ing"))
        bar->SetAttribute(L"value", std::to_wstring(percent));
}

bool CUpdateInfoListItemUI::IsTicked() const
{
    COptionUI* tick = Tick();
    return tick && tick->IsSelected();
}

void CUpdateInfoListItemUI::SetTicked(bool ticked)
{
    if (COptionUI* tick = Tick())
        tick->Selected(ticked, false);
}

void CUpdateInfoListItemUI::EnableTick(bool enable)
{
    if (COptionUI* tick = Tick())
        tick->SetEnabled(enable);
}

void CUpdateInfoListItemUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case EUiEvent::MouseEnter:
        m_rowHot = true;
        Invalidate();
        break;
    case EUiEvent::MouseLeave:
        m_rowHot = false;
        Invalidate();
        break;
    case EUiEvent::ContextMenu:
        if (m_pManager)
            m_pManager->SendNotify(this, L"menu", 0,
                static_cast<LPARAM>(event.ptMouse.x) | static_cast<LPARAM>(event.ptMouse.y) << 16);
        // Returns without the base handler, so the right-click goes only to the notification.
        return;
    default:
        break;
    }
    CListContainerElementUI::DoEvent(event);
}

void CUpdateInfoListItemUI::DoPaint(IRenderContext& ctx, const UiRect& rcPaint)
{
    CListContainerElementUI::DoPaint(ctx, rcPaint);
    // Only a hovered, unticked row gets the outline, and only when the list info has a hot image.
    // It is drawn 1 pixel wide in the list's disabled background colour.
    if (IsTicked() || !m_rowHot || !m_owner)
        return;
    const TListInfoUI* info = m_owner->GetListInfo();
    if (info && !info->hotImage.empty())
        ctx.DrawRect(m_rcItem, 1, info->disabledBkColor);
}
