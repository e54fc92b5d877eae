// The device pages as a user meets them in the main window: controls clicked
// by the pointer on the selected device's own page.
#include "DemoWindowFixture.h"
#include "ShellTestSupport.h"

#include "app/MainWnd.h"
#include "devices/PelluxUSBDevice.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/TabLayout.h"

#include <gtest/gtest.h>

#include <string>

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
