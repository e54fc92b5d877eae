#pragma once
// A label that wraps its text by default.
#include "ui/Label.h"

class CTextUI : public CLabelUI {
public:
    CTextUI() { m_uTextStyle = UI_DT_LEFT | UI_DT_TOP | UI_DT_WORDBREAK; }
    std::wstring GetClass() const override { return L"TextUI"; }
    void* GetInterface(std::wstring_view name) override;
};
