/*
 * A control that paints its text inside a rectangle, using a text colour or a disabled colour, a
 * font id, style flags and padding. Derived classes override GetPaintText to change the painted
 * string, while PaintTextWith does the drawing with a given string and colour. Each setter
 * invalidates the control, so a change is repainted.
 */
#pragma once
// Text in a rectangle: colour, font id, alignment, padding, end ellipsis, multi-line.
#include "ui/Control.h"

class CLabelUI : public CControlUI {
public:
    std::wstring GetClass() const override { return L"LabelUI"; }
    void* GetInterface(std::wstring_view name) override;

    UiColor GetTextColor() const { return m_dwTextColor; }
    void SetTextColor(UiColor c) { m_dwTextColor = c; Invalidate(); }
    void SetDisabledTextColor(UiColor c) { m_dwDisabledTextColor = c; Invalidate(); }
    int GetFont() const { return m_iFont; }
    void SetFont(int id) { m_iFont = id; Invalidate(); }
    uint32_t GetTextStyle() const { return m_uTextStyle; }
    void SetTextStyle(uint32_t style) { m_uTextStyle = style; Invalidate(); }
    UiRect GetTextPadding() const;
    void SetTextPadding(const UiRect& rc) { m_rcTextPadding = rc; Invalidate(); }
    // Multi-line is not a separate flag. It follows the word-break bit of the style, so
    // SetTextStyle switches it.
    bool IsMultiLine() const { return (m_uTextStyle & UI_DT_WORDBREAK) != 0; }

    UiSize EstimateSize(UiSize available) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void PaintText(IRenderContext& ctx) override;

protected:
    // The text as painted (edits mask passwords).
    virtual std::wstring GetPaintText() const { return GetText(); }
    void PaintTextWith(IRenderContext& ctx, const std::wstring& text, UiColor color);

    UiColor m_dwTextColor = 0xFF000000;
    UiColor m_dwDisabledTextColor = 0xFFA0A0A0;
    int m_iFont = -1;
    // By default the text is single-line, left-aligned and vertically centred.
    uint32_t m_uTextStyle = UI_DT_LEFT | UI_DT_VCENTER | UI_DT_SINGLELINE;
    UiRect m_rcTextPadding;
    bool m_bAutoCalcWidth = false;
};
