#pragma once
// A multi-line edit: Return starts a new line when "wantreturn" is set,
// otherwise it sends "return".
#include "ui/Edit.h"

class CRichEditUI : public CEditUI {
public:
    CRichEditUI();
    std::wstring GetClass() const override { return L"RichEditUI"; }
    void* GetInterface(std::wstring_view name) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
};
