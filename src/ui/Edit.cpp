/*
 * Implements a text box built on the label control. It keeps the text, a caret index, a selection
 * anchor (m_selStart), a horizontal pixel scroll and an uncommitted input-method composition.
 * TextOrigin, CaretX and CaretIndexAt convert between character indexes and pixels using the paint
 * manager's text measurement, and EnsureCaretVisible moves the scroll so the caret stays in the
 * box. Key, mouse and IME events edit the text through ReplaceSel and DeleteSelection and report
 * edits as notifications such as "textchanged". CRichEditUI reuses all of this with multi-line and
 * word-break settings.
 */
#include "ui/Edit.h"

#include "ui/PaintManager.h"
#include "ui/RichEdit.h"
#include "ui/UiPlatform.h"

#include <algorithm>
#include <cwctype>
#include <utility>

CEditUI::CEditUI()
{
    m_rcTextPadding = {4, 3, 4, 3};
    m_dwBkColor = 0xFFFFFFFF;
    m_cursor.shape = L"ibeam";
}

void* CEditUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"Edit"))
        return this;
    return CLabelUI::GetInterface(name);
}

// The text is cut to m_maxChar, and the caret and anchor both land at its end, so nothing stays
// selected. For example, with a limit of 5, "abcdefg" becomes "abcde" with the caret at 5.
void CEditUI::SetText(const std::wstring& text)
{
    std::wstring t = text;
    if (static_cast<int>(t.size()) > m_maxChar)
        t.resize(static_cast<size_t>(m_maxChar));
    m_caret = m_selStart = static_cast<int>(t.size());
    // A text set from code shows from its start; the focus scrolls to the caret.
    m_scrollX = 0;
    CLabelUI::SetText(t);
    if (m_bFocused)
        EnsureCaretVisible();
}

// Orders the two bounds, so SetMinMaxValue(10, 2) stores min 2 and max 10. The minvalue and
// maxvalue attributes set each bound on its own, without this ordering.
void CEditUI::SetMinMaxValue(int minValue, int maxValue)
{
    m_bHasMin = m_bHasMax = true;
    m_minValue = std::min(minValue, maxValue);
    m_maxValue = std::max(minValue, maxValue);
}

// An end outside 0..len means "to the end", and start is clamped into range. For example, with 4
// characters, SetSel(2, -1) selects indexes 2 to 4, with the caret at 4.
void CEditUI::SetSel(int start, int end)
{
    int len = static_cast<int>(m_sText.size());
    if (end < 0 || end > len)
        end = len;
    m_selStart = std::clamp(start, 0, len);
    m_caret = end;
    EnsureCaretVisible();
}

std::wstring CEditUI::GetSelText() const
{
    return m_sText.substr(static_cast<size_t>(GetSelStart()), static_cast<size_t>(GetSelEnd() - GetSelStart()));
}

// In password mode every character is measured and drawn as '*'. Caret positions and hit tests use
// the masked text, so they stay consistent with what is shown.
std::wstring CEditUI::GetPaintText() const
{
    std::wstring t = GetText();
    if (m_bPassword)
        return std::wstring(t.size(), L'*');
    return t;
}

// The composition is shown at the caret, and the insert point is clamped to the text length.
std::wstring CEditUI::ShownText() const
{
    std::wstring t = GetPaintText();
    if (!m_sComposition.empty())
        t.insert(std::min(t.size(), static_cast<size_t>(m_caret)), m_sComposition);
    return t;
}

UiRect CEditUI::TextRect() const
{
    return m_rcItem.Deflate(GetTextPadding());
}

int CEditUI::TextWidth(const std::wstring& text) const
{
    if (!m_pManager || text.empty())
        return 0;
    return m_pManager->MeasureText(text, m_pManager->GetFont(m_iFont)).cx;
}

// Returns the pixel x of the text's first character. For example, a 100-pixel box holding 60
// pixels of centred text gives offset 20. Once the text overflows or is scrolled, it starts at the
// left edge and moves left by m_scrollX.
int CEditUI::TextOrigin() const
{
    UiRect rc = TextRect();
    int total = TextWidth(ShownText());
    int offset = 0;
    // Alignment counts only while the whole text fits.
    if (total < rc.Width() && m_scrollX == 0) {
        if (m_uTextStyle & UI_DT_CENTER)
            offset = (rc.Width() - total) / 2;
        else if (m_uTextStyle & UI_DT_RIGHT)
            offset = rc.Width() - total;
    }
    return rc.left + offset - m_scrollX;
}

// Index counts characters of the painted text. An index at or after the caret is moved past the
// composition. For example, with "ab", the caret at 1 and composition "xyz", index 2 measures
// "axyzb".
int CEditUI::CaretX(int index) const
{
    std::wstring shown = ShownText();
    int upto = std::clamp(index, 0, static_cast<int>(GetPaintText().size()));
    // The composition sits at the caret: positions after it move right.
    if (!m_sComposition.empty() && upto >= m_caret)
        upto += static_cast<int>(m_sComposition.size());
    return TextOrigin() + TextWidth(shown.substr(0, static_cast<size_t>(upto)));
}

// Hit-tests against the painted text without the composition. Positions left of the origin give 0,
// and positions past the end give the text length.
int CEditUI::CaretIndexAt(int x) const
{
    std::wstring text = GetPaintText();
    int origin = TextOrigin();
    int local = x - origin;
    if (local <= 0 || text.empty())
        return 0;
    // Prefix widths grow with the index: find the first boundary at or past x,
    // then take the nearer of it and the one before.
    int lo = 0, hi = static_cast<int>(text.size());
    if (local >= TextWidth(text))
        return hi;
    // When the loop ends, lo is the smallest index whose prefix is at least local pixels wide.
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (TextWidth(text.substr(0, static_cast<size_t>(mid))) < local)
            lo = mid + 1;
        else
            hi = mid;
    }
    int after = TextWidth(text.substr(0, static_cast<size_t>(lo)));
    int before = lo > 0 ? TextWidth(text.substr(0, static_cast<size_t>(lo - 1))) : 0;
    // Picks the closer boundary. For example, with before 10, after 18 and local 13, the
    // difference 3 is less than 5, so lo - 1 is returned.
    return (local - before < after - local) ? lo - 1 : lo;
}

void CEditUI::EnsureCaretVisible()
{
    // Multi-line text is not scrolled horizontally here. Without a paint manager nothing can be
    // measured.
    if (m_bMultiLine || !m_pManager) {
        m_scrollX = 0;
        Invalidate();
        return;
    }
    UiRect rc = TextRect();
    // The std::max call keeps width at least 1 for an empty or negative box.
    int width = std::max(1, rc.Width());
    std::wstring shown = ShownText();
    int total = TextWidth(shown);
    size_t upto = std::min(shown.size(), static_cast<size_t>(m_caret) + m_sComposition.size());
    int caret = TextWidth(shown.substr(0, upto));
    if (total < width) {
        m_scrollX = 0;
    } else {
        // For example, in a 100-pixel box with 300 pixels of text, scroll 0 and the caret at 150,
        // the scroll becomes 51 so the caret lands on the box's last pixel. The clamp then caps
        // the scroll at 201.
        if (caret - m_scrollX > width - 1)
            m_scrollX = caret - width + 1;
        if (caret < m_scrollX)
            m_scrollX = caret;
        // No empty room after the text while it is longer than the box.
        m_scrollX = std::clamp(m_scrollX, 0, std::max(0, total - width + 1));
    }
    Invalidate();
}

// Groups characters for word selection: 0 for whitespace, 2 for letters, digits, underscore and
// code units at or above 0x2E80, and 1 for everything else.
static int CharClass(wchar_t ch)
{
    if (std::iswspace(ch))
        return 0;
    if (std::iswalnum(ch) || ch == L'_' || ch >= 0x2E80)
        return 2;
    return 1;
}

// Widens from the character at index in both directions while the class stays the same; an index
// at the end uses the last character. For example, in "foo bar", index 5 selects 4..7 ("bar"). A
// click on a space selects the run of spaces.
void CEditUI::SelectWordAt(int index)
{
    int len = static_cast<int>(m_sText.size());
    if (len == 0)
        return;
    int at = std::clamp(index, 0, len - 1);
    if (index == len && at > 0)
        at = len - 1;
    int cls = CharClass(m_sText[static_cast<size_t>(at)]);
    int a = at, b = at + 1;
    while (a > 0 && CharClass(m_sText[static_cast<size_t>(a - 1)]) == cls)
        --a;
    while (b < len && CharClass(m_sText[static_cast<size_t>(b)]) == cls)
        ++b;
    m_selStart = a;
    m_caret = b;
    EnsureCaretVisible();
}

// Number-only fields take only ASCII digits. A newline is accepted only when multi-line, and other
// control characters and 0x7F are always refused.
bool CEditUI::AcceptChar(wchar_t ch) const
{
    if (m_bNumberOnly)
        return ch >= L'0' && ch <= L'9';
    if (ch == L'\n')
        return m_bMultiLine;
    return ch >= 0x20 && ch != 0x7F;
}

// Collapses the caret and anchor to the lower end of the removed range, whichever of them came
// first.
void CEditUI::DeleteSelection()
{
    int a = std::min(m_selStart, m_caret);
    int b = std::max(m_selStart, m_caret);
    if (a != b)
        m_sText.erase(static_cast<size_t>(a), static_cast<size_t>(b - a));
    m_caret = m_selStart = a;
}

// Inserts the characters one at a time at the caret. Refused characters are skipped, and once the
// text reaches m_maxChar the rest are dropped. For example, with a limit of 5 and text "abc",
// pasting "defg" gives "abcde". The notification is sent only when the text really changed and
// triggerEvent is set.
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
    EnsureCaretVisible();
    if (before != m_sText && triggerEvent)
        Notify(L"textchanged");
}

// Works only on all-digit text; any other character leaves it unchanged. The value stops growing
// at 0x7FFFFFFF. For example, with the range 1..100, "250" becomes "100" and "007" becomes "7",
// and either rewrite sends "textchanged".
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
    // A password field never copies its text out to the clipboard. Cut also refuses to remove text
    // from a read-only field.
    if ((command == L'C' || command == L'X') && a != b && !m_bPassword)
        platform->SetClipboardText(m_sText.substr(static_cast<size_t>(a), static_cast<size_t>(b - a)));
    if (command == L'X' && a != b && !m_bReadOnly && !m_bPassword) {
        DeleteSelection();
        EnsureCaretVisible();
        Notify(L"textchanged");
    }
    // Pasted text goes through ReplaceSel, so read-only, the character filter and the length limit
    // all still apply.
    if (command == L'V')
        ReplaceSel(platform->GetClipboardText());
}

bool CEditUI::HandleReturn()
{
    // Only a multi-line field that wants Return gets a newline. Every other field applies its
    // value range and reports "return".
    if (m_bMultiLine && m_bWantReturn) {
        ReplaceSel(L"\n");
        return true;
    }
    // ApplyValueRange may send "textchanged" to outside handlers. The token tells whether the
    // control still exists before "return" is sent.
    auto alive = AliveToken();
    ApplyValueRange();
    if (!alive.expired())
        Notify(L"return");
    return true;
}

bool CEditUI::GetInputMethodState(UiRect& caret) const
{
    // No composed text into read-only or password fields.
    if (m_bReadOnly || m_bPassword || !m_pManager)
        return false;
    UiRect rc = TextRect();
    // The caret x is kept inside the text box so the input method's window stays next to the
    // field. The result is a rectangle 1 pixel wide and the height of the text box.
    int x = std::clamp(CaretX(m_caret), rc.left, std::max(rc.left, rc.right - 1));
    caret = {x, rc.top, x + 1, rc.bottom};
    return true;
}

void CEditUI::DoEvent(TEventUI& event)
{
    int len = static_cast<int>(m_sText.size());
    bool shift = (event.wKeyState & kKeyStateShift) != 0;
    switch (event.Type) {
    case EUiEvent::SetFocus:
        CLabelUI::DoEvent(event);
        // Focus puts the caret at the end. Select-on-focus selects everything and sets a flag so
        // the click that gave the focus does not collapse that selection.
        m_caret = m_selStart = len;
        if (m_bSelectOnFocus) {
            m_selStart = 0;
            m_bKeepFocusSelection = true;
        }
        EnsureCaretVisible();
        Notify(L"setfocus");
        return;
    case EUiEvent::KillFocus:
        CLabelUI::DoEvent(event);
        // Leaving the field drops the selection and any pending composition, then applies the
        // value range. "killfocus" is sent only if the control is still alive.
        m_selStart = m_caret;
        m_bSelecting = false;
        m_bKeepFocusSelection = false;
        m_sComposition.clear();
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
        // Multi-line fields do not place the caret by mouse here. A shift-click keeps the anchor
        // and extends the selection.
        if (!IsEnabled() || m_bMultiLine)
            return;
        // Consumes the select-on-focus flag. The first plain click after gaining focus only clears
        // it and keeps the full selection.
        if (std::exchange(m_bKeepFocusSelection, false) && !shift)
            return;
        m_caret = CaretIndexAt(event.ptMouse.x);
        if (!shift)
            m_selStart = m_caret;
        m_bSelecting = true;
        EnsureCaretVisible();
        return;
    case EUiEvent::MouseMove:
        if (m_bSelecting) {
            // Dragging past an edge scrolls the text along.
            m_caret = CaretIndexAt(event.ptMouse.x);
            EnsureCaretVisible();
        }
        return;
    case EUiEvent::ButtonUp:
        m_bSelecting = false;
        return;
    case EUiEvent::DblClick:
        if (m_bMultiLine || m_bPassword)
            SetSelAll();
        else
            SelectWordAt(CaretIndexAt(event.ptMouse.x));
        return;
    case EUiEvent::ImeComposition:
        if (m_bReadOnly)
            return;
        // Committed text is inserted like typing. The still-open preedit is kept apart as the
        // composition, and number-only fields never show one.
        m_sComposition.clear();
        if (event.pText && !event.pText->empty())
            ReplaceSel(*event.pText);
        if (event.pPreedit && !m_bNumberOnly)
            m_sComposition = *event.pPreedit;
        EnsureCaretVisible();
        return;
    case EUiEvent::Char:
        m_bKeepFocusSelection = false;
        // Characters typed with Ctrl held are not inserted, so Ctrl+letter shortcuts leave the
        // text alone.
        if ((event.wKeyState & kKeyStateCtrl) == 0 && event.chKey >= 0x20)
            ReplaceSel(std::wstring(1, event.chKey));
        return;
    case EUiEvent::KeyDown:
        m_bKeepFocusSelection = false;
        switch (event.chKey) {
        case kVkReturn:
            HandleReturn();
            return;
        case kVkBack:
            if (m_bReadOnly)
                return;
            // With no selection, Backspace first selects the character before the caret, then
            // deletes it through the same path as a selection. At index 0 nothing happens.
            if (m_selStart == m_caret && m_caret > 0)
                m_selStart = m_caret - 1;
            if (m_selStart != m_caret) {
                DeleteSelection();
                EnsureCaretVisible();
                Notify(L"textchanged");
            }
            return;
        case kVkDelete:
            if (m_bReadOnly)
                return;
            // With no selection, Delete selects the character after the caret, using the length
            // read when the event started.
            if (m_selStart == m_caret && m_caret < len)
                m_selStart = m_caret + 1;
            if (m_selStart != m_caret) {
                DeleteSelection();
                EnsureCaretVisible();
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
        // The movement keys share this tail: without Shift the selection collapses onto the new
        // caret, and with Shift the anchor stays put.
        if (!shift)
            m_selStart = m_caret;
        EnsureCaretVisible();
        return;
    default:
        CLabelUI::DoEvent(event);
    }
}

void CEditUI::SetAttribute(const std::wstring& name, const std::wstring& value)
{
    // Colour attributes change only when ParseColor succeeds. Names not handled here fall through
    // to the label's attributes.
    const auto is = [&](const wchar_t* n) { return NameEquals(name, n); };
    UiColor c = 0;
    if (is(L"maxchar"))
        SetMaxChar(ParseInt(value, 255));
    else if (is(L"readonly"))
        SetReadOnly(ParseBool(value));
    else if (is(L"numberonly"))
        SetNumberOnly(ParseBool(value));
    else if (is(L"selectonfocus"))
        SetSelectOnFocus(ParseBool(value));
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
    } else if (is(L"selbkcolor")) {
        if (ParseColor(value, c))
            m_dwSelBkColor = c;
    } else
        CLabelUI::SetAttribute(name, value);
}

void CEditUI::PaintStatusImage(IRenderContext& ctx)
{
    // Image priority is disabled, then focused, then hot, then normal. A state whose image is
    // empty falls back to the normal image.
    const std::wstring* image = &m_sNormalImage;
    if (!IsEnabled() && !m_sDisabledImage.empty())
        image = &m_sDisabledImage;
    else if (m_bFocused && !m_sFocusedImage.empty())
        image = &m_sFocusedImage;
    else if (m_bHot && !m_sHotImage.empty())
        image = &m_sHotImage;
    if (!image->empty())
        DrawImage(ctx, *image);
    // When focused and the colour is non-zero, it fills the item rectangle inset by one pixel on
    // each side.
    if (m_bFocused && m_dwNativeBkColor)
        ctx.FillRect(m_rcItem.Deflate({1, 1, 1, 1}), m_dwNativeBkColor);
}

void CEditUI::PaintText(IRenderContext& ctx)
{
    if (!m_pManager)
        return;
    std::wstring text = ShownText();
    // An empty, unfocused field shows the tip, looked up through the resource manager and drawn in
    // the tip colour.
    if (text.empty() && !m_bFocused && !m_sTipValue.empty()) {
        PaintTextWith(ctx, CResourceManager::Instance().GetText(m_sTipValue), m_dwTipColor);
        return;
    }
    UiRect rc = TextRect();
    if (rc.IsEmpty())
        return;
    TFontInfo font = m_pManager->GetFont(m_iFont);
    UiColor color = IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor;
    if (m_bMultiLine) {
        // Multi-line text is drawn as one block in the box, with the end-ellipsis style removed.
        ctx.DrawText(rc, text, color, font, m_uTextStyle & ~UI_DT_END_ELLIPSIS);
        return;
    }
    // The selection band is the font size plus 4 pixels high, capped at the box height and centred
    // vertically in the box.
    int h = std::min(rc.Height(), font.size + 4);
    int top = rc.top + (rc.Height() - h) / 2;
    ctx.PushClip(rc);
    if (m_bFocused && m_selStart != m_caret) {
        int x0 = CaretX(GetSelStart());
        int x1 = CaretX(GetSelEnd());
        ctx.FillRect({x0, top, x1, top + h}, m_dwSelBkColor);
    }
    // The whole line from its origin; the clip shows the part in the box.
    int origin = TextOrigin();
    int total = TextWidth(text);
    uint32_t vstyle = m_uTextStyle & (UI_DT_VCENTER | UI_DT_BOTTOM);
    // The draw rectangle reaches at least 2 pixels past the text's end, so the full line is drawn
    // without being cut. The clip pushed above limits it to the box.
    ctx.DrawText({origin, rc.top, std::max(rc.right, origin + total + 2), rc.bottom}, text, color, font,
        UI_DT_LEFT | UI_DT_SINGLELINE | vstyle);
    if (!m_sComposition.empty()) {
        int c0 = CaretX(m_caret);
        int c1 = c0 + TextWidth(m_sComposition);
        // Underlines the composition on the bottom row of the band, starting at the caret.
        ctx.DrawLine({c0, top + h - 1}, {c1, top + h - 1}, 1, color);
    }
    if (m_bFocused && !m_bReadOnly) {
        // The caret is drawn after the composition, so it appears where typing goes on. Read-only
        // fields show no caret.
        int x = CaretX(m_caret) + TextWidth(m_sComposition);
        int ch = std::min(rc.Height(), font.size + 2);
        int ctop = rc.top + (rc.Height() - ch) / 2;
        ctx.DrawLine({x, ctop}, {x, ctop + ch}, 1, m_dwCaretColor);
    }
    ctx.PopClip();
}

CRichEditUI::CRichEditUI()
{
    // Starts multi-line with text anchored top-left and word wrapping on.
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
    // Return inserts a newline only when wantreturn is true. vscrollbar, autovscroll and rich are
    // accepted and ignored, so they never reach the edit or label attribute handlers.
    if (NameEquals(name, L"wantreturn"))
        m_bWantReturn = ParseBool(value);
    else if (NameEquals(name, L"multiline"))
        m_bMultiLine = ParseBool(value);
    else if (NameEquals(name, L"vscrollbar") || NameEquals(name, L"autovscroll") || NameEquals(name, L"rich"))
        return;
    else
        CEditUI::SetAttribute(name, value);
}
