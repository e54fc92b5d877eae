#pragma once
// A pop-up menu built from a menu layout:
//   <Menu bkcolor="#FFFFFFFF"> <MenuElement name="exit" text="Exit"/> ... </Menu>
// (a <Window> root around it is accepted). A click on an entry sends
// UIMSG_MENUCLICK to the owner window with wParam = &name (during the send)
// and closes the menu; a click outside closes it too. The menu deletes itself.
#include "ui/WindowImplBase.h"

// Where the menu lies relative to its point.
enum : uint32_t { UI_MENU_ALIGN_LEFT = 2, UI_MENU_ALIGN_TOP = 4, UI_MENU_ALIGN_RIGHT = 8, UI_MENU_ALIGN_BOTTOM = 16 };

class CMenuWnd : public WindowImplBase {
public:
    CMenuWnd() = default;
    std::wstring GetWindowClassName() const override { return L"MenuWnd"; }
    std::wstring GetSkinFile() override { return m_skin; }

    // point in screen coordinates; align is a set of UI_MENU_ALIGN_* flags.
    bool Init(CWindowWnd* owner, const std::wstring& skin, UiPoint point, uint32_t align = UI_MENU_ALIGN_LEFT | UI_MENU_ALIGN_TOP);
    // The placement rule, for a menu of the given size.
    static UiRect PlaceMenu(UiPoint point, UiSize size, uint32_t align);
    // The same, kept inside the screen's usable area: a menu that would run
    // past an edge (a tray menu at a bottom panel) opens the other way from
    // its point, and what still sticks out is moved inside.
    static UiRect PlaceMenu(UiPoint point, UiSize size, uint32_t align, const UiRect& area);

    CControlUI* CreateControl(const std::wstring& className) override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage() override { delete this; }

private:
    CWindowWnd* m_owner = nullptr;
    std::wstring m_skin;
};
