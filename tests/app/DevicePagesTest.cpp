// The device pages as a user meets them in the main window: controls clicked
// by the pointer on the selected device's own page.
#include "DemoWindowFixture.h"
#include "ShellTestSupport.h"
#include "HostInput.h"

#include "app/MainWnd.h"
#include "devices/DeviceOptionUI.h"
#include "devices/MpDevicePowerUI.h"
#include "devices/PelluxUSBDevice.h"
#include "panels/DeviceProfileUI.h"
#include "platform/StringConv.h"
#include "ui/Progress.h"
#include "settings/MsgWnd.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/TabLayout.h"
#include "ui/qt/QtPlatform.h"
#include "platform/StringConv.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <cstdlib>

#include <string>
#include <vector>

namespace {

class DevicePages : public CDemoWindowTest<CMainWnd> {
protected:
    CPelluxUSBDevice& Show(ESimKind kind, int deviceKind)
    {
        CMainWnd& wnd = Open();
        EXPECT_TRUE(Add(kind).PlugCable());
        EXPECT_TRUE(PumpUntil([&] { return wnd.HasShownDevice(); }, 5000));
        Pump(300);
        m_device = wnd.Devices(deviceKind).at(0);
        EXPECT_EQ(wnd.FindSelectedDevice(), m_device);
        return *m_device;
    }
    CControlUI* Find(const std::wstring& name)
    {
        return m_wnd->GetPaintManager()->FindSubControlByName(m_device, name);
    }
    // A press and release at the centre of the device page's control.
    void Click(const std::wstring& name)
    {
        CPaintManagerUI& pm = *m_wnd->GetPaintManager();
        pm.DoLayout();
        CControlUI* c = Find(name);
        ASSERT_NE(c, nullptr) << "no control " << std::string(name.begin(), name.end());
        ASSERT_TRUE(c->IsVisible());
        const UiRect& rc = c->GetPos();
        const UiPoint pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        pm.OnMouseMove(pt);
        pm.OnButtonDown(pt);
        pm.OnButtonUp(pt);
        Pump();
    }
    bool IsSelected(const std::wstring& name)
    {
        auto* o = static_cast<COptionUI*>(Find(name)->GetInterface(L"Option"));
        return o && o->IsSelected();
    }
    int Page(const std::wstring& tab)
    {
        return static_cast<CTabLayoutUI*>(Find(tab)->GetInterface(L"TabLayout"))->GetCurSel();
    }

    CPelluxUSBDevice* m_device = nullptr;
};

}  // namespace

TEST_F(DevicePages, EveryFeatureTabOfTheMouseLeadsBackFromTheOverviewAndShootingPages)
{
    CPelluxUSBDevice& mouse = Show(ESimKind::Mouse, DeviceTables::kKindMouse);
    const wchar_t* const tabs[] = {L"deng_Op_tab", L"key_Op_tab", L"macro_Op_tab", L"system_Op_tab", L"cursor_Op_tab"};
    for (const wchar_t* page : {L"mouse_device_seting_option_1", L"mouse_device_seting_option_2"})
        for (int n = 0; n < 5; ++n) {
            // The tab is lit before the page is left: it is the one a user clicks again.
            Click(tabs[n]);
            ASSERT_TRUE(IsSelected(tabs[n]));
            ASSERT_EQ(mouse.GetFunctionPage(), n + 1);
            Click(page);
            ASSERT_NE(Page(L"mouse_device_seting_layout"), 0);
            for (const wchar_t* tab : tabs)
                EXPECT_FALSE(IsSelected(tab)) << "no feature is shown, so no tab is lit";

            Click(tabs[n]);
            EXPECT_EQ(Page(L"mouse_device_seting_layout"), 0) << "tab " << n << " is back on the picture's page";
            EXPECT_TRUE(IsSelected(tabs[n]));
            EXPECT_TRUE(IsSelected(L"mouse_device_seting_option_0"));
            EXPECT_EQ(mouse.GetFunctionPage(), n + 1);
        }

    // The page button of the picture lights the tab of the feature shown there.
    Click(L"macro_Op_tab");
    Click(L"mouse_device_seting_option_1");
    Click(L"mouse_device_seting_option_0");
    EXPECT_EQ(Page(L"mouse_device_seting_layout"), 0);
    EXPECT_TRUE(IsSelected(L"macro_Op_tab"));
    EXPECT_FALSE(IsSelected(L"deng_Op_tab"));
}

// The status area under the pages: a battery only for a device that reports
// one; the wired headset reports none and shows no bar, picture or number.
TEST_F(DevicePages, TheStatusAreaShowsABatteryOnlyForADeviceThatReportsOne)
{
    CMainWnd& wnd = Open();
    ASSERT_TRUE(Add(ESimKind::Headset).PlugCable());
    CSimDevice& keyboard = Add(ESimKind::Keyboard);
    keyboard.Firmware().SetBattery(64);
    ASSERT_TRUE(keyboard.PlugCable());
    ASSERT_TRUE(PumpUntil([&] { return wnd.IsMoreThanOneDeviceShown(); }, 5000));
    CPaintManagerUI& pm = *wnd.GetPaintManager();
    struct Case {
        int kind;
        bool battery;
        const wchar_t* value;
    };
    for (const Case& c : {Case{DeviceTables::kKindKeyboard, true, L"64%"}, Case{DeviceTables::kKindHeadset, false, L""}}) {
        // The user picks the device in the list: its status area comes into view.
        CPelluxUSBDevice* device = wnd.Devices(c.kind).at(0);
        for (CDeviceOptionUI* item : wnd.DeviceItems())
            if (item->GetDevice() == device) {
                CControlUI* select = pm.FindSubControlByName(item, L"device_select");
                ASSERT_NE(select, nullptr);
                pm.DoLayout();
                const UiRect& rc = select->GetPos();
                const UiPoint pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
                pm.OnMouseMove(pt);
                pm.OnButtonDown(pt);
                pm.OnButtonUp(pt);
                Pump();
            }
        ASSERT_EQ(wnd.FindSelectedDevice(), device);
        CMpDevicePowerUI* power = device->PowerControl();
        ASSERT_NE(power, nullptr);
        auto find = [&](const wchar_t* name) { return pm.FindSubControlByName(power, name); };
        if (c.battery)
            ASSERT_TRUE(PumpUntil([&] { return find(L"device_power_value")->GetText() == c.value; }, 3000));
        else
            Pump(500);  // well past the first status poll of a device that has one
        EXPECT_EQ(find(L"device_power_value")->GetText(), c.value) << c.kind;
        EXPECT_EQ(find(L"device_Power_progress")->IsVisible(), c.battery) << c.kind;
        EXPECT_EQ(find(L"device_power_status")->GetBkImage().empty(), !c.battery) << c.kind;
        if (c.battery)
            EXPECT_EQ(static_cast<CProgressUI*>(find(L"device_Power_progress")->GetInterface(L"Progress"))->GetValue(), 36);
    }
}

// The profile bar's fold-out row of commands opens in place of the feature
// tabs, and whatever the bar shows stays inside it.
TEST_F(DevicePages, TheProfileCommandRowAndTheFeatureTabsEachFitTheProfileBar)
{
    Show(ESimKind::Keyboard, DeviceTables::kKindKeyboard);
    CPaintManagerUI& pm = *m_wnd->GetPaintManager();
    CControlUI* bar = Find(L"DeviceProfileItem");
    ASSERT_NE(bar, nullptr);
    auto shownOutside = [&] {
        pm.DoLayout();
        std::vector<std::wstring> outside;
        const UiRect& b = bar->GetPos();
        for (const wchar_t* name : {L"device_add_btn", L"device_sub_btn", L"device_copy_btn", L"device_import_btn",
                                    L"device_export_btn", L"device_reset_btn", L"deng_Op_tab", L"key_Op_tab",
                                    L"macro_Op_tab", L"system_Op_tab", L"cursor_Op_tab", L"screen_Op_tab"}) {
            CControlUI* c = Find(name);
            bool shown = c != nullptr;
            for (CControlUI* p = c; p && shown; p = p->GetParent())
                shown = p->IsVisible();
            if (shown && (c->GetPos().right > b.right || c->GetPos().left < b.left))
                outside.push_back(name);
        }
        return outside;
    };
    int tabs = 0;
    for (const wchar_t* name : {L"deng_Op_tab", L"key_Op_tab", L"macro_Op_tab", L"system_Op_tab", L"cursor_Op_tab", L"screen_Op_tab"})
        tabs += Find(name)->IsVisible() ? 1 : 0;
    ASSERT_GE(tabs, 5) << "the keyboard's tabs";
    EXPECT_TRUE(shownOutside().empty()) << "closed";

    pm.DoLayout();
    const UiRect firstTab = Find(L"deng_Op_tab")->GetPos();
    Click(L"profile_fun_spread_btn");
    ASSERT_TRUE(Find(L"profile_menu_layout")->IsVisible());
    EXPECT_TRUE(Find(L"device_reset_btn")->IsVisible());
    EXPECT_FALSE(Find(L"profile_name_layout")->IsVisible()) << "the name controls make room";
    EXPECT_TRUE(Find(L"profile_tab_layout")->IsVisible());
    const auto open = shownOutside();
    EXPECT_TRUE(open.empty()) << open.size() << " controls run off the bar";
    EXPECT_EQ(Find(L"deng_Op_tab")->GetPos(), firstTab) << "the tabs stay where they were";

    Click(L"profile_fun_spread_btn");
    EXPECT_FALSE(Find(L"profile_menu_layout")->IsVisible());
    EXPECT_TRUE(Find(L"profile_tab_layout")->IsVisible());
    EXPECT_TRUE(shownOutside().empty());
    // A tab still works after the row folded back.
    Click(L"system_Op_tab");
    EXPECT_EQ(m_device->GetFunctionPage(), 4);
}

// A user opens the row of profile commands, then clicks the lighting tab:
// the tab is selected, the row folds back and no profile was made.
TEST_F(DevicePages, AClickOnATabWhileTheProfileRowIsOpenReachesTheTab)
{
    Show(ESimKind::Keyboard, DeviceTables::kKindKeyboard);
    auto* panel = static_cast<CDeviceProfileUI*>(Find(L"DeviceProfileItem")->GetInterface(L"DeviceProfile"));
    ASSERT_NE(panel, nullptr);
    Click(L"system_Op_tab");
    ASSERT_EQ(m_device->GetFunctionPage(), 4);
    const int profiles = panel->GetProfileCount();

    Click(L"profile_fun_spread_btn");
    ASSERT_TRUE(panel->IsProfileMenuVisible());
    const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR");
    const std::string folder = dir && *dir ? std::string(dir) : m_home.Path();
    EXPECT_TRUE(CQtPlatform::SaveWindowToPng(m_wnd.get(), FromUtf8(folder + "/profile_row_open.png")));
    Click(L"deng_Op_tab");
    EXPECT_EQ(m_device->GetFunctionPage(), 1);
    EXPECT_TRUE(IsSelected(L"deng_Op_tab"));
    EXPECT_FALSE(panel->IsProfileMenuVisible());
    EXPECT_EQ(panel->GetProfileCount(), profiles);

    // A press on the page below folds it too.
    Click(L"profile_fun_spread_btn");
    ASSERT_TRUE(panel->IsProfileMenuVisible());
    Click(L"deng_light_slider");
    EXPECT_FALSE(panel->IsProfileMenuVisible());
    EXPECT_EQ(panel->GetProfileCount(), profiles);
}

// The pointer page's buttons to the desktop's own mouse settings: on a
// desktop without such a program a click says so instead of doing nothing.
TEST_F(DevicePages, TheDesktopMouseSettingsButtonsSayWhenTheDesktopHasNone)
{
    Show(ESimKind::Mouse, DeviceTables::kKindMouse);
    Click(L"system_Op_tab");  // the mouse's pointer page
    const char* before = std::getenv("PATH");
    const std::string savedPath = before ? before : "";
    setenv("PATH", m_home.Path().c_str(), 1);  // a folder with no settings program in it
    for (const wchar_t* button : {L"windowdeviceset_0", L"windowdeviceset_1"}) {
        std::wstring shown;
        bool seen = false;
        QTimer::singleShot(50, [&] {
            CMsgWnd* box = CMsgWnd::Current();
            if (!box)
                return;
            seen = true;
            shown = box->FindControl(L"MessageText")->GetText();
            ClickControl(*box->GetPaintManager(), L"confirm_btn");
        });
        Click(button);
        EXPECT_TRUE(seen) << "a message for " << std::string(button, button + 17);
        EXPECT_EQ(shown, CResourceManager::Instance().GetText(L"ms_no_desktop_settings"));
        EXPECT_NE(shown, L"ms_no_desktop_settings") << "the text is in the language file";
    }
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(CMsgWnd::Current(), nullptr);
}

// The device list: a click on a device's name selects it as a click on its
// picture does, through the host as the pointer gives it.
TEST_F(DevicePages, ClickingADevicesNameInTheListSelectsIt)
{
    CMainWnd& wnd = Open();
    ASSERT_TRUE(Add(ESimKind::Headset).PlugCable());
    ASSERT_TRUE(Add(ESimKind::Keyboard).PlugCable());
    ASSERT_TRUE(PumpUntil([&] { return wnd.IsMoreThanOneDeviceShown(); }, 5000));
    Pump(300);
    CPaintManagerUI& pm = *wnd.GetPaintManager();
    for (int kind : {DeviceTables::kKindKeyboard, DeviceTables::kKindHeadset, DeviceTables::kKindKeyboard}) {
        CPelluxUSBDevice* device = wnd.Devices(kind).at(0);
        CDeviceOptionUI* item = nullptr;
        for (CDeviceOptionUI* i : wnd.DeviceItems())
            if (i->GetDevice() == device)
                item = i;
        ASSERT_NE(item, nullptr);
        CControlUI* name = pm.FindSubControlByName(item, L"device_select_name");
        ASSERT_NE(name, nullptr);
        ASSERT_TRUE(ClickThroughHost(wnd, name));
        Pump();
        EXPECT_EQ(wnd.FindSelectedDevice(), device) << kind;
        EXPECT_TRUE(item->IsSelected()) << kind;
    }
}

// One version, the build's, in the main window's corner.
TEST_F(DevicePages, TheMainWindowShowsTheBuildsVersionInItsLanguage)
{
    CMainWnd& wnd = Open();
    for (int language : {0, 1}) {
        wnd.SwitchLanguage(language);
        const std::wstring shown = wnd.GetPaintManager()->FindControl(L"version_text")->GetText();
        EXPECT_EQ(shown, CResourceManager::Instance().GetText(L"software_rev_text") + FromUtf8(VANTOLI_VERSION)) << language;
        EXPECT_NE(CResourceManager::Instance().GetText(L"software_rev_text"), L"software_rev_text");
    }
}
