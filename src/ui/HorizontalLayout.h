#pragma once
// Children placed left to right: fixed widths first, the rest shared by the
// children without a width (within their min/max).
#include "ui/Container.h"

class CHorizontalLayoutUI : public CContainerUI {
public:
    std::wstring GetClass() const override { return L"HorizontalLayoutUI"; }
    void* GetInterface(std::wstring_view name) override;

protected:
    int LayoutChildren(const UiRect& rc) override;
};
