#pragma once
// A scrolling list of rows (list label or list container elements).
// "itemselect" (wParam = new index, lParam = old) on a selection change,
// "itemclick" and "itemactivate" from the rows. With multiselect="true",
// Ctrl+click adds or removes a row.
#include "ui/ListOwner.h"
#include "ui/VerticalLayout.h"

#include <vector>

class CListUI : public CVerticalLayoutUI, public IListOwnerUI {
public:
    CListUI();
    std::wstring GetClass() const override { return L"ListUI"; }
    void* GetInterface(std::wstring_view name) override;

    TListInfoUI* GetListInfo() override { return &m_info; }
    int GetCurSel() const override { return m_curSel; }
    bool SelectItem(int index, bool triggerEvent = true, uint32_t keyState = 0) override;
    std::vector<int> GetSelectedItems() const;
    void SetMultiSelect(bool on) { m_info.multiSelect = on; }
    bool IsMultiSelect() const { return m_info.multiSelect; }
    void UnSelectAll();

    bool AddAt(CControlUI* control, int index) override;
    bool RemoveAt(int index, bool doNotDestroy = false) override;
    void RemoveAll() override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;

private:
    void Reindex(int from = 0);
    void SetRowSelected(int index, bool on);
    bool IsRowSelected(int index) const;

    TListInfoUI m_info;
    int m_curSel = -1;
};
