#pragma once
// Pages on top of each other; only the selected one is visible.
#include "ui/Container.h"

class CTabLayoutUI : public CContainerUI {
public:
    std::wstring GetClass() const override { return L"TabLayoutUI"; }
    void* GetInterface(std::wstring_view name) override;

    int GetCurSel() const { return m_curSel; }
    // False for an index out of range (the page stays).
    bool SelectItem(int index, bool triggerEvent = true);
    bool SelectItem(CControlUI* page, bool triggerEvent = true);

    bool AddAt(CControlUI* control, int index) override;
    bool RemoveAt(int index, bool doNotDestroy = false) override;
    void RemoveAll() override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void DoInit() override;

protected:
    int LayoutChildren(const UiRect& rc) override;

private:
    int m_curSel = -1;
    int m_initSel = 0;
};
