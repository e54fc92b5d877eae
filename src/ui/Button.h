/*
 * Declares a label-based button whose hover and press flags, set by its event handling, choose
 * among per-state images and colours when its paint overrides run.
 */
#pragma once
// A label that can be pressed: state images and colours, "click" on release inside.
#include "ui/Label.h"

class CButtonUI : public CLabelUI {
public:
    // Centres the text horizontally and vertically on one line unless the style is changed later.
    CButtonUI() { m_uTextStyle = UI_DT_CENTER | UI_DT_VCENTER | UI_DT_SINGLELINE; }
    std::wstring GetClass() const override { return L"ButtonUI"; }
    void* GetInterface(std::wstring_view name) override;

    bool IsHot() const { return m_bHot; }
    bool IsPushed() const { return m_bPushed; }
    // Each image setter repaints at once, so the new picture shows without waiting for a state
    // change.
    void SetNormalImage(const std::wstring& s) { m_sNormalImage = s; Invalidate(); }
    void SetHotImage(const std::wstring& s) { m_sHotImage = s; Invalidate(); }
    void SetPushedImage(const std::wstring& s) { m_sPushedImage = s; Invalidate(); }

    bool Activate() override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void PaintBkColor(IRenderContext& ctx) override;
    void PaintStatusImage(IRenderContext& ctx) override;
    void PaintText(IRenderContext& ctx) override;

protected:
    // The paint overrides read the hot and pushed flags to pick the state image and colours.
    bool m_bHot = false;
    bool m_bPushed = false;
    std::wstring m_sNormalImage;
    std::wstring m_sHotImage;
    std::wstring m_sPushedImage;
    std::wstring m_sFocusedImage;
    std::wstring m_sDisabledImage;
    std::wstring m_sHotForeImage;
    UiColor m_dwHotBkColor = 0;
    UiColor m_dwPushedBkColor = 0;
    UiColor m_dwDisabledBkColor = 0;
    UiColor m_dwHotTextColor = 0;
    UiColor m_dwPushedTextColor = 0;
    UiColor m_dwFocusedTextColor = 0;
};
