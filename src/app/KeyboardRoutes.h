#pragma once
// The main window's handlers for the keyboard page: system settings (read
// the words, replace the changed field, store, save, and write the block for
// the settings the keyboard keeps), restoring the defaults, and a click on a
// key of the picture.
#include "ui/UiTypes.h"

#include <string>

class CMainWnd;
class CPelluxKeyboardDevice;

class CKeyboardRoutes {
public:
    explicit CKeyboardRoutes(CMainWnd& wnd) : m_wnd(wnd) {}

    // True when the notification was the keyboard's.
    bool OnNotify(TNotifyUI& msg);

private:
    CPelluxKeyboardDevice* SelectedKeyboard();
    bool OnSystemSetting(const std::wstring& name, TNotifyUI& msg);
    bool ResetRepeat();
    bool RestoreDefaults();

    CMainWnd& m_wnd;
};
