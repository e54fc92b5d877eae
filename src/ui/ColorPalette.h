#pragma once
// A colour chooser: a hue/saturation field above a lightness bar. A click or
// drag sends "colorchanged" (wParam = the colour 0xAARRGGBB).
#include "ui/Control.h"

#include <memory>

class CColorPaletteUI : public CControlUI {
public:
    std::wstring GetClass() const override { return L"ColorPaletteUI"; }
    void* GetInterface(std::wstring_view name) override;

    UiColor GetSelectColor() const { return m_color; }
    // Moves the markers to the colour; no event.
    void SetSelectColor(UiColor color);
    int GetPalletHeight() const { return ScaleInt(m_palletHeight); }
    int GetBarHeight() const { return ScaleInt(m_barHeight); }

    void DoEvent(TEventUI& event) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void PaintStatusImage(IRenderContext& ctx) override;
    void SetPos(const UiRect& rc, bool needInvalidate = true) override;

private:
    void PickAt(UiPoint pt, bool notify);
    void UpdateColor();
    UiRect PalletRect() const;
    UiRect BarRect() const;

    int m_palletHeight = 120;
    int m_barHeight = 12;
    double m_hue = 0;         // 0..360
    double m_saturation = 1;  // 0..1
    double m_lightness = 0.5; // 0..1
    UiColor m_color = 0xFFFF0000;
    int m_dragArea = 0;       // 1 field, 2 bar
    std::unique_ptr<TImageData> m_pallet;
    std::unique_ptr<TImageData> m_bar;
    std::wstring m_sThumbImage;
};
