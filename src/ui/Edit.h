#pragma once
// A single-line text field with its own caret editing (no native widget).
// Events: "setfocus", "killfocus", "textchanged" (each change by typing),
// "return". Number-only edits take digits only; min/max values are applied
// when the edit loses the focus or Return is pressed. The mouse places the
// caret (Shift extends, a drag selects, a double click selects a word), text
// longer than the box scrolls so the caret stays in view, and input-method
// text (composition shown underlined at the caret) is typed like keys.
// With "selectonfocus" the whole text is selected when the edit takes the
// focus, also by the click that gives it (a short number field is retyped,
// not appended to).
#include "ui/Label.h"

#include <algorithm>

class CEditUI : public CLabelUI {
public:
    CEditUI();
    std::wstring GetClass() const override { return L"EditUI"; }
    void* GetInterface(std::wstring_view name) override;

    void SetText(const std::wstring& text) override;
    int GetMaxChar() const { return m_maxChar; }
    void SetMaxChar(int n) { m_maxChar = n > 0 ? n : 255; }
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetReadOnly(bool on) { m_bReadOnly = on; Invalidate(); }
    bool IsNumberOnly() const { return m_bNumberOnly; }
    void SetNumberOnly(bool on) { m_bNumberOnly = on; }
    bool IsPassword() const { return m_bPassword; }
    void SetPassword(bool on) { m_bPassword = on; Invalidate(); }
    void SetMinMaxValue(int minValue, int maxValue);
    bool HasValueRange() const { return m_bHasMin || m_bHasMax; }
    int GetCaret() const { return m_caret; }
    void SetSel(int start, int end);
    // The selection as [start, end).
    int GetSelStart() const { return std::min(m_selStart, m_caret); }
    int GetSelEnd() const { return std::max(m_selStart, m_caret); }
    std::wstring GetSelText() const;
    // Horizontal scroll of the text in pixels (single line).
    int GetScrollX() const { return m_scrollX; }
    // The input-method composition being typed (not yet part of the text).
    const std::wstring& GetComposition() const { return m_sComposition; }
    // The caret index nearest to a window x coordinate, and the window x of a caret index.
    int CaretIndexAt(int x) const;
    int CaretX(int index) const;
    void SetSelAll() { SetSel(0, -1); }
    bool IsSelectOnFocus() const { return m_bSelectOnFocus; }
    void SetSelectOnFocus(bool on) { m_bSelectOnFocus = on; }
    // Typed input as if the user entered it (each character checked).
    void ReplaceSel(const std::wstring& text, bool triggerEvent = true);

    void DoEvent(TEventUI& event) override;
    bool GetInputMethodState(UiRect& caret) const override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void PaintStatusImage(IRenderContext& ctx) override;
    void PaintText(IRenderContext& ctx) override;

protected:
    std::wstring GetPaintText() const override;
    virtual bool HandleReturn();
    bool AcceptChar(wchar_t ch) const;
    void ApplyValueRange();
    void DeleteSelection();
    // Ctrl+C, Ctrl+X, Ctrl+V through the host's clipboard.
    void ClipboardCommand(wchar_t command);
    UiRect TextRect() const;
    // The painted text with the composition at the caret.
    std::wstring ShownText() const;
    int TextWidth(const std::wstring& text) const;
    // The window x where the shown text starts (alignment and scroll applied).
    int TextOrigin() const;
    // Scrolls so that the caret is inside the box; repaints.
    void EnsureCaretVisible();
    void SelectWordAt(int index);

    int m_maxChar = 255;
    bool m_bReadOnly = false;
    bool m_bNumberOnly = false;
    bool m_bPassword = false;
    bool m_bMultiLine = false;
    bool m_bWantReturn = false;
    bool m_bHasMin = false;
    bool m_bHasMax = false;
    int m_minValue = 0;
    int m_maxValue = 0;
    int m_caret = 0;
    int m_selStart = 0;  // selection is [min(start,caret), max(start,caret))
    int m_scrollX = 0;
    bool m_bSelecting = false;
    bool m_bSelectOnFocus = false;
    // Focus just came with a whole-text selection: the press that gave it
    // keeps the selection instead of placing the caret.
    bool m_bKeepFocusSelection = false;
    std::wstring m_sComposition;
    bool m_bHot = false;
    std::wstring m_sNormalImage;
    std::wstring m_sHotImage;
    std::wstring m_sFocusedImage;
    std::wstring m_sDisabledImage;
    std::wstring m_sTipValue;
    UiColor m_dwTipColor = 0xFFA0A0A0;
    UiColor m_dwNativeBkColor = 0;
    UiColor m_dwCaretColor = 0xFF000000;
    UiColor m_dwSelBkColor = 0xFF99C9EF;
};
