#pragma once
// The skin picker: a small borderless pop-up under the main window's
// "skinbtn" with the skin's pictures, plain colours, the user's own picture
// and the default skin. Each choice is announced through the skin-change
// notifier at once; the picker closes as soon as it loses the focus, and
// frees itself when its window is gone.
#include "ui/WindowImplBase.h"

#include <cstdint>
#include <string>

class CSkinFrame : public WindowImplBase {
public:
    // Creates the picker for the main window, placed under anchor (its right
    // edges lined up); without an anchor it stays where it was made. Closes
    // a picker that is open already. Null when no window could be made.
    static CSkinFrame* Open(CWindowWnd* mainWnd, CControlUI* anchor);
    // The picker that is open now, or null (tests).
    static CSkinFrame* Current();
    // Closes the open picker at once (the main window goes).
    static void CloseCurrent();

    std::wstring GetWindowClassName() const override { return L"UISkinFrame"; }
    std::wstring GetSkinFile() override { return L"XML/skin.xml"; }
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    LRESULT OnDestroy(bool& handled) override;
    void OnFinalMessage() override { delete this; }

    // The choices, as the picker's buttons make them.
    static void ChooseSkinPicture(const std::wstring& name);
    static void ChooseColor(uint32_t argb);
    static void ResetSkin();
    // The file dialog, then the copy of the chosen picture; a file that is
    // not a picture is refused with a message over owner.
    static void ChooseOwnPicture(CWindowWnd* owner);

    // Frames the tile of the background in use (the one main.ini keeps);
    // the other tiles wear their plain frame.
    void MarkCurrent();

    static constexpr UiColor kMarkColor = 0xFFE8304A;
    static constexpr UiColor kTileColor = 0xFF3A404C;

private:
    explicit CSkinFrame(CWindowWnd* mainWnd) : m_mainWnd(mainWnd) {}
    ~CSkinFrame() override;
    void PlaceUnder(CControlUI* anchor);

    CWindowWnd* m_mainWnd = nullptr;
};
