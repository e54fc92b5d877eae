#pragma once
// A list row that outlines itself while the mouse is over it.
#include "ui/ListContainerElement.h"

class CCloudShareListItemUI : public CListContainerElementUI {
public:
    std::wstring GetClass() const override { return L"CloudShareListItemUI"; }
    void* GetInterface(std::wstring_view name) override;

    bool IsRowHot() const { return m_rowHot; }
    void SetContextMenuEnabled(bool on) { m_contextMenu = on; }

    void DoEvent(TEventUI& event) override;
    void DoPaint(IRenderContext& ctx, const UiRect& rcPaint) override;

protected:
    // Mouse enter / leave and the context menu, shared with the combo-edit row.
    bool HandleHotAndMenu(TEventUI& event);
    bool m_rowHot = false;
    bool m_contextMenu = true;
};
