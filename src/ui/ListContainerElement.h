#pragma once
// A list row that holds controls of its own (a horizontal layout), with the
// same selection behaviour as a label row.
#include "ui/HorizontalLayout.h"
#include "ui/ListOwner.h"

class CListContainerElementUI : public CHorizontalLayoutUI {
public:
    std::wstring GetClass() const override { return L"ListContainerElementUI"; }
    void* GetInterface(std::wstring_view name) override;

    IListOwnerUI* GetOwner() const { return m_owner; }
    void SetOwner(IListOwnerUI* owner) { m_owner = owner; }
    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    bool IsSelected() const { return m_bSelected; }
    void SetSelectedState(bool on) { m_bSelected = on; Invalidate(); }
    bool IsHot() const { return m_bHot; }

    void DoEvent(TEventUI& event) override;
    void DoPaint(IRenderContext& ctx, const UiRect& rcPaint) override;

protected:
    IListOwnerUI* m_owner = nullptr;
    int m_index = -1;
    bool m_bSelected = false;
    bool m_bHot = false;
};
