#pragma once
// The main window's handler of key assignment: the picture's key buttons
// ("key_" + id) open the key on its device, the key-assignment panel's
// controls go to the selected device's panel, and focusing the key text
// turns key capture on (0x41E) until it loses the focus; captured keys
// ("WM_HOOK_KEY_SINGLEKEY_MSG") go to that panel.
#include "ui/UiTypes.h"

#include <string>

class CMainWnd;
class CKeySetControlUI;

class CKeySetRoutes {
public:
    explicit CKeySetRoutes(CMainWnd& wnd) : m_wnd(wnd) {}

    void Register();
    void OnNotify(TNotifyUI& msg);
    // True when the hook message was a captured key for the key text.
    bool OnHookMessage(const std::string& name, WPARAM wParam, LPARAM lParam);

private:
    CKeySetControlUI* SelectedPanel();

    CMainWnd& m_wnd;
};
