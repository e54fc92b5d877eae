#pragma once
// The main window's handler of the keyboard's screen tab (the feature
// ScreenEditor): frames, drawing tools, colours, pictures and the upload.
// Each keyboard page gets its own editor the first time its screen tab shows.
#include "ui/UiTypes.h"

#include <map>
#include <memory>

class CMainWnd;
class CPelluxKeyboardDevice;
class CScreenEditor;

class CScreenRoutes {
public:
    explicit CScreenRoutes(CMainWnd& wnd);
    ~CScreenRoutes();

    void Register();
    // True when the notification was the screen tab's.
    bool OnNotify(TNotifyUI& msg);
    // A feature tab was selected: the screen tab builds its frame list the
    // first time it shows.
    void OnFeatureTab(TNotifyUI& msg);
    // The editor of a keyboard's page (made when create is set), or null.
    CScreenEditor* EditorOf(CPelluxKeyboardDevice* keyboard, bool create = false);
    // Every drawing window goes (the main window is closing).
    void CloseAll();

private:
    CPelluxKeyboardDevice* SelectedKeyboard();
    bool OnClick(CScreenEditor& editor, const std::wstring& name);
    void Message(const wchar_t* key);

    CMainWnd& m_wnd;
    std::map<CPelluxKeyboardDevice*, std::unique_ptr<CScreenEditor>> m_editors;
};
