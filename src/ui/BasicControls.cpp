// Label, text, button, option and check box.
#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/Label.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/Text.h"

// Answers "Label" with this and otherwise defers to the base; each subclass below puts its own
// name in front, so a check box answers CheckBox, Option, Button and Label as well as the base
// names.
void* CLabelUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"Label"))
        return this;
    return CControlUI::GetInterface(name);
}

UiRect CLabelUI::GetTextPadding() const
{
    // Each side goes through ScaleInt on every call; the stored padding itself is never changed.
    return {ScaleInt(m_rcTextPadding.left), ScaleInt(m_rcTextPadding.top), ScaleInt(m_rcTextPadding.right), ScaleInt(m_rcTextPadding.bottom)};
}

UiSize CLabelUI::EstimateSize(UiSize available)
{
    UiSize sz = CControlUI::EstimateSize(available);
    if (m_bAutoCalcWidth && m_pManager) {
        // Without a renderer at layout time the width is estimated from the font size.
        TFontInfo f = m_pManager->GetFont(m_iFont);
        UiRect pad = GetTextPadding();
        // Each character counts as 0.6 of the font size: 10 characters at size 14 give 10*14*6/10
        // = 84, plus left and right padding. Multiplying before dividing keeps the fraction from
        // being lost.
        sz.cx = static_cast<int>(GetText().size()) * f.size * 6 / 10 + pad.left + pad.right;
    }
    return sz;
}

void CLabelUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    const auto is = [&](const wchar_t* n) { return NameEquals(name, n); };
    UiColor c = 0;
    if (is(L"textcolor")) {
        if (ParseColor(value, c))
            SetTextColor(c);
    } else if (is(L"disabledtextcolor")) {
        if (ParseColor(value, c))
            SetDisabledTextColor(c);
    } else if (is(L"font"))
        SetFont(ParseInt(value, -1));
    else if (is(L"align")) {
        // Horizontal bits are cleared first, so "right" after an earlier "center" does not leave
        // both set; center wins when the value names both.
        m_uTextStyle &= ~(UI_DT_CENTER | UI_DT_RIGHT);
        if (value.find(L"center") != std::wstring::npos)
            m_uTextStyle |= UI_DT_CENTER;
        else if (value.find(L"right") != std::wstring::npos)
            m_uTextStyle |= UI_DT_RIGHT;
        // Vertical words are checked apart from the horizontal ones: "top" clears both vertical
        // bits, "bottom" sets bottom and drops vcenter, and a value naming neither leaves the
        // vertical style as it was.
        if (value.find(L"top") != std::wstring::npos)
            m_uTextStyle &= ~(UI_DT_VCENTER | UI_DT_BOTTOM);
        if (value.find(L"bottom") != std::wstring::npos)
            m_uTextStyle = (m_uTextStyle & ~UI_DT_VCENTER) | UI_DT_BOTTOM;
    } else if (is(L"valign")) {
        // Unlike align, valign compares the whole value; any other word, such as "top", leaves
        // neither vertical bit set.
        m_uTextStyle &= ~(UI_DT_VCENTER | UI_DT_BOTTOM);
        if (NameEquals(value, L"center") || NameEquals(value, L"vcenter"))
            m_uTextStyle |= UI_DT_VCENTER;
        else if (NameEquals(value, L"bottom"))
            m_uTextStyle |= UI_DT_BOTTOM;
    } else if (is(L"endellipsis")) {
        if (ParseBool(value))
            m_uTextStyle |= UI_DT_END_ELLIPSIS;
        else
            m_uTextStyle &= ~UI_DT_END_ELLIPSIS;
    } else if (is(L"multiline") || is(L"wordbreak")) {
        // Word-break and single-line are kept exclusive: turning one on clears the other.
        if (ParseBool(value))
            m_uTextStyle = (m_uTextStyle & ~UI_DT_SINGLELINE) | UI_DT_WORDBREAK;
        else
            m_uTextStyle = (m_uTextStyle & ~UI_DT_WORDBREAK) | UI_DT_SINGLELINE;
    } else if (is(L"textpadding"))
        SetTextPadding(ParseRect(value));
    else if (is(L"autocalcwidth"))
        m_bAutoCalcWidth = ParseBool(value);
    else if (is(L"showhtml"))
        return;  // markup is shown as plain text
    else
        CControlUI::SetAttribute(name, value);
}

void CLabelUI::PaintTextWith(IRenderContext& ctx, const std::wstring& text, UiColor color)
{
    // The font comes from the manager, so nothing is drawn without one; padding that swallows the
    // whole rectangle also draws nothing.
    if (text.empty() || !m_pManager)
        return;
    UiRect rc = m_rcItem.Deflate(GetTextPadding());
    if (rc.IsEmpty())
        return;
    ctx.DrawText(rc, text, color, m_pManager->GetFont(m_iFont), m_uTextStyle);
}

void CLabelUI::PaintText(IRenderContext& ctx)
{
    // A disabled label always uses the disabled colour, even when that colour is 0.
    PaintTextWith(ctx, GetPaintText(), IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor);
}

void* CTextUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"Text"))
        return this;
    return CLabelUI::GetInterface(name);
}

void* CButtonUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"Button"))
        return this;
    return CLabelUI::GetInterface(name);
}

bool CButtonUI::Activate()
{
    // No "click" is sent when the base Activate refuses.
    if (!CControlUI::Activate())
        return false;
    Notify(L"click");
    return true;
}

void CButtonUI::DoEvent(TEventUI& event)
{
    switch (event.Type) {
    case EUiEvent::ButtonDown:
    case EUiEvent::DblClick:
        // A press starts only inside the rectangle of an enabled button, but a double-click sends
        // "dbclick" even when disabled or outside; neither event reaches the label's handler.
        if (IsEnabled() && m_rcItem.Contains(event.ptMouse)) {
            m_bPushed = true;
            Invalidate();
        }
        if (event.Type == EUiEvent::DblClick)
            Notify(L"dbclick");
        return;
    case EUiEvent::MouseMove:
        // While this button holds the capture, dragging out drops the pushed look and dragging
        // back restores it, repainting only when the state flips.
        if (m_pManager && m_pManager->GetCapture() == this) {
            bool inside = m_rcItem.Contains(event.ptMouse);
            if (inside != m_bPushed) {
                m_bPushed = inside;
                Invalidate();
            }
        }
        return;
    case EUiEvent::ButtonUp: {
        // A click needs both the press and the release inside. Pushed is cleared before Activate,
        // so the button is repainted released whatever Activate does.
        bool click = m_bPushed && m_rcItem.Contains(event.ptMouse);
        m_bPushed = false;
        Invalidate();
        if (click)
            Activate();
        return;
    }
    case EUiEvent::MouseEnter:
        if (IsEnabled()) {
            m_bHot = true;
            Invalidate();
            Notify(L"msenter");
        }
        return;
    case EUiEvent::MouseLeave:
        // Leave acts only when hot, so a leave after an enter that arrived while disabled sends no
        // "msleave".
        if (m_bHot) {
            m_bHot = false;
            Invalidate();
            Notify(L"msleave");
        }
        return;
    case EUiEvent::KeyDown:
        // Space and Return activate and are consumed; other keys fall through to the label.
        if (event.chKey == L' ' || event.chKey == kVkReturn) {
            Activate();
            return;
        }
        break;
    default:
        break;
    }
    CLabelUI::DoEvent(event);
}

void CButtonUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    const auto is = [&](const wchar_t* n) { return NameEquals(name, n); };
    UiColor c = 0;
    if (is(L"normalimage"))
        m_sNormalImage = value;
    else if (is(L"hotimage"))
        m_sHotImage = value;
    else if (is(L"pushedimage"))
        m_sPushedImage = value;
    else if (is(L"focusedimage"))
        m_sFocusedImage = value;
    else if (is(L"disabledimage"))
        m_sDisabledImage = value;
    else if (is(L"hotforeimage"))
        m_sHotForeImage = value;
    else if (is(L"hotbkcolor")) {
        if (ParseColor(value, c))
            m_dwHotBkColor = c;
    } else if (is(L"pushedbkcolor")) {
        if (ParseColor(value, c))
            m_dwPushedBkColor = c;
    } else if (is(L"disabledbkcolor")) {
        if (ParseColor(value, c))
            m_dwDisabledBkColor = c;
    } else if (is(L"hottextcolor")) {
        if (ParseColor(value, c))
            m_dwHotTextColor = c;
    } else if (is(L"pushedtextcolor")) {
        if (ParseColor(value, c))
            m_dwPushedTextColor = c;
    } else if (is(L"focusedtextcolor")) {
        if (ParseColor(value, c))
            m_dwFocusedTextColor = c;
    } else
        CLabelUI::SetAttribute(name, value);
    // Every attribute, including those the label handles, repaints the button.
    Invalidate();
}

void CButtonUI::PaintBkColor(IRenderContext& ctx)
{
    // The colour is swapped in for one base paint and then restored, so the stored colour stays
    // the normal one. Priority is disabled, pushed, hot; a 0 colour counts as unset and falls to
    // the next case.
    UiColor saved = m_dwBkColor;
    if (!IsEnabled() && m_dwDisabledBkColor)
        m_dwBkColor = m_dwDisabledBkColor;
    else if (m_bPushed && m_dwPushedBkColor)
        m_dwBkColor = m_dwPushedBkColor;
    else if (m_bHot && m_dwHotBkColor)
        m_dwBkColor = m_dwHotBkColor;
    CLabelUI::PaintBkColor(ctx);
    m_dwBkColor = saved;
}

void CButtonUI::PaintStatusImage(IRenderContext& ctx)
{
    // Same priority as the background, with focus last. The hot foreground image is drawn over
    // whichever image was chosen whenever the button is hot or pushed.
    const std::wstring* image = &m_sNormalImage;
    if (!IsEnabled() && !m_sDisabledImage.empty())
        image = &m_sDisabledImage;
    else if (m_bPushed && !m_sPushedImage.empty())
        image = &m_sPushedImage;
    else if (m_bHot && !m_sHotImage.empty())
        image = &m_sHotImage;
    else if (m_bFocused && !m_sFocusedImage.empty())
        image = &m_sFocusedImage;
    if (!image->empty())
        DrawImage(ctx, *image);
    if ((m_bHot || m_bPushed) && !m_sHotForeImage.empty())
        DrawImage(ctx, m_sHotForeImage);
}

void CButtonUI::PaintText(IRenderContext& ctx)
{
    // Unlike the background, a disabled button uses the disabled text colour even when it is 0.
    UiColor color = m_dwTextColor;
    if (!IsEnabled())
        color = m_dwDisabledTextColor;
    else if (m_bPushed && m_dwPushedTextColor)
        color = m_dwPushedTextColor;
    else if (m_bHot && m_dwHotTextColor)
        color = m_dwHotTextColor;
    else if (m_bFocused && m_dwFocusedTextColor)
        color = m_dwFocusedTextColor;
    PaintTextWith(ctx, GetPaintText(), color);
}

void* COptionUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"Option"))
        return this;
    return CButtonUI::GetInterface(name);
}

void COptionUI::SetGroup(const std::wstring& group)
{
    m_sGroupName = group;
}

// The nearest ancestor marked groupscope="true"; nullptr = the whole window.
static CControlUI* GroupScope(CControlUI* option)
{
    for (CControlUI* c = option->GetParent(); c; c = c->GetParent())
        if (c->IsGroupScope())
            return c;
    return nullptr;
}

void COptionUI::Selected(bool selected, bool triggerEvent)
{
    // An unchanged state returns at once: no repaint and no "selectchanged".
    if (m_bSelected == selected)
        return;
    m_bSelected = selected;
    // Only selecting clears rivals, and only for a named group in a window with a root;
    // deselecting never touches the group.
    if (selected && !m_sGroupName.empty() && m_pManager && m_pManager->GetRoot()) {
        auto group = m_sGroupName;
        CControlUI* scope = GroupScope(this);
        // Rivals are gathered first and deselected after the walk, so selection does not change
        // during FindControl. A rival must share both the group name and the scope, so equal names
        // under different groupscope ancestors stay independent.
        std::vector<COptionUI*> others;
        (scope ? scope : m_pManager->GetRoot())->FindControl([&](CControlUI* c) -> CControlUI* {
            auto* o = static_cast<COptionUI*>(c->GetInterface(L"Option"));
            if (o && o != this && o->IsSelected() && NameEquals(o->GetGroup(), group) && GroupScope(o) == scope)
                others.push_back(o);
            return nullptr;
        }, UIFIND_ALL);
        for (auto* o : others)
            o->Selected(false, triggerEvent);
    }
    Invalidate();
    // Rivals have already been deselected and notified before this option's own notification.
    if (triggerEvent && m_pManager)
        m_pManager->SendNotify(this, L"selectchanged", selected ? 1 : 0);
}

bool COptionUI::Activate()
{
    // The token is taken before the base Activate because its "click" notification runs first;
    // once the token has expired, no member is touched.
    auto alive = AliveToken();
    if (!CButtonUI::Activate() || alive.expired())
        return false;
    // A grouped option only selects itself, like a radio button; a lone option toggles.
    if (!m_sGroupName.empty())
        Selected(true);
    else
        Selected(!m_bSelected);
    return true;
}

void COptionUI::DoInit()
{
    // A layout's selected="true" takes effect once the whole group exists.
    if (m_bInitSelected) {
        // The flag is cleared so it acts once. m_bSelected is reset because Selected returns early
        // when the state already matches, and triggerEvent false keeps layout loading from
        // notifying.
        m_bInitSelected = false;
        m_bSelected = false;
        Selected(true, false);
    }
}

void COptionUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    const auto is = [&](const wchar_t* n) { return NameEquals(name, n); };
    UiColor c = 0;
    if (is(L"group"))
        SetGroup(value);
    else if (is(L"selected")) {
        m_bSelected = ParseBool(value);
        // Set before a manager exists, the selection is only recorded and replayed in DoInit; with
        // a manager it is stored directly, without clearing rivals or notifying.
        m_bInitSelected = m_bSelected && !m_pManager;
    } else if (is(L"selectedimage"))
        m_sSelectedImage = value;
    else if (is(L"selectedhotimage"))
        m_sSelectedHotImage = value;
    else if (is(L"selectedforeimage"))
        m_sSelectedForeImage = value;
    else if (is(L"selectedbkcolor")) {
        if (ParseColor(value, c))
            m_dwSelectedBkColor = c;
    } else if (is(L"selectedtextcolor")) {
        if (ParseColor(value, c))
            m_dwSelectedTextColor = c;
    } else if (is(L"selectedbordercolor")) {
        if (ParseColor(value, c))
            m_dwSelectedBorderColor = c;
    } else
        CButtonUI::SetAttribute(name, value);
}

void COptionUI::PaintBorder(IRenderContext& ctx)
{
    // Swatches without text show their selection by the frame alone.
    if (m_bSelected && m_dwSelectedBorderColor) {
        // The border colour is swapped in for one base paint and then restored.
        UiColor saved = m_dwBorderColor;
        m_dwBorderColor = m_dwSelectedBorderColor;
        CButtonUI::PaintBorder(ctx);
        m_dwBorderColor = saved;
        return;
    }
    CButtonUI::PaintBorder(ctx);
}

void COptionUI::PaintBkColor(IRenderContext& ctx)
{
    if (m_bSelected && m_dwSelectedBkColor) {
        UiColor saved = m_dwBkColor;
        // A selected option that cannot be changed does not look like a live choice.
        m_dwBkColor = IsEnabled()             ? m_dwSelectedBkColor
                      : m_dwDisabledBkColor ? m_dwDisabledBkColor
                                            : MutedColour(m_dwSelectedBkColor);
        // The plain control background is painted, skipping the button's hot and pushed colours,
        // so a selected option keeps its colour under the mouse.
        CControlUI::PaintBkColor(ctx);
        m_dwBkColor = saved;
        return;
    }
    CButtonUI::PaintBkColor(ctx);
}

void COptionUI::PaintStatusImage(IRenderContext& ctx)
{
    if (m_bSelected) {
        // A selected hot image replaces everything, but only while enabled; otherwise the selected
        // image plus its foreground. Only with no selected image does the button's own image show,
        // with the selected foreground drawn over it.
        if (m_bHot && !m_sSelectedHotImage.empty() && IsEnabled()) {
            DrawImage(ctx, m_sSelectedHotImage);
            return;
        }
        if (!m_sSelectedImage.empty()) {
            DrawImage(ctx, m_sSelectedImage);
            if (!m_sSelectedForeImage.empty())
                DrawImage(ctx, m_sSelectedForeImage);
            return;
        }
    }
    CButtonUI::PaintStatusImage(ctx);
    if (m_bSelected && !m_sSelectedForeImage.empty())
        DrawImage(ctx, m_sSelectedForeImage);
}

void COptionUI::PaintText(IRenderContext& ctx)
{
    // The selected text colour is ignored while disabled, so a disabled selected option falls back
    // to the button's disabled colour.
    if (m_bSelected && m_dwSelectedTextColor && IsEnabled()) {
        PaintTextWith(ctx, GetPaintText(), m_dwSelectedTextColor);
        return;
    }
    CButtonUI::PaintText(ctx);
}

void* CCheckBoxUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"CheckBox"))
        return this;
    return COptionUI::GetInterface(name);
}

bool CCheckBoxUI::Activate()
{
    auto token = AliveToken();
    // Calls CButtonUI::Activate directly, skipping COptionUI's, so the state changes only here,
    // after "checkclick" has been sent with the new state (1 for checking).
    if (!CButtonUI::Activate() || token.expired())
        return false;
    auto alive = AliveToken();
    if (alive.expired())
        return false;
    bool check = !m_bSelected;
    if (m_pManager)
        m_pManager->SendNotify(this, L"checkclick", check ? 1 : 0);
    // Checked again because the "checkclick" handler runs in between; if the box is gone, Selected
    // is skipped but true is still returned.
    if (!alive.expired())
        Selected(check);
    return true;
}
