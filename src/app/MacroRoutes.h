#pragma once
// The main window's handler of the macro panel on the selected device's
// page: recording (the panel's time mode and the capture form of each
// command, the capture installed and removed), the macro list commands that
// reach the devices (deleting with its confirmations and the renumbering
// of every profile of the device type, renaming, import and export), the
// action menu ("macro_action", menu items by 0x479), and the captured keys
// and mouse buttons of the four recording forms.
#include "app/DeviceHook.h"
#include "ui/UiTypes.h"

#include <string>

class CMainWnd;
class CMacroControlUI;
class CPelluxUSBDevice;

class CMacroRoutes {
public:
    explicit CMacroRoutes(CMainWnd& wnd) : m_wnd(wnd) {}

    void Register();
    void OnNotify(TNotifyUI& msg);
    // A menu item of the recording and action menus; false for another item.
    bool OnMenuCommand(const std::wstring& item);
    // True when the hook message was one of the recorder's.
    bool OnHookMessage(const std::string& name, WPARAM wParam, LPARAM lParam);

    // The macro panel of a device's page, or null.
    static CMacroControlUI* PanelOf(CPelluxUSBDevice* device);

    // Deleting the selected macro, with both confirmations: -1 when nothing
    // was deleted, else the deleted macro's number.
    int DeleteSelectedMacro();

private:
    CMacroControlUI* SelectedPanel();
    bool StartRecording(const std::wstring& command);
    void StopRecording();
    void RenameSelectedMacro();
    void ImportMacro();
    void ExportMacro();
    void ShowActionMenu(CControlUI* button);
    // Every device's names again, and the selected device's key panel.
    void MacroListChanged();
    int Ask(const wchar_t* key, bool withCancel);

    CMainWnd& m_wnd;
};
