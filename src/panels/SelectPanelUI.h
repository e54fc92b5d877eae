#pragma once
// The container of a device picture's buttons, with rubber-band selection of
// the key buttons inside it.
#include "ui/VerticalLayout.h"

class CSelectPanelUI : public CVerticalLayoutUI {
public:
    std::wstring GetClass() const override { return L"SelectPanel"; }
    void* GetInterface(std::wstring_view name) override;

    bool IsDragging() const { return m_dragging; }
    const UiRect& SelectionRect() const { return m_selection; }

    void DoEvent(TEventUI& event) override;
    void DoPaint(IRenderContext& ctx, const UiRect& rcPaint) override;

private:
    bool m_pressed = false;
    bool m_dragging = false;
    UiPoint m_start;
    UiPoint m_current;
    UiRect m_selection;
};
