#pragma once
// A progress bar with a thumb: dragging sends "movevaluechanged" on each
// change, the release (or a wheel step, or an arrow, Home or End key while
// it has the focus) sends "valuechanged". The value is GetValue(): the
// notification carries none.
#include "ui/Progress.h"

class CSliderUI : public CProgressUI {
public:
    CSliderUI() { m_uTextStyle = UI_DT_SINGLELINE | UI_DT_CENTER; }
    std::wstring GetClass() const override { return L"SliderUI"; }
    void* GetInterface(std::wstring_view name) override;

    int GetChangeStep() const { return m_step; }
    void SetChangeStep(int step) { m_step = step > 0 ? step : 1; }
    UiSize GetThumbSize() const { return {ScaleInt(m_thumbSize.cx), ScaleInt(m_thumbSize.cy)}; }
    UiRect GetThumbRect() const;
    // The value at a point of the track.
    int ValueAt(UiPoint pt) const;

    void DoEvent(TEventUI& event) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void PaintStatusImage(IRenderContext& ctx) override;

private:
    int m_step = 1;
    UiSize m_thumbSize{10, 10};
    bool m_bDragging = false;
    bool m_bHot = false;
    std::wstring m_sThumbImage;
    std::wstring m_sThumbHotImage;
    std::wstring m_sThumbPushedImage;
    UiColor m_dwThumbColor = 0xFF606060;
};
