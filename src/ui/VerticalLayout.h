#pragma once
// Children stacked top to bottom: fixed heights first, the rest shared by the
// children without a height (within their min/max).
#include "ui/Container.h"

class CVerticalLayoutUI : public CContainerUI {
public:
    std::wstring GetClass() const override { return L"VerticalLayoutUI"; }
    void* GetInterface(std::wstring_view name) override;

protected:
    int LayoutChildren(const UiRect& rc) override;
};
