#pragma once
// A drop-down: the rows are list label elements held by the combo; a click
// opens them in a pop-up window. "itemselect" (wParam = new index, lParam = old)
// when the selection changes with the trigger flag.
#include "ui/Container.h"
#include "ui/ListOwner.h"

class CComboWnd;

class CComboUI : public CContainerUI, public IListOwnerUI {
public:
    CComboUI();
    ~CComboUI() override;
    std::wstring GetClass() const override { return L"ComboUI"; }
    void* GetInterface(std::wstring_view name) override;

    TListInfoUI* GetListInfo() override { return &m_info; }
    int GetCurSel() const override { return m_curSel; }
    bool SelectItem(int index, bool triggerEvent = true, uint32_t keyState = 0) override;
    std::wstring GetText() const override;
    UiSize GetDropBoxSize() const { return m_dropBoxSize; }
    // The "dropbox" attribute list: the drop-down list's own looks
    // (bkcolor, bordercolor, inset, vscrollbarstyle, ...).
    const std::wstring& GetDropBoxAttributeList() const { return m_sDropBoxAttributes; }
    void SetDropBoxAttributeList(const std::wstring& list) { m_sDropBoxAttributes = list; }
    bool IsDropped() const { return m_dropWnd != nullptr; }
    // Opens the drop-down (a pop-up window); false without a window system.
    bool ShowDropDown();
    void CloseDropDown();
    // Called by the drop-down when it goes away.
    void OnDropDownClosed(CComboWnd* wnd);

    bool AddAt(CControlUI* control, int index) override;
    bool RemoveAt(int index, bool doNotDestroy = false) override;
    void RemoveAll() override;
    bool Activate() override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    void DoPaint(IRenderContext& ctx, const UiRect& rcPaint) override;
    CControlUI* HitTest(UiPoint pt) override;

protected:
    int LayoutChildren(const UiRect& rc) override;

private:
    void Reindex();

    TListInfoUI m_info;
    int m_curSel = -1;
    UiSize m_dropBoxSize{0, 150};
    UiRect m_rcTextPadding{4, 0, 20, 0};
    UiColor m_dwTextColor = 0xFF000000;
    int m_iFont = -1;
    bool m_bHot = false;
    bool m_bPushed = false;
    std::wstring m_sNormalImage;
    std::wstring m_sHotImage;
    std::wstring m_sPushedImage;
    std::wstring m_sDisabledImage;
    std::wstring m_sDropBoxAttributes;
    CComboWnd* m_dropWnd = nullptr;
};
