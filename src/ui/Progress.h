#pragma once
// A value between min and max shown as a filled part (fore colour or fore image).
#include "ui/Label.h"

class CProgressUI : public CLabelUI {
public:
    CProgressUI() { m_uTextStyle = UI_DT_CENTER | UI_DT_VCENTER | UI_DT_SINGLELINE; }
    std::wstring GetClass() const override { return L"ProgressUI"; }
    void* GetInterface(std::wstring_view name) override;

    int GetMinValue() const { return m_min; }
    int GetMaxValue() const { return m_max; }
    void SetMinValue(int v) { m_min = v; SetValue(m_value); }
    void SetMaxValue(int v) { m_max = v; SetValue(m_value); }
    int GetValue() const { return m_value; }
    // Clamped into [min, max].
    virtual void SetValue(int value);
    bool IsHorizontal() const { return m_bHorizontal; }
    UiColor GetForeColor() const { return m_dwForeColor; }

    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void PaintStatusImage(IRenderContext& ctx) override;
    // The fore image is the fill, drawn by PaintStatusImage.
    void PaintForeImage(IRenderContext& ctx) override { (void)ctx; }

protected:
    // The filled part of the rectangle.
    UiRect FilledRect() const;

    bool m_bHorizontal = true;
    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    UiColor m_dwForeColor = 0;
    bool m_bStretchForeImage = true;
};
