#pragma once
// The main window's handlers for the mouse page: the DPI stages, polling
// rate, pointer options and settings pages (feature MouseSettings) and the
// buttons that open the desktop's own mouse settings (DesktopSettings).
// Each acts on the selected device and only on controls of a mouse's page.
#include "ui/UiTypes.h"

class CMainWnd;
class CPelluxMouseDevice;

class CMouseRoutes {
public:
    explicit CMouseRoutes(CMainWnd& wnd) : m_wnd(wnd) {}

    void Register();
    // True when the notification was the mouse's.
    bool OnNotify(TNotifyUI& msg);
    bool OnDesktopSettings(TNotifyUI& msg);

private:
    // The selected mouse when the sender is one of its page's controls.
    CPelluxMouseDevice* MouseOf(TNotifyUI& msg);

    CMainWnd& m_wnd;
};
