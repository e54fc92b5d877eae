// The mouse page in an offscreen main window with a simulated mouse: the
// picture's controls, the settings pages and the lighting, key-assignment
// and macro panels driven by control name down to the mouse's memory and the
// profile file, the desktop settings opener, restarts (in demo mode and with
// the mouse behind its receiver), and screenshots.
#include "../../app/DemoWindowFixture.h"
#include "../../app/ShellTestSupport.h"
#include "TestSupport.h"
#include "app/MainWnd.h"
#include "devices/DeviceOptionUI.h"
#include "devices/keyboard/KeyMap.h"
#include "devices/mouse/PelluxMouseDevice.h"
#include "macros/MacroDocuments.h"
#include "macros/MacroImage.h"
#include "panels/DeviceKeyButtonUI.h"
#include "panels/DeviceProfileUI.h"
#include "panels/KeySetControlUI.h"
#include "panels/MacroControlUI.h"
#include "panels/MouseSettingPanel.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"
#include "sim/SimDemo.h"
#include "sim/SimDevice.h"
#include "sim/SimFirmwareFacts.h"
#include "app/AppMessages.h"
#include "ui/CheckBox.h"
#include "ui/Combo.h"
#include "ui/Edit.h"
#include "ui/List.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"
#include "ui/ResourceManager.h"
#include "ui/TabLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace {

using Bytes = std::vector<uint8_t>;

class MousePage : public CDemoWindowTest<CMainWnd> {
protected:
    void TearDown() override
    {
        CMouseSettingPanel::SetColourPicker(nullptr);
        CDemoWindowTest<CMainWnd>::TearDown();
    }
    // The window with a mouse on its cable, or behind its receiver with
    // m_receiver set (its information block changed first when info is
    // given), connected and shown, the DPI page selected. Again after a
    // restart: the same mouse.
    CPelluxMouseDevice& Connect(const Bytes& scale = {})
    {
        CMainWnd& wnd = Open();
        if (!m_sim) {
            m_sim = &Add(ESimKind::Mouse);
            if (!scale.empty())
                EXPECT_TRUE(m_sim->Firmware().PresetMemory(ESimMemory::DeviceInfo, 9, scale));
            EXPECT_TRUE(m_receiver ? m_sim->PlugReceiver() : m_sim->PlugCable());
        }
        EXPECT_TRUE(PumpUntil([&] { return wnd.HasShownDevice(); }, 5000));
        m_mouse = static_cast<CPelluxMouseDevice*>(wnd.Devices(DeviceTables::kKindMouse).at(0));
        EXPECT_TRUE(PumpUntil([&] { return m_mouse->SlotCount() > 0 && !m_mouse->GetProfileFileName().empty(); }, 5000));
        Pump(50);
        m_mouse->SelectFunctionPage(5);
        Pump(50);
        return *m_mouse;
    }
    CControlUI* Find(const std::wstring& name) { return m_wnd->GetPaintManager()->FindSubControlByName(m_mouse, name); }
    template <typename T>
    T* Get(const std::wstring& name, const wchar_t* iface)
    {
        CControlUI* c = Find(name);
        return c ? static_cast<T*>(c->GetInterface(iface)) : nullptr;
    }
    CCheckBoxUI* Check(const std::wstring& name) { return Get<CCheckBoxUI>(name, L"CheckBox"); }
    CProgressUI* Slider(const std::wstring& name) { return Get<CProgressUI>(name, L"Progress"); }
    // A click in the middle of the mouse page's control, as the user makes it.
    bool Click(const std::wstring& name)
    {
        CControlUI* c = Find(name);
        if (!c || !c->IsVisible())
            return false;
        CPaintManagerUI& pm = *m_wnd->GetPaintManager();
        pm.DoLayout();
        const UiRect& rc = c->GetPos();
        const UiPoint pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        pm.OnMouseMove(pt);
        pm.OnButtonDown(pt);
        pm.OnButtonUp(pt);
        Pump();
        return true;
    }
    // The slider let go at a position.
    void Release(const std::wstring& slider, int position)
    {
        Slider(slider)->SetValue(position);
        m_wnd->GetPaintManager()->SendNotify(Find(slider), L"valuechanged");
        Pump();
    }
    // Text typed into an edit that then loses the focus.
    void Type(const std::wstring& edit, const std::wstring& text)
    {
        Find(edit)->SetText(text);
        m_wnd->GetPaintManager()->SendNotify(Find(edit), L"killfocus");
        Pump();
    }
    CComboUI* Combo(const std::wstring& name) { return Get<CComboUI>(name, L"Combo"); }
    // The user's pick in a combo, with its notification.
    void Pick(const std::wstring& combo, int item)
    {
        ASSERT_TRUE(Combo(combo)->SelectItem(item, true)) << ToUtf8(combo);
        Pump();
    }
    // The function item whose number (user data) is f.
    void PickFunction(int f)
    {
        CComboUI* functions = Combo(L"keyset_function_combo");
        for (int i = 0; i < functions->GetCount(); ++i)
            if (functions->GetItemAt(i)->GetUserData() == std::to_wstring(f))
                return Pick(L"keyset_function_combo", i);
        FAIL() << "no function " << f;
    }
    void Menu(const std::wstring& item)
    {
        m_wnd->SendMessage(kMsgMenuCommand, reinterpret_cast<WPARAM>(&item), 0);
        Pump();
    }
    // The three bytes of button b's slot in the mouse's key table.
    Bytes SlotBytes(int b)
    {
        const size_t s = m_mouse->ButtonSlots()[static_cast<size_t>(b)];
        return m_sim->Firmware().ReadMemory(ESimMemory::KeyTable, 3 * s, 3);
    }
    Json::Value Section() { return CJsonFile().ReadJsonValue(m_mouse->GetProfileFileName())["Device"][0]; }
    uint8_t PageByte(int n) { return m_sim->Firmware().ReadMemory(ESimMemory::Parameters, static_cast<size_t>(n), 1)[0]; }

    CSimDevice* m_sim = nullptr;
    CPelluxMouseDevice* m_mouse = nullptr;
    bool m_receiver = false;
};

TEST_F(MousePage, ThePictureHoldsElevenButtonsFifteenLedsTheStripAndTheLogo)
{
    CPelluxMouseDevice& mouse = Connect();
    for (int b = 0; b < CPelluxMouseDevice::kButtonCount; ++b) {
        ASSERT_NE(mouse.KeyButton(b), nullptr) << b;
        // Each button's hint: its name, then what it does.
        EXPECT_EQ(mouse.KeyButton(b)->GetToolTip().find(mouse.Translate(MouseButtons::Buttons[b].textKey)), 0u) << b;
    }
    for (int i = 0; i < CPelluxMouseDevice::kLedCount; ++i) {
        EXPECT_NE(mouse.LightButton(i), nullptr) << i;
        EXPECT_NE(mouse.StripLight(i), nullptr) << i;
    }
    ASSERT_NE(mouse.LogoLight(), nullptr);
    EXPECT_EQ(mouse.SelectPanel(), Find(L"mouse_device_key_light"));
    EXPECT_EQ(mouse.StripPanel(), Find(L"mouse_light_strip"));
    auto* list = Get<CListUI>(L"device_setkeyinfo_list", L"List");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), CPelluxMouseDevice::kButtonCount);
    for (int b = 0; b < CPelluxMouseDevice::kButtonCount; ++b)
        EXPECT_TRUE(list->GetItemAt(b)->IsVisible()) << b;
    // The logo's hint names the running effect.
    const std::wstring logo = mouse.LogoLight()->GetToolTip();
    EXPECT_EQ(logo.find(L"Logo\n"), 0u);
    EXPECT_NE(logo.find(mouse.Translate(L"Overall_Light_Set")), std::wstring::npos);

    // The mouse's own names of the tabs of its pointer and DPI pages.
    EXPECT_EQ(Find(L"system_Op_tab")->GetText(), mouse.Translate(L"ms_tab_pointer"));
    EXPECT_EQ(Find(L"cursor_Op_tab")->GetText(), L"DPI");

    // The page buttons switch the pages; a feature tab comes back to the picture.
    ASSERT_TRUE(Click(L"mouse_device_seting_option_1"));
    EXPECT_EQ(Get<CTabLayoutUI>(L"mouse_device_seting_layout", L"TabLayout")->GetCurSel(), 1);
    EXPECT_TRUE(mouse.StripLight(0)->IsVisible());
    mouse.SelectFunctionPage(1);
    EXPECT_EQ(Get<CTabLayoutUI>(L"mouse_device_seting_layout", L"TabLayout")->GetCurSel(), 0);
    EXPECT_FALSE(Find(L"device_tishi_info")->IsVisible());
}

TEST_F(MousePage, DpiPositionsShowAndTypeBackAsTheScaleSays)
{
    // Sensor 0x1234, 50 DPI per position, highest position 200, lowest 100 DPI.
    CPelluxMouseDevice& mouse = Connect({0x34, 0x12, 50, 200, 0, 100, 0});
    ASSERT_EQ(mouse.DpiStep(), 50);
    Release(L"DPI_slider_0", 10);
    EXPECT_EQ(Find(L"DPI_edit_0")->GetText(), L"600");
    EXPECT_EQ(Section()["DPIStages"]["StageDPIs"][0]["StageDPIX"].asInt(), 10);
    EXPECT_EQ(PageByte(14 + 2), 10);

    struct Case {
        const wchar_t* typed;
        int position;
        const wchar_t* shown;
    };
    for (const Case& c : {Case{L"630", 10, L"600"}, Case{L"0", 0, L"100"}, Case{L"", 0, L"100"}, Case{L"20000", 200, L"10100"}}) {
        Type(L"DPI_edit_2", c.typed);
        EXPECT_EQ(Slider(L"DPI_slider_2")->GetValue(), c.position) << ToUtf8(c.typed);
        EXPECT_EQ(Find(L"DPI_edit_2")->GetText(), c.shown) << ToUtf8(c.typed);
        EXPECT_EQ(Section()["DPIStages"]["StageDPIs"][2]["StageDPIX"].asInt(), c.position) << ToUtf8(c.typed);
        EXPECT_EQ(PageByte(14 + 18 + 2) | PageByte(14 + 18 + 3) << 8, c.position) << ToUtf8(c.typed);
    }
    // The overview's second set shows the same stage.
    EXPECT_EQ(Slider(L"halvo_DPI_slider_2")->GetValue(), 200);
    EXPECT_EQ(Find(L"halvo_DPI_edit_2")->GetText(), L"10100");
}

TEST_F(MousePage, TheTwoSlopeSensorShowsPositionFiftyAs5300AndTypesItBack)
{
    CPelluxMouseDevice& mouse = Connect();  // the simulated mouse's sensor 0x3325, 100 per position
    ASSERT_EQ(mouse.SensorId(), 0x3325);
    m_wnd->GetPaintManager()->SendNotify(Find(L"DPI_slider_1"), L"movevaluechanged");
    Slider(L"DPI_slider_1")->SetValue(50);
    m_wnd->GetPaintManager()->SendNotify(Find(L"DPI_slider_1"), L"movevaluechanged");
    Pump();
    EXPECT_EQ(Find(L"DPI_edit_1")->GetText(), L"5300");
    Type(L"DPI_edit_1", L"5300");
    EXPECT_EQ(Slider(L"DPI_slider_1")->GetValue(), 50);
    EXPECT_EQ(Section()["DPIStages"]["StageDPIs"][1]["StageDPIX"].asInt(), 50);
}

TEST_F(MousePage, DisablingFourStagesLeavesTheLastCheckUnclickable)
{
    CPelluxMouseDevice& mouse = Connect();
    const int active = mouse.ActiveDpiStage();
    for (int n = 0; n < 5; ++n) {
        if (n == active)
            continue;
        ASSERT_TRUE(Check(L"DPI_enable_check_" + std::to_wstring(n))->IsEnabled()) << n;
        ASSERT_TRUE(Click(L"DPI_enable_check_" + std::to_wstring(n)));
        EXPECT_FALSE(Check(L"DPI_enable_check_" + std::to_wstring(n))->GetCheck()) << n;
        EXPECT_FALSE(Find(L"DPI_layout_" + std::to_wstring(n))->IsEnabled()) << n;
        EXPECT_EQ(PageByte(14 + 9 * n), 0) << n;
        EXPECT_EQ(Section()["DPIStages"]["StageDPIs"][n]["StageActive"].asInt(), 0) << n;
    }
    EXPECT_TRUE(Check(L"DPI_enable_check_" + std::to_wstring(active))->GetCheck());
    EXPECT_FALSE(Check(L"DPI_enable_check_" + std::to_wstring(active))->IsEnabled());
    // A disabled stage comes back with its check.
    const int other = active == 0 ? 1 : 0;
    ASSERT_TRUE(Click(L"DPI_enable_check_" + std::to_wstring(other)));
    EXPECT_TRUE(Find(L"DPI_layout_" + std::to_wstring(other))->IsEnabled());
    EXPECT_EQ(PageByte(14 + 9 * other), 1);
    EXPECT_FALSE(Check(L"DPI_enable_check_" + std::to_wstring(active))->IsEnabled());
}

TEST_F(MousePage, TheActiveStagesEnableCheckCannotBeClicked)
{
    CPelluxMouseDevice& mouse = Connect();
    ASSERT_TRUE(Click(L"DPI_select_check_2"));
    EXPECT_EQ(mouse.ActiveDpiStage(), 2);
    EXPECT_EQ(PageByte(12), 2);
    EXPECT_EQ(Section()["DPIStages"]["StageActive"].asInt(), 2);
    EXPECT_FALSE(Check(L"DPI_enable_check_2")->IsEnabled());
    EXPECT_TRUE(Check(L"DPI_enable_check_0")->IsEnabled());
    ASSERT_TRUE(Click(L"DPI_enable_check_2"));
    EXPECT_TRUE(Check(L"DPI_enable_check_2")->GetCheck());
    EXPECT_EQ(PageByte(14 + 18), 1);
    for (int n = 0; n < 5; ++n)
        EXPECT_EQ(Get<COptionUI>(L"DPI_select_check_" + std::to_wstring(n), L"Option")->IsSelected(), n == 2) << n;
}

TEST_F(MousePage, StageColourPollingRateAndPointerOptionsGoWhereTheyBelong)
{
    Connect();
    CMouseSettingPanel::SetColourPicker([](CWindowWnd*, uint32_t& colour) {
        colour = 0xFF112233;
        return true;
    });
    ASSERT_TRUE(Click(L"DPI_color_option_3"));
    EXPECT_EQ(Find(L"DPI_color_option_3")->GetBkColor(), 0xFF112233u);
    EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 14 + 27 + 6, 3), (Bytes{0x11, 0x22, 0x33}));
    EXPECT_EQ(Section()["DPIStages"]["StageDPIs"][3]["StageColorG"].asInt(), 0x22);
    // A cancelled pick changes nothing.
    CMouseSettingPanel::SetColourPicker([](CWindowWnd*, uint32_t& colour) {
        colour = 0xFFFFFFFF;
        return false;
    });
    ASSERT_TRUE(Click(L"DPI_color_option_3"));
    EXPECT_EQ(Find(L"DPI_color_option_3")->GetBkColor(), 0xFF112233u);

    ASSERT_TRUE(Click(L"polling_rate_option_4"));
    EXPECT_EQ(PageByte(11), 4);
    EXPECT_EQ(Section()["ReportStages"]["StageActive"].asInt(), 4);

    // Pointer options: the profile only.
    m_mouse->SelectFunctionPage(4);
    Pump();
    const uint32_t writes = m_sim->Firmware().CommandCount(0x06);
    Release(L"pointer_speed_slider", 15);
    Release(L"double_click_slider", 650);
    ASSERT_TRUE(Click(L"scrolls_page_check"));
    EXPECT_EQ(Section()["SystemStages"]["ScorllPage"].asInt(), 1);
    Release(L"scroll_speed_slider", 7);  // the wheel's lines clear the page option
    const Json::Value stages = Section()["SystemStages"];
    EXPECT_EQ(stages["MouseSpeed"].asInt(), 15);
    EXPECT_EQ(stages["DoubleClickTime"].asInt(), 650);
    EXPECT_EQ(stages["WheelScorlllinse"].asInt(), 7);
    EXPECT_EQ(stages["ScorllPage"].asInt(), 0);
    EXPECT_FALSE(Check(L"scrolls_page_check")->GetCheck());
    EXPECT_EQ(m_sim->Firmware().CommandCount(0x06), writes);
    // The keyboard's polling options on its own page are not the mouse's.
    EXPECT_EQ(PageByte(11), 4);
}

TEST_F(MousePage, AStageChosenOnTheMouseIsTickedOnThePage)
{
    Connect();
    ASSERT_TRUE(m_sim->SelectOnboardProfile(0, 3));  // 0x1130
    EXPECT_TRUE(PumpUntil([&] { return Get<COptionUI>(L"DPI_select_check_3", L"Option")->IsSelected(); }, 3000));
    EXPECT_FALSE(Get<COptionUI>(L"DPI_select_check_1", L"Option")->IsSelected());
    EXPECT_FALSE(Check(L"DPI_enable_check_3")->IsEnabled());
    EXPECT_EQ(Section()["DPIStages"]["StageActive"].asInt(), 3);
}

// The three panels of the mouse page, driven by control name with the mouse
// behind its receiver: the lighting panel shows the mouse's modes with the
// mouse's groups and writes its page, the key-assignment panel remaps a
// button and puts a macro on another, and all of it is in the mouse and on
// the page again after a restart.
TEST_F(MousePage, LightingKeyAndMacroPanelsReachTheMouseBehindItsReceiverAndSurviveARestart)
{
    m_receiver = true;
    CPelluxMouseDevice& mouse = Connect();
    ASSERT_TRUE(mouse.Channel().IsReceiverMode());

    // Lighting: the mouse's own ten modes; off leaves only the effect group.
    mouse.SelectFunctionPage(1);
    Pump();
    ASSERT_EQ(Combo(L"light_combo_modeSelect")->GetCount(), static_cast<int>(mouse.LightModeNames().size()));
    ASSERT_EQ(mouse.LightModeNames().size(), 10u);
    Pick(L"light_combo_modeSelect", 9);
    EXPECT_TRUE(Find(L"lighteffect_layout")->IsEnabled());
    for (const wchar_t* group : {L"deng_7color_check", L"deng_color_layout", L"colorpallet_layout", L"deng_fx_layout",
                                 L"deng_light_layout", L"deng_speed_layout"})
        EXPECT_FALSE(Find(group)->IsEnabled()) << ToUtf8(group);
    EXPECT_EQ(PageByte(1), mouse.LightModeValues()[9]);
    // Steady colour: colour and brightness, no speed (the keyboard's mode 3 has one).
    Pick(L"light_combo_modeSelect", 3);
    EXPECT_TRUE(Find(L"deng_light_layout")->IsEnabled());
    EXPECT_TRUE(Find(L"colorpallet_layout")->IsEnabled());
    EXPECT_FALSE(Find(L"deng_speed_layout")->IsEnabled());
    Type(L"deng_edit_R", L"300");
    EXPECT_EQ(Find(L"deng_edit_R")->GetText(), L"255");
    Type(L"deng_edit_G", L"52");
    Type(L"deng_edit_B", L"18");
    Release(L"deng_light_slider", 2);
    const Bytes lit{mouse.LightModeValues()[3], 2};
    EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 1, 2), lit);
    EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 6, 3), (Bytes{255, 52, 18}));
    EXPECT_EQ(Section()["LightInfo"]["SelectItem"].asInt(), 3);

    // Two macros, the second one played by the forward button.
    mouse.SelectFunctionPage(3);
    Pump();
    auto* macros = static_cast<CMacroControlUI*>(Find(L"MacroControlItem")->GetInterface(L"MacroControl"));
    ASSERT_NE(macros, nullptr);
    ASSERT_TRUE(Click(L"macro_btn_name_add"));
    Menu(L"left_click");
    ASSERT_TRUE(Click(L"macro_btn_name_add"));
    Menu(L"right_click");
    ASSERT_EQ(macros->Documents().Count(), 2);
    const std::vector<Json::Value> played = macros->Documents().LoadEvents(1);
    ASSERT_FALSE(played.empty());

    // The back button becomes a left button; the forward button plays the
    // second macro, which the mouse gets as its only one, number 0.
    ASSERT_TRUE(Click(L"key_4"));
    EXPECT_EQ(mouse.SelectedKey(), 4);
    ASSERT_TRUE(Find(L"KeySetControlItem")->IsVisible());
    PickFunction(CKeySetControlUI::kMouseButton);
    Pick(L"keyset_mousekey_combo", 0);
    ASSERT_TRUE(Click(L"key_3"));
    PickFunction(CKeySetControlUI::kMacro);
    ASSERT_EQ(Combo(L"keyset_macro_combo")->GetCount(), 2);
    Pick(L"keyset_macro_combo", 1);
    Pick(L"keyset_macro_over_combo", 0);
    ASSERT_TRUE(Click(L"key_butt_prosave"));
    const Bytes image = MacroImage::Build({played});
    auto inMouse = [&] {
        EXPECT_EQ(SlotBytes(4), (Bytes{0x10, 1, 0}));
        EXPECT_EQ(SlotBytes(3), (Bytes{0x70, 0, 0}));
        EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Macros, 0, image.size()), image);
        EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 1, 2), lit);
        EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 6, 3), (Bytes{255, 52, 18}));
    };
    inMouse();
    // The profile keeps the macro's own number; the hints name the new functions.
    EXPECT_EQ(mouse.KeyList().at(3).Assignment(), 0x700100);
    EXPECT_EQ(mouse.KeyList().at(4).Assignment(), 0x100100);
    EXPECT_NE(mouse.KeyButton(3)->GetToolTip().find(macros->Documents().Name(1)), std::wstring::npos);
    // A gun key names one of the four guns of the recoil data.
    ASSERT_TRUE(Click(L"key_10"));
    PickFunction(CKeySetControlUI::kGunKey);
    ASSERT_EQ(Combo(L"keyset_gunkey_combo")->GetCount(), 4);
    EXPECT_EQ(Combo(L"keyset_gunkey_combo")->GetItemAt(2)->GetText(), mouse.Translate(L"shoot_gun_2"));
    EXPECT_NE(Combo(L"keyset_gunkey_combo")->GetItemAt(2)->GetText(), L"shoot_gun_2");
    Pick(L"keyset_gunkey_combo", 2);
    EXPECT_EQ(mouse.KeyList().at(10).Assignment(), 0x720200);

    // The program again, with the same mouse: connecting changes nothing in
    // it, and the panels show what the profile kept.
    m_wnd.reset();
    Pump(50);
    CPelluxMouseDevice& again = Connect();
    inMouse();
    again.SelectFunctionPage(1);
    Pump();
    EXPECT_EQ(Combo(L"light_combo_modeSelect")->GetCurSel(), 3);
    EXPECT_EQ(Find(L"deng_edit_G")->GetText(), L"52");
    EXPECT_EQ(Slider(L"deng_light_slider")->GetValue(), 2);
    ASSERT_TRUE(Click(L"key_3"));
    EXPECT_EQ(Combo(L"keyset_macro_combo")->GetCurSel(), 1);
    ASSERT_TRUE(Click(L"key_4"));
    EXPECT_EQ(Combo(L"keyset_mousekey_combo")->GetCurSel(), 0);
}

TEST(MouseDesktopSettings, TheDesktopsMouseSettingsStartWithoutAShell)
{
    CTempHome home;
    const std::string bin = home.Path() + "/bin";
    std::filesystem::create_directories(bin);
    EXPECT_TRUE(CMouseSettingPanel::FindDesktopMouseSettings(bin).empty());
    EXPECT_FALSE(CMouseSettingPanel::OpenDesktopMouseSettings(bin));

    // A stand-in settings program that notes its arguments.
    const std::string program = bin + "/systemsettings";
    const std::string out = home.Path() + "/args";
    {
        std::ofstream f(program);
        f << "#!/bin/sh\nprintf '%s|' \"$@\" > '" << out << "'\n";
    }
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    EXPECT_EQ(CMouseSettingPanel::FindDesktopMouseSettings("relative:" + bin),
              (std::vector<std::string>{program, "kcm_mouse"}));
    ASSERT_TRUE(CMouseSettingPanel::OpenDesktopMouseSettings(bin));
    ASSERT_TRUE(PumpUntil([&] { return std::filesystem::exists(out) && !ReadFileBytes(out).empty(); }, 3000));
    EXPECT_EQ(ReadFileBytes(out), "kcm_mouse|");
}

// A click on a button of the picture opens its assignment and frames it;
// the frame follows the next click and leaves with the keys page.
TEST_F(MousePage, TheButtonBeingAssignedIsFramedOnThePicture)
{
    CPelluxMouseDevice& mouse = Connect();
    auto framed = [&] {
        std::vector<int> on;
        for (int b = 0; b < CPelluxMouseDevice::kButtonCount; ++b)
            if (mouse.KeyButton(b) && mouse.KeyButton(b)->IsKeySelected())
                on.push_back(b);
        return on;
    };
    EXPECT_TRUE(framed().empty());
    ASSERT_TRUE(Click(L"key_3"));
    EXPECT_EQ(mouse.SelectedKey(), 3);
    EXPECT_EQ(mouse.GetFunctionPage(), 2);
    EXPECT_EQ(framed(), std::vector<int>{3});
    ASSERT_TRUE(Click(L"key_1"));
    EXPECT_EQ(framed(), std::vector<int>{1});
    mouse.SelectFunctionPage(5);
    EXPECT_TRUE(framed().empty());
}

TEST_F(MousePage, ScreenshotsOfEveryPageInBothLanguages)
{
    CPelluxMouseDevice& mouse = Connect();
    CMainWnd& wnd = *m_wnd;
    const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR");
    const std::string folder = dir && *dir ? std::string(dir) : m_home.Path();
    struct Shot {
        const char* name;
        int function;  // feature tab, or 0 for a settings page button
        const wchar_t* option;
    };
    for (const Shot& s : {Shot{"light", 1, nullptr}, Shot{"keys", 2, nullptr}, Shot{"macro", 3, nullptr},
                          Shot{"pointer", 4, nullptr}, Shot{"dpi", 5, nullptr}, Shot{"overview", 0, L"mouse_device_seting_option_1"},
                          Shot{"shoot", 0, L"mouse_device_seting_option_2"}}) {
        if (s.function) {
            mouse.SelectFunctionPage(s.function);
            mouse.ProfilePanel()->SelectTab(s.function);
        } else {
            ASSERT_TRUE(Click(s.option));
        }
        for (int index : {0, 1}) {
            wnd.SendMessage(0xC11, static_cast<WPARAM>(index), 0);
            Pump(100);
            // Hints made from language keys follow the switch.
            EXPECT_EQ(mouse.KeyButton(0)->GetToolTip().find(mouse.Translate(L"mouse_key_left")), 0u);
            const std::string path = folder + "/mouse_" + s.name + "_" + (index == 0 ? "cn" : "en") + ".png";
            ASSERT_TRUE(CQtPlatform::SaveWindowToPng(&wnd, FromUtf8(path)));
        }
    }
}

}  // namespace

namespace {

// The program twice in demo mode on one user folder, the mouse behind its
// receiver: DPI stages, polling rate, a button remap and a lighting change
// made on the page survive the restart in the mouse and in the profile.
TEST(MouseDemo, SettingsMadeOnThePageSurviveARestart)
{
    CTempHome home;
    CQtPlatform platform;
    LoadShippedSkin();
    IHidBackend* hidraw = InstallHidrawBackend(nullptr);
    const std::wstring states = GetUserDataPath() + L"Simulator/";

    auto run = [&](const std::function<void(CMainWnd&, CPelluxMouseDevice&, CSimDevice&)>& body, bool saves) {
        CSimDemo demo;
        ASSERT_EQ(demo.Start("mouse-receiver", states), 1);
        {
            CMainWnd wnd(NoBusOptions());
            wnd.SetUseUdev(false);
            ASSERT_TRUE(wnd.CreateMainWindow());
            CSimDevice& sim = *demo.Device(ESimKind::Mouse);
            ASSERT_TRUE(PumpUntil([&] { return wnd.HasShownDevice(); }, 8000));
            auto* mouse = static_cast<CPelluxMouseDevice*>(wnd.Devices(DeviceTables::kKindMouse).at(0));
            ASSERT_TRUE(PumpUntil([&] { return mouse->SlotCount() > 0; }, 8000));
            ASSERT_TRUE(mouse->Channel().IsReceiverMode());
            Pump(100);
            mouse->SelectFunctionPage(5);
            Pump(50);
            body(wnd, *mouse, sim);
            if (saves)
                ASSERT_TRUE(demo.WaitForSave(3000));
        }
    };
    auto find = [](CMainWnd& wnd, CPelluxMouseDevice& mouse, const wchar_t* name) {
        return wnd.GetPaintManager()->FindSubControlByName(&mouse, name);
    };
    run([&](CMainWnd& wnd, CPelluxMouseDevice& mouse, CSimDevice&) {
        CPaintManagerUI& pm = *wnd.GetPaintManager();
        static_cast<CProgressUI*>(find(wnd, mouse, L"DPI_slider_4")->GetInterface(L"Progress"))->SetValue(77);
        pm.SendNotify(find(wnd, mouse, L"DPI_slider_4"), L"valuechanged");
        auto* polling = static_cast<COptionUI*>(find(wnd, mouse, L"polling_rate_option_1")->GetInterface(L"Option"));
        polling->Selected(true);  // the user's pick, with its notification
        Pump();
        // What the key-assignment and lighting handlers do with the user's choices.
        mouse.EditKey(4);
        KeyRecord r = mouse.SelectedKeyRecord();
        r.Type = 0x20, r.Value1 = 0, r.Value2 = 0x04;  // the back button types "a"
        const auto w = KeyMap::ToWords(r);
        mouse.SetSelectedKeyRecord(w[0], w[1], w[2]);
        mouse.SaveProfile();
        EXPECT_EQ(mouse.WriteCurrentKeyMap(), 1);
        ::LightRecord light = mouse.GetLightInfo();
        light.SelectItem = 3, light.Red = 0x12, light.Green = 0x34, light.Blue = 0x56;
        const auto lw = light.ToWords();
        mouse.SetLightInfo(lw[0], lw[1], lw[2], lw[3]);
        mouse.SaveProfile();
        EXPECT_EQ(mouse.WriteCurrentConfig(), 1);
    }, true);
    ASSERT_TRUE(CJsonFile().ReadJsonValue(states + L"mouse.json").isObject());
    run([&](CMainWnd& wnd, CPelluxMouseDevice& mouse, CSimDevice& sim) {
        const auto params = sim.Firmware().ReadMemory(ESimMemory::Parameters, 0, 71);
        EXPECT_EQ(params[1], 3);
        EXPECT_EQ(Bytes(params.begin() + 6, params.begin() + 9), (Bytes{0x12, 0x34, 0x56}));
        EXPECT_EQ(params[11], 1);
        EXPECT_EQ(params[14 + 36 + 2], 77);
        EXPECT_EQ(sim.Firmware().ReadMemory(ESimMemory::KeyTable, 3 * 3, 3), (Bytes{0x20, 0, 0x04}));  // the back button's slot
        EXPECT_EQ(static_cast<CProgressUI*>(find(wnd, mouse, L"DPI_slider_4")->GetInterface(L"Progress"))->GetValue(), 77);
        EXPECT_TRUE(static_cast<COptionUI*>(find(wnd, mouse, L"polling_rate_option_1")->GetInterface(L"Option"))->IsSelected());
        EXPECT_EQ(mouse.KeyList().at(4).Assignment(), 0x200004);
        EXPECT_EQ(mouse.GetLightInfo().SelectItem, 3);
    }, false);
    InstallHidrawBackend(hidraw);
    CResourceManager::Instance().Reset();
}

}  // namespace
