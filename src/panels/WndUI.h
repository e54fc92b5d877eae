#pragma once
// A placeholder for a native child window: the window follows the control's
// position and visibility.
#include "ui/Control.h"

class CWindowWnd;

class CWndUI : public CControlUI {
public:
    std::wstring GetClass() const override { return L"Wnd"; }
    void* GetInterface(std::wstring_view name) override;

    void AttachWindow(CWindowWnd* window);
    CWindowWnd* AttachedWindow() const { return m_window; }

    void SetPos(const UiRect& rc, bool needInvalidate = true) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;

private:
    void Follow();
    CWindowWnd* m_window = nullptr;
};
