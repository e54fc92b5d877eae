#pragma once
// A check box: an option without a group; a click toggles it and sends
// "click", "checkclick" (wParam = new state) and "selectchanged".
#include "ui/Option.h"

class CCheckBoxUI : public COptionUI {
public:
    std::wstring GetClass() const override { return L"CheckBoxUI"; }
    void* GetInterface(std::wstring_view name) override;
    bool GetCheck() const { return IsSelected(); }
    void SetCheck(bool check, bool triggerEvent = true) { Selected(check, triggerEvent); }
    bool Activate() override;
};
