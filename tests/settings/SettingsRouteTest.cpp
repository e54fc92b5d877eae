// The gear button of the main window opens the settings window with the
// attached simulated devices and their firmware versions.
#include "DemoWindowFixture.h"

#include "app/MainWnd.h"
#include "platform/StringConv.h"
#include "settings/AboutWnd.h"
#include "settings/SetWnd.h"
#include "settings/UpdateInfoListItemUI.h"

#include <QTimer>

namespace {

using SettingsRoute = CDemoWindowTest<CMainWnd>;

struct SSeenRow {
    std::wstring name;
    std::wstring version;
};

}  // namespace

TEST_F(SettingsRoute, GearButtonOpensTheWindowWithTheAttachedDevices)
{
    CMainWnd& wnd = Open();
    CSimDevice& mouse = Add(ESimKind::Mouse);
    CSimDevice& keyboard = Add(ESimKind::Keyboard);
    ASSERT_TRUE(mouse.PlugCable());
    ASSERT_TRUE(keyboard.PlugCable());
    ASSERT_TRUE(PumpUntil([&] {
        const auto v = wnd.DeviceFirmwareVersions();
        return v[0] != 0 && v[1] != 0;
    }, 5000));

    std::vector<SSeenRow> seen;
    int state = -1;
    bool modal = false;
    QTimer::singleShot(50, [&] {
        CSetWnd* set = CSetWnd::Current();
        if (!set)
            return;
        modal = set->IsModal();
        state = set->GetState();
        for (CUpdateInfoListItemUI* row : set->Rows()) {
            CPaintManagerUI* pm = set->GetPaintManager();
            seen.push_back({pm->FindSubControlByName(row, L"check_name_select")->GetText(),
                pm->FindSubControlByName(row, L"OldRev")->GetText()});
        }
        ClickControl(*set->GetPaintManager(), L"closebtn");
    });
    ASSERT_TRUE(ClickControl(*wnd.GetPaintManager(), L"setbtn"));
    EXPECT_TRUE(PumpUntil([] { return CSetWnd::Current() == nullptr; }));

    EXPECT_TRUE(modal);
    EXPECT_EQ(state, CSetWnd::kStateNoCheck) << "no update address in a fresh home";
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].name, L"MS");
    EXPECT_EQ(seen[0].version, L"V0102");
    EXPECT_EQ(seen[1].name, L"Vantoli");
    EXPECT_EQ(seen[1].version, L"V0102");
    EXPECT_EQ(seen[2].name, L"AP");
    EXPECT_EQ(seen[2].version, L"V1.0.0.0");
}

TEST_F(SettingsRoute, MenuCommandsOpenTheSettingsAndAboutWindows)
{
    CMainWnd& wnd = Open();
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
        wnd.SendMessage(UIMSG_MENUCLICK, reinterpret_cast<WPARAM>(&item), 0);
        EXPECT_TRUE(PumpUntil([] { return !CSetWnd::Current() && !CAboutWnd::Current(); }));
        EXPECT_EQ(settingsOpen, item == L"setwnd_menu") << ToUtf8(item);
        EXPECT_EQ(aboutOpen, item == L"about_menu") << ToUtf8(item);
    }
}
