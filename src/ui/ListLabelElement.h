#pragma once
// A list or combo row showing one text. A click selects it in its owner and
// sends "itemclick"; a double click or Return sends "itemactivate".
#include "ui/Label.h"
#include "ui/ListOwner.h"

class CListLabelElementUI : public CLabelUI {
public:
    std::wstring GetClass() const override { return L"ListLabelElementUI"; }
    void* GetInterface(std::wstring_view name) override;

    IListOwnerUI* GetOwner() const { return m_owner; }
    void SetOwner(IListOwnerUI* owner) { m_owner = owner; }
    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    bool IsSelected() const { return m_bSelected; }
    // Only the state; the owner decides and notifies.
    void SetSelectedState(bool on) { m_bSelected = on; Invalidate(); }
    bool IsHot() const { return m_bHot; }

    UiSize EstimateSize(UiSize available) override;
    void DoEvent(TEventUI& event) override;
    void DoPaint(IRenderContext& ctx, const UiRect& rcPaint) override;
    void SetVisible(bool visible = true) override;

private:
    IListOwnerUI* m_owner = nullptr;
    int m_index = -1;
    bool m_bSelected = false;
    bool m_bHot = false;
};
