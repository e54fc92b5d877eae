#pragma once
// The small receiver interfaces a window or a control implements.
#include "ui/UiTypes.h"

#include <string>

class CControlUI;
class CPaintManagerUI;

// Receives every notification of a paint manager it is registered with.
class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

// Sees window messages before the window's own handling; handled = true stops them.
class IMessageFilterUI {
public:
    virtual ~IMessageFilterUI() = default;
    virtual LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) = 0;
};

// Creates the program's own control classes while a layout is built.
class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    virtual CControlUI* CreateControl(const std::wstring& className) = 0;
};

// Asked for a text key the loaded language file does not know.
class IQueryControlText {
public:
    virtual ~IQueryControlText() = default;
    virtual std::wstring QueryControlText(const std::wstring& key, const std::wstring& type) = 0;
};
