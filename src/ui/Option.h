#pragma once
// A button that stays selected. Options with the same group name in one
// window select one at a time; without a group a click toggles.
#include "ui/Button.h"

class COptionUI : public CButtonUI {
public:
    std::wstring GetClass() const override { return L"OptionUI"; }
    void* GetInterface(std::wstring_view name) override;

    const std::wstring& GetGroup() const { return m_sGroupName; }
    void SetGroup(const std::wstring& group);
    bool IsSelected() const { return m_bSelected; }
    // Sends "selectchanged" when the state changes and triggerEvent is set.
    virtual void Selected(bool selected, bool triggerEvent = true);

    bool Activate() override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void PaintBkColor(IRenderContext& ctx) override;
    void PaintBorder(IRenderContext& ctx) override;
    void PaintStatusImage(IRenderContext& ctx) override;
    void PaintText(IRenderContext& ctx) override;
    void DoInit() override;

protected:
    bool m_bSelected = false;
    bool m_bInitSelected = false;
    std::wstring m_sGroupName;
    std::wstring m_sSelectedImage;
    std::wstring m_sSelectedHotImage;
    std::wstring m_sSelectedForeImage;
    UiColor m_dwSelectedBkColor = 0;
    UiColor m_dwSelectedTextColor = 0;
    UiColor m_dwSelectedBorderColor = 0;
};
