#pragma once
// The main window's handler of the recoil panel (the feature Shooting): the
// panel's own controls go to the panel, writing the data goes to the mouse.
// Nothing happens unless the selected device is a mouse and the control
// lies in its page.
#include "ui/UiTypes.h"

class CMainWnd;
class CShootControlUI;

class CShootRoutes {
public:
    explicit CShootRoutes(CMainWnd& wnd) : m_wnd(wnd) {}

    void Register();
    // True when the notification was the recoil panel's.
    bool OnNotify(TNotifyUI& msg);

private:
    CMainWnd& m_wnd;
};
