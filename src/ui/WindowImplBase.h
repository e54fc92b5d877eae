#pragma once
// The usual toolkit window: builds its tree from a skin layout on WM_CREATE,
// receives its paint manager's notifications, filters messages and creates
// custom classes through the builder callback. "windowinit" is sent (queued)
// after InitWindow. Buttons named "closebtn", "minbtn", "maxbtn", "restorebtn"
// work without code.
#include "ui/PaintManager.h"
#include "ui/UiInterfaces.h"
#include "ui/WindowWnd.h"

class WindowImplBase : public CWindowWnd, public INotifyUI, public IMessageFilterUI, public IDialogBuilderCallback {
public:
    WindowImplBase();
    ~WindowImplBase() override;

    CPaintManagerUI* GetPaintManager() override { return &m_pm; }
    // The layout: a file below the skin folder or a res.xml name.
    virtual std::wstring GetSkinFile() = 0;
    virtual void InitWindow() {}
    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(const std::wstring& className) override;
    LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    virtual LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);
    virtual LRESULT OnCreate();
    virtual LRESULT OnClose(WPARAM code, bool& handled);
    virtual LRESULT OnDestroy(bool& handled);
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

    // Shorthand for GetPaintManager()->FindControl.
    CControlUI* FindControl(const std::wstring& name) const { return m_pm.FindControl(name); }

    // The product's name, first in every window title.
    static constexpr const wchar_t* kProductName = L"Vantoli";
    // The message the main window sends its open windows when the language changed.
    static constexpr UINT kMsgLanguageChanged = 0xC11;
    // The title the taskbar and the window list show: the window's name in
    // the current language (a language key) after the product's name; an
    // empty key gives the product's name alone. It follows the language.
    void SetTitleKey(const std::wstring& key);

protected:
    // "maxbtn" and "restorebtn" follow the window's size state; a window that
    // was never maximised keeps the buttons its layout shows.
    void ShowMaximiseButtons(bool maximised);

    CPaintManagerUI m_pm;

private:
    void ApplyTitle();

    bool m_titleFromKey = false;
    std::wstring m_titleKey;
};
