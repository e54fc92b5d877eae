// The gear button of the main window opens the settings window with the
// attached simulated devices and their firmware versions.
#include "DemoWindowFixture.h"

#include "app/MainWnd.h"
#include "devices/DeviceOptionUI.h"
#include "devices/PelluxUSBDevice.h"
#include "platform/StringConv.h"
#include "settings/AboutWnd.h"
#include "settings/SetWnd.h"
#include "settings/UpdateInfoListItemUI.h"
#include "ui/ResourceManager.h"

#include "HostInput.h"
#include "TestSupport.h"
#include "app/AppMessages.h"
#include "panels/ColorSelectWnd.h"
#include "panels/MusicWnd.h"
#include "settings/MsgWnd.h"
#include "ui/MenuWnd.h"

#include <QApplication>
#include <QTimer>

#include <functional>
#include <type_traits>

namespace {

using SettingsRoute = CDemoWindowTest<CMainWnd>;

struct SSeenRow {
    std::wstring name;
    std::wstring version;
};

}  // namespace

// Three simulated devices are plugged in first. The settings window is only opened once the first
// two entries of DeviceFirmwareVersions are nonzero and a shown headset item has an open channel,
// so every row has something to show.
TEST_F(SettingsRoute, GearButtonOpensTheWindowWithTheAttachedDevices)
{
    CMainWnd& wnd = Open();
    CSimDevice& mouse = Add(ESimKind::Mouse);
    CSimDevice& keyboard = Add(ESimKind::Keyboard);
    CSimDevice& headset = Add(ESimKind::Headset);
    ASSERT_TRUE(mouse.PlugCable());
    ASSERT_TRUE(keyboard.PlugCable());
    ASSERT_TRUE(headset.PlugCable());
    // Returns the channel state of the first shown item whose device is a headset. It returns
    // false while no such item is listed.
    const auto headsetShown = [&wnd] {
        for (CDeviceOptionUI* item : wnd.DeviceItems())
            if (item->GetDevice() && item->GetDevice()->KindIndex() == DeviceTables::kKindHeadset && item->IsShown())
                return item->GetDevice()->Channel().IsOpen();
        return false;
    };
    // Both conditions must hold in the same pass. A nonzero entry means that device has reported
    // its firmware. The 5000 is the limit passed to PumpUntil.
    ASSERT_TRUE(PumpUntil([&] {
        const auto v = wnd.DeviceFirmwareVersions();
        return v[0] != 0 && v[1] != 0 && headsetShown();
    }, 5000));

    // These are filled by the timer callback while the settings window is open. They are only read
    // after it has closed.
    std::vector<SSeenRow> seen;
    int state = -1;
    bool modal = false;
    // The timer is armed before the click. The settings window runs modally, so the click below
    // does not return until the window closes, and this callback is what reads the rows and
    // presses closebtn from inside that loop.
    QTimer::singleShot(50, [&] {
        CSetWnd* set = CSetWnd::Current();
        // If no settings window is open 50 ms after arming, nothing is recorded. The size
        // assertion below then fails instead of the test hanging here.
        if (!set)
            return;
        modal = set->IsModal();
        state = set->GetState();
        for (CUpdateInfoListItemUI* row : set->Rows()) {
            CPaintManagerUI* pm = set->GetPaintManager();
            seen.push_back({pm->FindSubControlByName(row, L"check_name_select")->GetText(),
                pm->FindSubControlByName(row, L"OldRev")->GetText()});
        }
        // Closing the window is what lets the pending click on setbtn return.
        ClickControl(*set->GetPaintManager(), L"closebtn");
    });
    ASSERT_TRUE(ClickControl(*wnd.GetPaintManager(), L"setbtn"));
    // The window is gone only after its close has been processed, so the pump waits for that
    // before any assertion.
    EXPECT_TRUE(PumpUntil([] { return CSetWnd::Current() == nullptr; }));

    EXPECT_TRUE(modal);
    EXPECT_EQ(state, CSetWnd::kStateNoCheck) << "no update address in a fresh home";
    // There is one row per attached device plus one for the program: 3 + 1 = 4.
    ASSERT_EQ(seen.size(), 4u);
    // The names the device list shows.
    const auto text = [](const wchar_t* key) { return CResourceManager::Instance().GetText(key); };
    EXPECT_EQ(seen[0].name, text(L"ms_device_name_text"));
    EXPECT_EQ(seen[0].version, L"V0102");
    EXPECT_EQ(seen[1].name, text(L"kb_device_name_text"));
    EXPECT_EQ(seen[1].version, L"V0102");
    // The headset, which the update service offers nothing for, then the program.
    EXPECT_EQ(seen[2].name, text(L"hd_device_name_text"));
    // Only the leading "V" is checked for the headset, so the test does not depend on which
    // firmware the simulated headset reports.
    EXPECT_EQ(seen[2].version.substr(0, 1), L"V");
    EXPECT_EQ(seen[3].name, text(L"app_update_name_text"));
    EXPECT_EQ(seen[3].version, kBuildVersion);
}

TEST_F(SettingsRoute, MenuCommandsOpenTheSettingsAndAboutWindows)
{
    CMainWnd& wnd = Open();
    // Each literal is copied into a std::wstring because the message below carries the address of
    // item. SendMessage returns only after the command is handled, so item outlives its use.
    for (const std::wstring item : {L"setwnd_menu", L"about_menu"}) {
        bool settingsOpen = false;
        bool aboutOpen = false;
        QTimer::singleShot(50, [&] {
            if (CSetWnd* set = CSetWnd::Current()) {
                settingsOpen = set->IsModal();
                ClickControl(*set->GetPaintManager(), L"closebtn");
            }
            if (CAboutWnd* about = CAboutWnd::Current()) {
                aboutOpen = about->IsModal();
                ClickControl(*about->GetPaintManager(), L"closebtn");
            }
        });
        // For either command, SendMessage comes back only after the modal window it opened has
        // been closed by the timer above.
        wnd.SendMessage(UIMSG_MENUCLICK, reinterpret_cast<WPARAM>(&item), 0);
        EXPECT_TRUE(PumpUntil([] { return !CSetWnd::Current() && !CAboutWnd::Current(); }));
        // Exactly one of the two windows must have opened for each command, and it must have been
        // modal.
        EXPECT_EQ(settingsOpen, item == L"setwnd_menu") << ToUtf8(item);
        EXPECT_EQ(aboutOpen, item == L"about_menu") << ToUtf8(item);
    }
}

namespace {
// The open window of a kind, found among the program's windows.
template <class T> T* OpenWindowOf()
{
    // Hidden host widgets are skipped, so a window still being torn down behind a hidden host is
    // not reported as open.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* host = qobject_cast<CQtHostWidget*>(w); host && host->isVisible())
            if (auto* wnd = dynamic_cast<T*>(host->Window()))
                return wnd;
    // Returns nullptr when no visible host holds a window of type T.
    return nullptr;
}
CMenuWnd* OpenMenu() { return OpenWindowOf<CMenuWnd>(); }
}  // namespace

// Tray icon, right click, the menu's "about", then the about window's close
// button, all through the host: the menu that opened the about window is
// destroyed while its click is still being handled, and the program lives on.
TEST_F(SettingsRoute, AboutFromTheTrayMenuClosesByItsOwnButton)
{
    CMainWnd& wnd = Open();
    // The about command is run twice, with settings in between, so a second menu is opened after
    // the first one was destroyed mid-click.
    for (const std::wstring item : {L"about_menu", L"setwnd_menu", L"about_menu"}) {
        // This posts a right-button-up on the tray icon. The menu opens asynchronously, which is
        // why the next line pumps until it appears.
        wnd.PostMessage(kMsgTrayIcon, 0, WM_RBUTTONUP);
        ASSERT_TRUE(PumpUntil([] { return OpenMenu() != nullptr; })) << ToUtf8(item);
        CMenuWnd* menu = OpenMenu();
        bool closed = false;
        QTimer::singleShot(50, [&] {
            // Whichever child the menu item opened is closed. The about window is preferred if
            // both are open.
            CWindowWnd* child = CAboutWnd::Current() ? static_cast<CWindowWnd*>(CAboutWnd::Current())
                                                      : static_cast<CWindowWnd*>(CSetWnd::Current());
            if (child)
                closed = ClickThroughHost(*child, child->GetPaintManager()->FindControl(L"closebtn"));
        });
        // This click on the menu item only returns after the child window has closed. That is why
        // closed can be checked right after it.
        ASSERT_TRUE(ClickThroughHost(*menu, menu->GetPaintManager()->FindControl(item)));
        EXPECT_TRUE(closed) << ToUtf8(item);
        EXPECT_TRUE(PumpUntil([] { return !CAboutWnd::Current() && !CSetWnd::Current() && !OpenMenu(); }));
        // The extra pumping lets the destruction of the menu finish before the test checks that
        // the main window still exists.
        Pump(20);
        EXPECT_TRUE(wnd.IsWindow());
    }
}

// Each window that closes itself by its own button, clicked through the host.
TEST_F(SettingsRoute, WindowsCloseByTheirOwnButtonsThroughTheHost)
{
    CMainWnd& wnd = Open();
    // open returns the code the modal window ended with. current finds that window while it is
    // open, button is the control that closes it, and code is the result expected from open.
    struct SCase {
        const char* what;
        std::function<int()> open;
        std::function<CWindowWnd*()> current;
        const wchar_t* button;
        int code;
    };
    uint32_t colour = 0xFF00FF00;
    SAudioStyles styles;
    // The typed null pointer only carries the window type. The returned lambda looks that type up
    // among the open windows.
    const auto find = [](auto* none) {
        return [] { return static_cast<CWindowWnd*>(OpenWindowOf<std::remove_pointer_t<decltype(none)>>()); };
    };
    const SCase cases[] = {
        {"about", [&] { return CAboutWnd::Open(&wnd); }, find(static_cast<CAboutWnd*>(nullptr)), L"closebtn", 0},
        {"settings", [&] { return CSetWnd::Open(&wnd, 96, 0, {}, false); }, find(static_cast<CSetWnd*>(nullptr)),
            L"closebtn", 0},
        {"message box", [&] { return ShowMessageBox(&wnd, L"", L"message_text_5", 96, 1, 1); },
            find(static_cast<CMsgWnd*>(nullptr)), L"confirm_btn", 1},
        {"colour picker", [&] { return CColorSelectWnd::Pick(&wnd, colour, false, nullptr); },
            find(static_cast<CColorSelectWnd*>(nullptr)), L"closebtn", 0},
        {"music window", [&] { return MusicWnd::Open(&wnd, 96, styles); }, find(static_cast<MusicWnd*>(nullptr)),
            L"closebtn", 0},
    };
    for (const SCase& c : cases) {
        bool clicked = false;
        // As with the menu cases, the click must happen from the timer because open blocks until
        // the window has closed.
        QTimer::singleShot(50, [&] {
            if (CWindowWnd* w = c.current())
                clicked = ClickThroughHost(*w, w->GetPaintManager()->FindControl(c.button));
        });
        // The message box is closed by confirm_btn and is expected to end with 1. Every other
        // window here ends with 0 through closebtn.
        EXPECT_EQ(c.open(), c.code) << c.what;
        EXPECT_TRUE(clicked) << c.what;
        EXPECT_TRUE(PumpUntil([&] { return c.current() == nullptr; })) << c.what;
    }
    EXPECT_TRUE(wnd.IsWindow());
}
