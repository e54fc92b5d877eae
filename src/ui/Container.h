#pragma once
// A control with children. Subclasses decide how the children are placed;
// the container itself stacks nothing (each child gets the inner rectangle).
#include "ui/Control.h"
#include "ui/ScrollBar.h"

#include <memory>
#include <vector>

class CContainerUI : public CControlUI {
public:
    CContainerUI();
    ~CContainerUI() override;
    std::wstring GetClass() const override { return L"ContainerUI"; }
    void* GetInterface(std::wstring_view name) override;

    CControlUI* GetItemAt(int index) const;
    int GetItemIndex(CControlUI* control) const;
    bool SetItemIndex(CControlUI* control, int index);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    virtual bool Add(CControlUI* control);
    virtual bool AddAt(CControlUI* control, int index);
    // Removes and deletes (unless auto-destroy is off or doNotDestroy is set).
    virtual bool Remove(CControlUI* control, bool doNotDestroy = false);
    virtual bool RemoveAt(int index, bool doNotDestroy = false);
    virtual void RemoveAll();
    void SetAutoDestroy(bool on) { m_bAutoDestroy = on; }

    UiRect GetInset() const;
    void SetInset(const UiRect& rc) { m_rcInset = rc; NeedUpdate(); }
    int GetChildPadding() const { return ScaleInt(m_iChildPadding); }
    void SetChildPadding(int padding) { m_iChildPadding = padding; NeedUpdate(); }
    bool IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
    void SetMouseChildEnabled(bool on) { m_bMouseChildEnabled = on; }

    // Vertical scrolling (the list and any layout with vscrollbar="true").
    void EnableScrollBar(bool vertical = true);
    CScrollBarUI* GetVerticalScrollBar() const { return m_vScroll.get(); }
    int GetScrollPos() const;
    int GetScrollRange() const;
    void SetScrollPos(int pos);
    void LineUp();
    void LineDown();
    // Scrolls so that the child is fully visible.
    void EnsureVisible(CControlUI* child);

    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void SetEnabled(bool enabled = true) override;
    void SetPos(const UiRect& rc, bool needInvalidate = true) override;
    void PlaceOutOfView(const UiRect& rc) override;
    void DoEvent(TEventUI& event) override;
    void DoPaint(IRenderContext& ctx, const UiRect& rcPaint) override;
    void SetAttribute(const std::wstring& name, const std::wstring& value) override;
    CControlUI* FindControl(const FindControlProc& proc, uint32_t flags) override;
    void ReloadText() override;
    CControlUI* HitTest(UiPoint pt) override;

protected:
    // Places float children at their fixed position inside rc.
    void SetFloatPos(CControlUI* child, const UiRect& rc);
    // Lays the children out after the scroll bar took its space; returns the content height.
    virtual int LayoutChildren(const UiRect& rc);
    UiRect InnerRect() const;
    void UpdateScrollBar(int contentHeight, const UiRect& inner);

    std::vector<CControlUI*> m_items;
    UiRect m_rcInset;
    int m_iChildPadding = 0;
    bool m_bAutoDestroy = true;
    bool m_bMouseChildEnabled = true;
    std::unique_ptr<CScrollBarUI> m_vScroll;
};
