#pragma once
// The main window's handlers for the keyboard page: system settings (read
// the words, replace the changed field, store, save, and write the block for
// the settings the keyboard keeps) and restoring the defaults: the handlers
// of the features KeyboardSystem and RestoreDefaults.
#include "ui/UiTypes.h"

#include <string>

class CMainWnd;
class CPelluxKeyboardDevice;

class CKeyboardRoutes {
public:
    explicit CKeyboardRoutes(CMainWnd& wnd) : m_wnd(wnd) {}

    // Registers the handlers of the keyboard's features with the window.
    void Register();
    // True when the notification was the keyboard's.
    bool OnNotify(TNotifyUI& msg);

private:
    CPelluxKeyboardDevice* SelectedKeyboard();
    bool OnSystemSetting(const std::wstring& name, TNotifyUI& msg);
    bool ResetRepeat();
    bool RestoreDefaults();

    CMainWnd& m_wnd;
};
