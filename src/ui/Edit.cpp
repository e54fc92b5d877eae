#include "ui/Edit.h"

#include "ui/PaintManager.h"
#include "ui/RichEdit.h"
#include "ui/UiPlatform.h"

#include <algorithm>
#include <cwctype>

CEditUI::CEditUI()
{
    m_rcTextPadding = {4, 3, 4, 3};
    m_dwBkColor = 0xFFFFFFFF;
}

void* CEditUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"Edit"))
        return this;
    return CLabelUI::GetInterface(name);
}

void CEditUI::SetText(const std::wstring& text)
{
    std::wstring t = text;
    if (static_cast<int>(t.size()) > m_maxChar)
        t.resize(static_cast<size_t>(m_maxChar));
    m_caret = m_selStart = static_cast<int>(t.size());
    CLabelUI::SetText(t);
}

void CEditUI::SetMinMaxValue(int minValue, int maxValue)
{
    m_bHasMin = m_bHasMax = true;
    m_minValue = std::min(minValue, maxValue);
    m_maxValue = std::max(minValue, maxValue);
}

void CEditUI::SetSel(int start, int end)
{
    int len = static_cast<int>(m_sText.size());
    if (end < 0 || end > len)
        end = len;
    m_selStart = std::clamp(start, 0, len);
    m_caret = end;
    Invalidate();
}

std::wstring CEditUI::GetPaintText() const
{
    std::wstring t = GetText();
    if (m_bPassword)
        return std::wstring(t.size(), L'*');
    return t;
}

bool CEditUI::AcceptChar(wchar_t ch) const
{
    if (m_bNumberOnly)
        return ch >= L'0' && ch <= L'9';
    if (ch == L'\n')
        return m_bMultiLine;
    return ch >= 0x20 && ch != 0x7F;
}

void CEditUI::DeleteSelection()
{
    int a = std::min(m_selStart, m_caret);
    int b = std::max(m_selStart, m_caret);
    if (a != b)
        m_sText.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
    m_caret = m_selStart = a;
}

void CEditUI::ReplaceSel(const std::wstring& text, bool triggerEvent)
{
    if (m_bReadOnly)
        return;
    std::wstring before = m_sText;
    DeleteSelection();
    for (wchar_t ch : text) {
        if (!AcceptChar(ch) || static_cast<int>(m_sText.size()) >= m_maxChar)
            continue;
        m_sText.insert(m_sText.begin() + m_caret, ch);
        ++m_caret;
    }
    m_selStart = m_caret;
    Invalidate();
    if (before != m_sText && triggerEvent)
        Notify(L"textchanged");
}

void CEditUI::ApplyValueRange()
{
    if (!m_bNumberOnly || !HasValueRange() || m_sText.empty())
        return;
    long long v = 0;
    for (wchar_t c : m_sText) {
        if (c < L'0' || c > L'9')
            return;
        v = std::min<long long>(v * 10 + (c - L'0'), 0x7FFFFFFF);
    }
    long long clamped = v;
    if (m_bHasMin && clamped < m_minValue)
        clamped = m_minValue;
    if (m_bHasMax && clamped > m_maxValue)
        clamped = m_maxValue;
    std::wstring t = std::to_wstring(clamped);
    if (t != m_sText) {
        SetText(t);
        Notify(L"textchanged");
    }
}

void CEditUI::ClipboardCommand(wchar_t command)
{
    IUiPlatform* platform = GetUiPlatform();
    if (!platform)
        return;
    int a = std::min(m_selStart, m_caret);
    int b = std::max(m_selStart, m_caret);
    if ((command == L'C' || command == L'X') && a != b && !m_bPassword)
        platform->SetClipboardText(m_sText.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)));
    if (command == L'X' && a != b && !m_bReadOnly && !m_bPassword) {
        DeleteSelection();
        Invalidate();
        Notify(L"textchanged");
    }
    if (command == L'V')
        ReplaceSel(platform->GetClipboardText());
}

bool CEditUI::HandleReturn()
{
    if (m_bMultiLine && m_bWantReturn) {
        ReplaceSel(L"\n");
        return true;
    }
    auto alive = AliveToken();
    ApplyValueRange();
    if (!alive.expired())
        Notify(L"return");
    return true;
}

void CEditUI::DoEvent(TEventUI& event)
{
    int len = static_cast<int>(m_sText.size());
    bool shift = (event.wKeyState & kKeyStateShift) != 0;
    switch (event.Type) {
    case EUiEvent::SetFocus:
        CLabelUI::DoEvent(event);
        m_caret = m_selStart = len;
        Notify(L"setfocus");
        return;
    case EUiEvent::KillFocus:
        CLabelUI::DoEvent(event);
        m_selStart = m_caret;
        {
            auto alive = AliveToken();
            ApplyValueRange();
            if (!alive.expired())
                Notify(L"killfocus");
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
    case EUiEvent::ButtonDown:
    case EUiEvent::MouseMove:
    case EUiEvent::ButtonUp:
        return;
    case EUiEvent::DblClick:
        SetSelAll();
        return;
    case EUiEvent::Char:
        if ((event.wKeyState & kKeyStateCtrl) == 0 && event.chKey >= 0x20)
            ReplaceSel(std::wstring(1, event.chKey));
        return;
    case EUiEvent::KeyDown:
        switch (event.chKey) {
        case kVkReturn:
            HandleReturn();
            return;
        case kVkBack:
            if (m_bReadOnly)
                return;
            if (m_selStart == m_caret && m_caret > 0)
                m_selStart = m_caret - 1;
            if (m_selStart != m_caret) {
                DeleteSelection();
                Invalidate();
                Notify(L"textchanged");
            }
            return;
        case kVkDelete:
            if (m_bReadOnly)
                return;
            if (m_selStart == m_caret && m_caret < len)
                m_selStart = m_caret + 1;
            if (m_selStart != m_caret) {
                DeleteSelection();
                Invalidate();
                Notify(L"textchanged");
            }
            return;
        case kVkLeft:
            m_caret = std::max(0, m_caret - 1);
            break;
        case kVkRight:
            m_caret = std::min(len, m_caret + 1);
            break;
        case kVkHome:
            m_caret = 0;
            break;
        case kVkEnd:
            m_caret = len;
            break;
        case L'A':
            if (event.wKeyState & kKeyStateCtrl)
                SetSelAll();
            return;
        case L'C':
        case L'X':
        case L'V':
            if (event.wKeyState & kKeyStateCtrl)
                ClipboardCommand(static_cast<wchar_t>(event.chKey));
            return;
        default:
            return;
        }
        if (!shift)
            m_selStart = m_caret;
        Invalidate();
        return;
    default:
        CLabelUI::DoEvent(event);
    }
}

void CEditUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    const auto is = [&](const wchar_t* n) { return NameEquals(name, n); };
    UiColor c = 0;
    if (is(L"maxchar"))
        SetMaxChar(ParseInt(value, 255));
    else if (is(L"readonly"))
        SetReadOnly(ParseBool(value));
    else if (is(L"numberonly"))
        SetNumberOnly(ParseBool(value));
    else if (is(L"password"))
        SetPassword(ParseBool(value));
    else if (is(L"minvalue")) {
        m_bHasMin = true;
        m_minValue = ParseInt(value);
    } else if (is(L"maxvalue")) {
        m_bHasMax = true;
        m_maxValue = ParseInt(value);
    } else if (is(L"normalimage"))
        m_sNormalImage = value;
    else if (is(L"hotimage"))
        m_sHotImage = value;
    else if (is(L"focusedimage"))
        m_sFocusedImage = value;
    else if (is(L"disabledimage"))
        m_sDisabledImage = value;
    else if (is(L"tipvalue"))
        m_sTipValue = value;
    else if (is(L"tipvaluecolor")) {
        if (ParseColor(value, c))
            m_dwTipColor = c;
    } else if (is(L"nativebkcolor")) {
        if (ParseColor(value, c))
            m_dwNativeBkColor = c;
    } else if (is(L"caretcolor")) {
        if (ParseColor(value, c))
            m_dwCaretColor = c;
    } else
        CLabelUI::SetAttribute(name, value);
}

void CEditUI::PaintStatusImage(IRenderContext& ctx)
{
    const std::wstring* image = &m_sNormalImage;
    if (!IsEnabled() && !m_sDisabledImage.empty())
        image = &m_sDisabledImage;
    else if (m_bFocused && !m_sFocusedImage.empty())
        image = &m_sFocusedImage;
    else if (m_bHot && !m_sHotImage.empty())
        image = &m_sHotImage;
    if (!image->empty())
        DrawImage(ctx, *image);
    if (m_bFocused && m_dwNativeBkColor)
        ctx.FillRect(m_rcItem.Deflate({1, 1, 1, 1}), m_dwNativeBkColor);
}

void CEditUI::PaintText(IRenderContext& ctx)
{
    if (!m_pManager)
        return;
    std::wstring text = GetPaintText();
    if (text.empty() && !m_bFocused && !m_sTipValue.empty()) {
        PaintTextWith(ctx, CResourceManager::Instance().GetText(m_sTipValue), m_dwTipColor);
        return;
    }
    UiRect rc = m_rcItem.Deflate(GetTextPadding());
    TFontInfo font = m_pManager->GetFont(m_iFont);
    if (m_bFocused && m_selStart != m_caret && !m_bMultiLine) {
        int a = std::min(m_selStart, m_caret);
        int b = std::max(m_selStart, m_caret);
        int x0 = ctx.MeasureText(text.substr(0, static_cast<size_t>(a)), font).cx;
        int x1 = ctx.MeasureText(text.substr(0, static_cast<size_t>(b)), font).cx;
        int h = font.size + 4;
        int top = rc.top + (rc.Height() - h) / 2;
        ctx.FillRect({rc.left + x0, top, rc.left + x1, top + h}, 0xFF99C9EF);
    }
    uint32_t style = m_uTextStyle & ~UI_DT_END_ELLIPSIS;
    ctx.DrawText(rc, text, IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor, font, style);
    if (m_bFocused && !m_bReadOnly && !m_bMultiLine) {
        int x = rc.left + ctx.MeasureText(text.substr(0, static_cast<size_t>(m_caret)), font).cx;
        int h = font.size + 2;
        int top = rc.top + (rc.Height() - h) / 2;
        ctx.DrawLine({x, top}, {x, top + h}, 1, m_dwCaretColor);
    }
}

CRichEditUI::CRichEditUI()
{
    m_bMultiLine = true;
    m_uTextStyle = UI_DT_LEFT | UI_DT_TOP | UI_DT_WORDBREAK;
}

void* CRichEditUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"RichEdit"))
        return this;
    return CEditUI::GetInterface(name);
}

void CRichEditUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    if (NameEquals(name, L"wantreturn"))
        m_bWantReturn = ParseBool(value);
    else if (NameEquals(name, L"multiline"))
        m_bMultiLine = ParseBool(value);
    else if (NameEquals(name, L"vscrollbar") || NameEquals(name, L"autovscroll") || NameEquals(name, L"rich"))
        return;
    else
        CEditUI::SetAttribute(name, value);
}
