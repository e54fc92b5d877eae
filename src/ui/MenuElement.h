#pragma once
// One entry of a menu layout (<MenuElement name="exit" text="..."/>). A click
// reports the entry's name to the menu's owner window.
#include "ui/Button.h"

class CMenuElementUI : public CButtonUI {
public:
    CMenuElementUI();
    std::wstring GetClass() const override { return L"MenuElementUI"; }
    void* GetInterface(std::wstring_view name) override;
    UiSize EstimateSize(UiSize available) override;
};
