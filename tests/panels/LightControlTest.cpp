// The lighting panel: its control groups per device kind and mode and its
// audio-light controls in an offscreen window, then on the keyboard page of
// a main window with simulated devices, where every change goes through the
// window's routing down to the keyboard's block and the profile file.
#include "DemoWindowFixture.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"
#include "UiTestWindow.h"
#include "app/LightingRoutes.h"
#include "app/MainWnd.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "panels/LightControlUI.h"
#include "platform/StringConv.h"
#include "profiles/JsonFile.h"
#include "sim/SimDevice.h"
#include "ui/ColorPalette.h"
#include "ui/Combo.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"
#include "ui/ResourceManager.h"
#include "ui/TabLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Builds only LightControl elements from the layout; any other class name gets nullptr back.
class CLightFactory : public IDialogBuilderCallback {
public:
    CControlUI* CreateControl(const std::wstring& className) override
    {
        return className == L"LightControl" ? new CLightControlUI : nullptr;
    }
};

// A 640 by 280 window holding one panel named LightControlItem.
const wchar_t* const kLightHostLayout =
    L"<Window size=\"640,280\"><VerticalLayout><LightControl name=\"LightControlItem\"/></VerticalLayout></Window>";

class LightPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadShippedSkin();
        m_wnd = std::make_unique<CUiTestWindow>(kLightHostLayout, &m_factory);
        ASSERT_TRUE(m_wnd->Open());
        // The panel is found under the root after Open; a null result stops the test at once.
        m_panel = CLightControlUI::Of(m_wnd->GetPaintManager()->GetRoot());
        ASSERT_NE(m_panel, nullptr);
    }
    void TearDown() override
    {
        // Closes, pumps pending events and only then destroys the window; the resource manager is
        // reset so the loaded skin and texts do not carry into the next test.
        if (m_wnd)
            m_wnd->Close();
        PumpEvents(0);
        m_wnd.reset();
        CResourceManager::Instance().Reset();
    }
    bool Enabled(const wchar_t* name) { return m_panel->Child(name)->IsOwnEnabled(); }
    bool Visible(const wchar_t* name) { return m_panel->Child(name)->IsVisible(); }

    CTempHome m_home;
    CQtPlatform m_platform;
    CLightFactory m_factory;
    std::unique_ptr<CUiTestWindow> m_wnd;
    CLightControlUI* m_panel = nullptr;
};

// E, 7, C, P, F, L, S as '+' enabled or '-' disabled; same: the same-mode button shows.
struct SGroupCase {
    int kind;
    int mode;
    // Seven characters, one per entry of kGroups in order.
    const char* groups;
    bool same;
};

// The order of the letters in each case's groups string.
const wchar_t* const kGroups[] = {L"lighteffect_layout", L"deng_7color_check", L"deng_color_layout",
                                  L"colorpallet_layout", L"deng_fx_layout",    L"deng_light_layout",
                                  L"deng_speed_layout"};

}  // namespace

TEST_F(LightPanel, ControlGroupsFollowTheKindAndTheMode)
{
    using L = CLightControlUI;
    // For example keyboard mode 18 with "+---++-" enables only the effect, FX and brightness
    // groups, and the same-mode button stays hidden.
    const SGroupCase cases[] = {
        {L::kKindMouse, 9, "+------", true},  // off: only the effect group
        {L::kKindMouse, 12, "+------", true},
        {L::kKindMouse, 0, "+++++++", false},
        {L::kKindMouse, 5, "+++++++", false},
        {L::kKindMouse, 7, "+----++", false},
        {L::kKindMouse, 4, "++++-++", false},
        {L::kKindMouse, 3, "+-++-+-", false},
        {L::kKindMousePad, 1, "+----++", false},
        {L::kKindMousePad, 3, "+-++-+-", false},
        {L::kKindMousePad, 8, "+------", true},
        {L::kKindHeadset, 2, "++++-++", false},
        {L::kKindHeadsetLike, 6, "+------", true},
        {L::kKindKeyboard, 4, "+----++", true},
        {L::kKindKeyboard, 6, "++++-+-", true},
        {L::kKindKeyboard, 16, "++++-+-", false},
        {L::kKindKeyboard, 18, "+---++-", false},
        {L::kKindKeyboard, 19, "+-++-+-", false},
        {L::kKindKeyboard, 28, "+------", true},
        {L::kKindKeyboard, 0, "+------", false},
    };
    // Set once for every case; the kind and the mode then decide whether the button shows.
    m_panel->SetSameModeAllowed(true);
    for (const SGroupCase& c : cases) {
        // From a state with every group disabled, so that each '+' is shown to enable.
        m_panel->SetDeviceKind(L::kKindMouse);
        m_panel->ApplyModeGroups(9);
        m_panel->SetDeviceKind(c.kind);
        m_panel->ApplyModeGroups(c.mode);
        // On a mismatch the message names the kind, the mode and the group.
        for (int g = 0; g < 7; ++g)
            EXPECT_EQ(Enabled(kGroups[g]), c.groups[g] == '+') << "kind " << c.kind << " mode " << c.mode << " "
                                                                << ToUtf8(kGroups[g]);
        EXPECT_EQ(Visible(L"deng_same_mode"), c.same) << "kind " << c.kind << " mode " << c.mode;
    }
    // Without the flag the button never shows.
    m_panel->SetSameModeAllowed(false);
    m_panel->SetDeviceKind(L::kKindMouse);
    m_panel->ApplyModeGroups(9);
    EXPECT_FALSE(Visible(L"deng_same_mode"));
}

TEST_F(LightPanel, KeyboardModesShowTheirOwnGroupsAndDirectionTexts)
{
    // speed, zzcc, custom and audio are the visibility of those layouts, colourArea the enabled
    // state of light_color_layout, tab the page of the colour tab layout, left the text resource
    // on deng_FXL_check.
    struct SCase {
        int mode;
        bool speed, zzcc, custom, audio, colourArea;
        int tab;
        const wchar_t* left;
    };
    // The same left-hand check reads differently by mode: 3 clockwise, 12 down to up, 18 outside
    // to inside, 21 up to down, the rest right to left.
    const SCase cases[] = {
        {1, true, false, false, false, true, 0, L"light_set_right_to_left_text"},
        {3, true, false, false, false, true, 0, L"light_set_clockwise_text"},
        {12, true, false, false, false, true, 0, L"light_set_down_to_up_text"},
        {17, false, true, false, false, false, 0, L"light_set_right_to_left_text"},
        {18, true, false, false, false, false, 0, L"light_set_outside_to_inside_text"},
        {19, false, false, true, false, true, 0, L"light_set_right_to_left_text"},
        {21, true, false, false, false, true, 0, L"light_set_up_to_down_text"},
        {29, false, false, false, true, true, 1, L"light_set_right_to_left_text"},
        {30, true, false, false, false, false, 2, L"light_set_right_to_left_text"},
    };
    m_panel->SetDeviceKind(CLightControlUI::kKindKeyboard);
    auto* tab = static_cast<CTabLayoutUI*>(m_panel->Child(L"light_color_tablayout")->GetInterface(L"TabLayout"));
    for (const SCase& c : cases) {
        // Modes follow each other without a reset, so each case also shows that the previous
        // mode's groups are undone.
        m_panel->ApplyModeGroups(c.mode);
        EXPECT_EQ(Visible(L"deng_speed_layout"), c.speed) << c.mode;
        EXPECT_EQ(Visible(L"light_combo_ZZCCmodeSelectLayout"), c.zzcc) << c.mode;
        EXPECT_EQ(Visible(L"lightcustom_layout"), c.custom) << c.mode;
        EXPECT_EQ(Visible(L"light_combo_AudiomodeSelectLayout"), c.audio) << c.mode;
        EXPECT_EQ(Enabled(L"light_color_layout"), c.colourArea) << c.mode;
        EXPECT_EQ(tab->GetCurSel(), c.tab) << c.mode;
        CResourceManager& rm = CResourceManager::Instance();
        // Compared with the resource text of the current language.
        EXPECT_EQ(m_panel->Child(L"deng_FXL_check")->GetText(), rm.GetText(c.left)) << c.mode;
    }
    // Mode 29 leaves speed disabled as well as hidden.
    m_panel->ApplyModeGroups(29);
    EXPECT_FALSE(Enabled(L"deng_speed_layout"));
}

TEST_F(LightPanel, AudioLightShowsTheChosenColourAndReadsTheColourTypeFromTheChecks)
{
    // ColorTypeFlags 1 shows the foreground in the edits, so R reads 200.
    AudioLightRecord a;
    a.AudioMode = 2;
    a.BkColorR = 1, a.BkColorG = 2, a.BkColorB = 3;
    a.FgColorR = 200, a.FgColorG = 100, a.FgColorB = 50;
    a.SevenColorFlags = 1;
    a.ColorTypeFlags = 1;
    m_panel->ShowAudioLight(a);
    auto checked = [&](const wchar_t* n) { return static_cast<COptionUI*>(m_panel->Child(n)->GetInterface(L"Option"))->IsSelected(); };
    EXPECT_EQ(m_panel->Child(L"deng_audioedit_R")->GetText(), L"200");
    // Full alpha over the foreground 200, 100, 50, that is C8, 64, 32.
    EXPECT_EQ(m_panel->Child(L"deng_audiocolordp_btn")->GetBkColor(), 0xFFC86432u);
    EXPECT_TRUE(checked(L"audio_FgColor_check"));
    EXPECT_FALSE(checked(L"audio_BkColor_check"));
    // With the foreground shown and SevenColorFlags 1 the seven-colour check is enabled and
    // ticked.
    EXPECT_TRUE(Enabled(L"deng_7audiocolor_check"));
    EXPECT_TRUE(checked(L"deng_7audiocolor_check"));

    // Both ticked while the flag was 1: the background wins; the swatch colour goes there.
    static_cast<COptionUI*>(m_panel->Child(L"audio_BkColor_check")->GetInterface(L"Option"))->Selected(true, false);
    // Starts from a and writes the edits' 200 into the chosen side; the foreground's 200 is a's
    // own.
    AudioLightRecord r = m_panel->ReadAudioLight(a, true);
    EXPECT_EQ(r.ColorTypeFlags, 0);
    EXPECT_EQ(r.BkColorR, 200);
    EXPECT_EQ(r.FgColorR, 200);
    // Both ticked while the flag was 0: the foreground wins.
    a.ColorTypeFlags = 0;
    EXPECT_EQ(m_panel->ReadAudioLight(a, false).ColorTypeFlags, 1);

    // The background shown: its colour, the seven-colour check disabled;
    // audio mode 3 disables the colour groups.
    r.AudioMode = 3;
    m_panel->ShowAudioLight(r);
    // The background now holds the edits' 200, 100, 50, so G shows 100.
    EXPECT_EQ(m_panel->Child(L"deng_audioedit_G")->GetText(), L"100");
    EXPECT_FALSE(Enabled(L"deng_7audiocolor_check"));
    EXPECT_FALSE(Enabled(L"light_audiocolor_layout"));
    EXPECT_FALSE(Enabled(L"audiocolorpallet_layout"));
}

TEST(LightPanelAlone, MissingAudioControlsRaiseTheirErrorTexts)
{
    CLightControlUI bare;  // never joined a window: no controls built
    // Both calls throw CMissingControl; the texts are compared exactly, the first with its leading
    // space.
    try {
        bare.ShowAudioLight({});
        ADD_FAILURE() << "no error";
    } catch (const CLightControlUI::CMissingControl& e) {
        EXPECT_STREQ(e.what(), " SetAudioLightInfo control is NULL");
    }
    try {
        bare.ReadAudioLight({}, true);
        ADD_FAILURE() << "no error";
    } catch (const CLightControlUI::CMissingControl& e) {
        EXPECT_STREQ(e.what(), "GetAudioLightInfo control is NULL");
    }
}

TEST(LightPanelAlone, SameModeMapsEveryKindsCommonEffects)
{
    using L = CLightControlUI;
    struct SCase {
        // effect is the common-effect index, or -1 for none.
        int kind, mode, effect;
    };
    // One effect index across kinds: effect 0 is mouse mode 2 and keyboard mode 5, effect 4 is
    // mouse 9, mousepad 8 and keyboard 28.
    const SCase cases[] = {
        {L::kKindMouse, 2, 0}, {L::kKindMouse, 3, 1}, {L::kKindMouse, 4, 2}, {L::kKindMouse, 1, 3}, {L::kKindMouse, 9, 4},
        {L::kKindMouse, 5, -1}, {L::kKindMouse, 0, -1}, {L::kKindMousePad, 8, 4}, {L::kKindHeadset, 1, 3},
        {L::kKindKeyboard, 5, 0}, {L::kKindKeyboard, 6, 1}, {L::kKindKeyboard, 23, 2}, {L::kKindKeyboard, 4, 3},
        {L::kKindKeyboard, 28, 4}, {L::kKindKeyboard, 1, -1}, {L::kKindFive, 2, -1},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(CLightingRoutes::CommonEffectOf(c.kind, c.mode), c.effect) << c.kind << " " << c.mode;
        // Each mapped mode comes back from the reverse lookup; -1 cases have nothing to reverse.
        if (c.effect >= 0) {
            EXPECT_EQ(CLightingRoutes::ModeOfCommonEffect(c.kind, c.effect), c.mode);
        }
    }
}

// ---- the keyboard page of the main window ----------------------------------

namespace {

class LightPage : public CDemoWindowTest<CMainWnd> {
protected:
    CPelluxKeyboardDevice& Connect()
    {
        CMainWnd& wnd = Open();
        // As on the macro page, m_sim outlives m_wnd.reset(), so a second Connect reattaches the
        // same simulated keyboard.
        if (!m_sim) {
            m_sim = &Add(ESimKind::Keyboard);
            EXPECT_TRUE(m_sim->PlugCable());
        }
        EXPECT_TRUE(PumpUntil([&] { return wnd.HasShownDevice(); }, 5000));
        auto* kb = static_cast<CPelluxKeyboardDevice*>(wnd.Devices(DeviceTables::kKindKeyboard).at(0));
        EXPECT_TRUE(PumpUntil([&] { return !kb->GetProfileFileName().empty() && m_sim->Firmware().CommandCount(0x06) > 0; }, 5000));
        Pump(100);
        // Looked up under the keyboard device, so this is the keyboard page's panel.
        m_panel = CLightControlUI::Of(kb);
        EXPECT_NE(m_panel, nullptr);
        return *kb;
    }
    CPaintManagerUI& Pm() { return *m_wnd->GetPaintManager(); }
    CControlUI* C(const wchar_t* name) { return m_panel->Child(name); }
    // The pointer presses and releases at the middle of the control.
    void ClickOn(CControlUI* c)
    {
        ASSERT_NE(c, nullptr);
        Pm().DoLayout();
        const UiRect& rc = c->GetPos();
        const UiPoint pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        // A hidden or disabled control stops the test instead of taking a click that does nothing.
        ASSERT_TRUE(c->IsVisible() && c->IsEnabled()) << ToUtf8(c->GetName());
        Pm().OnMouseMove(pt);
        Pm().OnButtonDown(pt);
        Pm().OnButtonUp(pt);
        Pump();
    }
    void Type(const wchar_t* edit, const std::wstring& text)
    {
        C(edit)->SetText(text);
        // The text is committed by the killfocus notification, as when the user leaves the field.
        Pm().SendNotify(C(edit), L"killfocus");
        Pump();
    }
    void Pick(const wchar_t* combo, int index)
    {
        static_cast<CComboUI*>(C(combo)->GetInterface(L"Combo"))->SelectItem(index);
        Pump();
    }
    void Slide(const wchar_t* slider, int value)
    {
        static_cast<CProgressUI*>(C(slider)->GetInterface(L"Progress"))->SetValue(value);
        // The value is set and then valuechanged is sent with the same value as WPARAM.
        Pm().SendNotify(C(slider), L"valuechanged", static_cast<WPARAM>(value));
        Pump();
    }
    bool Checked(const wchar_t* name) { return static_cast<COptionUI*>(C(name)->GetInterface(L"Option"))->IsSelected(); }
    // Slot 0 of the keyboard's stored settings.
    std::vector<uint8_t> Block() { return m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 0, 46); }
    Json::Value Light(CPelluxKeyboardDevice& kb)
    {
        // Reread from disk on every call, so each check sees what was last saved.
        return CJsonFile().ReadJsonValue(kb.GetProfileFileName())["Device"][0]["LightInfo"];
    }

    CSimDevice* m_sim = nullptr;
    CLightControlUI* m_panel = nullptr;
};

}  // namespace

TEST_F(LightPage, TheKeyboardPageShowsThePanelWithTheKeyboardsModes)
{
    CPelluxKeyboardDevice& kb = Connect();
    EXPECT_EQ(m_panel->DeviceKind(), CLightControlUI::kKindKeyboard);
    EXPECT_EQ(m_panel->ModeCount(), static_cast<int>(kb.LightModeNames().size()));
    auto* combo = static_cast<CComboUI*>(C(L"light_combo_modeSelect")->GetInterface(L"Combo"));
    // At least 30 entries, so the mode indices up to 29 picked in later tests exist.
    ASSERT_GT(combo->GetCount(), 29);
    // The combo index equals SelectItem, so a mode number is also its combo index.
    EXPECT_EQ(combo->GetCurSel(), kb.LightRecord().SelectItem);
    EXPECT_FALSE(combo->GetItemAt(0)->IsVisible()) << "the user effect entry is not offered";
    EXPECT_EQ(combo->GetItemAt(1)->GetUserData(), L"light_mode_wave");
    EXPECT_EQ(combo->GetItemAt(1)->GetFixedHeight(), CLightControlUI::kItemHeight);
    EXPECT_EQ(C(L"deng_edit_R")->GetText(), std::to_wstring(kb.LightRecord().Red));
}

TEST_F(LightPage, ColourEditAbove255StoresAndShows255)
{
    CPelluxKeyboardDevice& kb = Connect();
    // Green is typed first, giving the swatch check a known value.
    Type(L"deng_edit_G", L"17");
    Type(L"deng_edit_R", L"300");
    EXPECT_EQ(C(L"deng_edit_R")->GetText(), L"255");
    EXPECT_EQ(kb.LightRecord().Red, 255);
    EXPECT_EQ(kb.LightRecord().Green, 17);
    EXPECT_EQ(kb.LightRecord().MultiColor, 0);
    EXPECT_FALSE(Checked(L"deng_7color_check"));
    // Red 255 and green 17 give 0xFF11 above the low byte, so 0xFFFF1100 with the unchanged blue
    // in the low byte.
    EXPECT_EQ(C(L"deng_colordp_btn")->GetBkColor(), 0xFFFF1100u | kb.LightRecord().Blue);
    // Bytes 6 and 7 of the block carry red and green.
    EXPECT_EQ(Block()[6], 255);
    EXPECT_EQ(Block()[7], 17);
    EXPECT_EQ(Light(kb)["Red"].asInt(), 255);
    // An empty edit and text that is no number read as 0.
    Type(L"deng_edit_G", L"");
    EXPECT_EQ(C(L"deng_edit_G")->GetText(), L"0");
    EXPECT_EQ(Block()[7], 0);
}

TEST_F(LightPage, APaletteColourTurnsSevenColourOff)
{
    CPelluxKeyboardDevice& kb = Connect();
    Pick(L"light_combo_modeSelect", 1);  // wave: every colour control
    Type(L"deng_edit_R", L"200");  // a colour with a hue (the field keeps black black)
    ASSERT_FALSE(Checked(L"deng_7color_check"));
    // Ticking seven-colour sets MultiColor in the record and byte 5 of the block.
    ClickOn(C(L"deng_7color_check"));
    ASSERT_TRUE(Checked(L"deng_7color_check"));
    ASSERT_EQ(kb.LightRecord().MultiColor, 1);
    ASSERT_EQ(Block()[5], 1);

    // A click in the palette's middle picks a colour; record, swatch, edits and block follow, and
    // seven-colour is cleared.
    ClickOn(C(L"deng_Color_Pallet"));
    const UiColor picked = static_cast<CColorPaletteUI*>(C(L"deng_Color_Pallet")->GetInterface(L"ColorPalette"))->GetSelectColor();
    EXPECT_FALSE(Checked(L"deng_7color_check"));
    const LightRecord r = kb.LightRecord();
    EXPECT_EQ(r.MultiColor, 0);
    // The record's channels packed as ARGB with full alpha equal the palette's colour.
    EXPECT_EQ(0xFF000000u | r.Red << 16 | r.Green << 8 | r.Blue, picked);
    EXPECT_EQ(C(L"deng_colordp_btn")->GetBkColor(), picked);
    EXPECT_EQ(C(L"deng_edit_B")->GetText(), std::to_wstring(r.Blue));
    EXPECT_EQ(Block()[5], 0);
    EXPECT_EQ(Block()[6], r.Red);
    EXPECT_EQ(Light(kb)["MultiColor"].asInt(), 0);
}

TEST_F(LightPage, EveryChangeReachesTheKeyboardsBlockAndTheProfileFile)
{
    CPelluxKeyboardDevice& kb = Connect();
    struct SCase {
        const char* what;
        std::function<void()> act;
        size_t byte;        // block byte
        int blockValue;
        const char* key;    // LightInfo key
        int stored;
    };
    // Cases run in order and rely on each other: left and right take byte 4 to 1 and back to 0,
    // red needs seven-colour off, and the ZZCC and custom combos are used only after modes 17 and
    // 19. The block need not hold the stored value: speed 1 shows 3 in byte 3.
    const SCase cases[] = {
        {"mode", [&] { Pick(L"light_combo_modeSelect", 2); }, 1, 2, "SelectItem", 2},
        {"brightness", [&] { Slide(L"deng_light_slider", 2); }, 2, 2, "Light", 2},
        {"speed", [&] { Slide(L"deng_speed_slider", 1); }, 3, 3, "Speed", 1},
        {"left", [&] { ClickOn(C(L"deng_FXL_check")); }, 4, 1, "Fx", 1},
        {"right", [&] { ClickOn(C(L"deng_FXR_check")); }, 4, 0, "Fx", 0},
        {"red", [&] { Type(L"deng_edit_R", L"40"); }, 6, 40, "Red", 40},  // seven-colour off
        {"seven", [&] { ClickOn(C(L"deng_7color_check")); }, 5, 1, "MultiColor", 1},
        {"preset", [&] { ClickOn(C(L"color_option_3")); }, 7, 255, "Green", 255},
        {"static", [&] { Pick(L"light_combo_modeSelect", 6); }, 1, 6, "SelectItem", 6},
        {"mode 17", [&] { Pick(L"light_combo_modeSelect", 17); }, 1, 17, "SelectItem", 17},
        {"mode-17 option", [&] { Pick(L"light_combo_ZZCCmodeSelect", 2); }, 18, 2, "ZZCCLedMode", 2},
        {"mode 19", [&] { Pick(L"light_combo_modeSelect", 19); }, 1, 19, "SelectItem", 19},
        {"custom group", [&] { Pick(L"light_combo_custommodeSelect", 3); }, 25, 3, "CustomGroup", 3},
    };
    for (const SCase& c : cases) {
        // Each step must add at least one command 0x06 to the firmware log.
        const uint32_t writes = m_sim->Firmware().CommandCount(0x06);
        c.act();
        EXPECT_GT(m_sim->Firmware().CommandCount(0x06), writes) << c.what;
        EXPECT_EQ(Block()[c.byte], c.blockValue) << c.what;
        EXPECT_EQ(Light(kb)[c.key].asInt(), c.stored) << c.what;
    }
    // The preset's colour came whole, with seven-colour off.
    EXPECT_EQ(Block()[6], 0);
    EXPECT_EQ(Block()[8], 0);
    EXPECT_EQ(Light(kb)["MultiColor"].asInt(), 0);
    // The custom group is also saved under CustomLightMode.
    EXPECT_EQ(CJsonFile().ReadJsonValue(kb.GetProfileFileName())["Device"][0]["CustomLightMode"]["CustomLightModeGroupIndex"].asInt(), 3);
    EXPECT_TRUE(C(L"lightcustom_layout")->IsVisible());
}

TEST_F(LightPage, AudioLightControlsEditTheKeyboardsAudioRecordInTheProfile)
{
    CPelluxKeyboardDevice& kb = Connect();
    // Mode 29 brings up the audio-mode layout.
    Pick(L"light_combo_modeSelect", 29);
    ASSERT_TRUE(C(L"light_combo_AudiomodeSelectLayout")->IsVisible());
    auto audio = [&] { return CJsonFile().ReadJsonValue(kb.GetProfileFileName())["Device"][0]["AudioLightInfo"]; };
    // The shipped record edits the foreground and cycles its colours.
    ASSERT_EQ(audio()["ColorTypeFlags"].asInt(), 1);
    ASSERT_TRUE(Checked(L"audio_FgColor_check"));

    // 300 clamps to 255 as in the main colour edits, and the colour change clears the seven-colour
    // flag.
    Type(L"deng_audioedit_R", L"300");
    EXPECT_EQ(C(L"deng_audioedit_R")->GetText(), L"255");
    EXPECT_EQ(audio()["FgColorR"].asInt(), 255);
    EXPECT_EQ(audio()["7ColorFlags"].asInt(), 0);
    EXPECT_FALSE(Checked(L"deng_7audiocolor_check"));

    Pick(L"light_combo_audiomodeSelect", 4);
    EXPECT_EQ(audio()["AudioMode"].asInt(), 4);
    uint32_t a = 0, b = 0, c = 0;
    // The device's three words decode to mode 4, so the device's own record changed as well as the
    // file.
    kb.GetAudioLightInfo(a, b, c);
    EXPECT_EQ(AudioLightRecord::FromWords(a, b, static_cast<uint8_t>(c)).AudioMode, 4) << "the live record follows";

    // Ticking the background makes the edits act on it; the button blacks it out.
    ClickOn(C(L"audio_BkColor_check"));
    EXPECT_EQ(audio()["ColorTypeFlags"].asInt(), 0);
    EXPECT_FALSE(Checked(L"audio_FgColor_check"));
    EXPECT_FALSE(C(L"deng_7audiocolor_check")->IsOwnEnabled());
    Type(L"deng_audioedit_B", L"99");
    EXPECT_EQ(audio()["BkColorB"].asInt(), 99);
    // The foreground blue keeps what the profile holds.
    EXPECT_EQ(audio()["FgColorB"].asInt(), kb.Profile().LoadAudioLightInfo().FgColorB);
    // This button sets the background to black, shown as 0 in the edit.
    ClickOn(C(L"Close_bkColor_btn"));
    EXPECT_EQ(audio()["BkColorB"].asInt(), 0);
    EXPECT_EQ(C(L"deng_audioedit_B")->GetText(), L"0");
}

TEST_F(LightPage, AChoiceSurvivesARestartOfTheProgram)
{
    CPelluxKeyboardDevice& first = Connect();
    Pick(L"light_combo_modeSelect", 23);
    Slide(L"deng_light_slider", 1);
    Slide(L"deng_speed_slider", 4);
    Type(L"deng_edit_R", L"12");
    Type(L"deng_edit_G", L"34");
    Type(L"deng_edit_B", L"56");
    const std::wstring profile = first.GetProfileFileName();
    // The mode is already in the block before the restart.
    EXPECT_EQ(Block()[1], 23);

    // A new program against the same keyboard and the same home.
    m_wnd.reset();
    CPelluxKeyboardDevice& kb = Connect();
    // The restarted program binds the same profile file.
    EXPECT_EQ(kb.GetProfileFileName(), profile);
    const LightRecord r = kb.LightRecord();
    EXPECT_EQ(r.SelectItem, 23);
    EXPECT_EQ(r.Light, 1);
    EXPECT_EQ(r.Speed, 4);
    EXPECT_EQ(r.Red, 12);
    EXPECT_EQ(r.Green, 34);
    EXPECT_EQ(r.Blue, 56);
    EXPECT_EQ(m_panel->GetMode(), 23);
    EXPECT_EQ(m_panel->GetBrightness(), 1);
    EXPECT_EQ(m_panel->GetSpeed(), 4);
    EXPECT_EQ(C(L"deng_edit_B")->GetText(), L"56");
    const std::vector<uint8_t> block = Block();
    EXPECT_EQ(block[1], 23);
    EXPECT_EQ(block[2], 1);
    // Speed 4 shows as 0 in byte 3: the block's value is not the record's, as with speed 1 and 3
    // in the change test.
    EXPECT_EQ(block[3], 0);
    EXPECT_EQ(block[6], 12);
}

TEST_F(LightPage, SameModeGivesTheOtherDevicesTheirOwnModeOfTheEffect)
{
    CPelluxKeyboardDevice& kb = Connect();
    // A mouse joins; the test waits until more than one device is shown and its channel is open.
    ASSERT_TRUE(Add(ESimKind::Mouse).PlugCable());
    CMainWnd& wnd = *m_wnd;
    ASSERT_TRUE(PumpUntil([&] { return wnd.IsMoreThanOneDeviceShown(); }, 5000));
    CPelluxUSBDevice* mouse = wnd.Devices(DeviceTables::kKindMouse).at(0);
    ASSERT_TRUE(PumpUntil([&] { return mouse->Channel().IsOpen(); }, 5000));
    Pump(100);

    // The button shows only for a mode with a common effect.
    Pick(L"light_combo_modeSelect", 1);
    EXPECT_FALSE(C(L"deng_same_mode")->IsVisible());
    // Keyboard 5 is common effect 0, which is mouse mode 2 in the mapping test, hence SelectItem
    // 2; red and brightness are copied and the keyboard keeps mode 5.
    Pick(L"light_combo_modeSelect", 5);  // breathing
    Type(L"deng_edit_R", L"9");
    ASSERT_TRUE(C(L"deng_same_mode")->IsVisible());
    ClickOn(C(L"deng_same_mode"));
    EXPECT_EQ(mouse->LightRecord().SelectItem, 2) << "the mouse's breathing";
    EXPECT_EQ(mouse->LightRecord().Red, 9);
    EXPECT_EQ(mouse->LightRecord().Light, kb.LightRecord().Light);
    EXPECT_EQ(kb.LightRecord().SelectItem, 5);
}

TEST_F(LightPage, SameModeFromAMouseInMode5DoesNothing)
{
    CPelluxKeyboardDevice& kb = Connect();
    ASSERT_TRUE(Add(ESimKind::Mouse).PlugCable());
    CMainWnd& wnd = *m_wnd;
    CPelluxUSBDevice* mouse = wnd.Devices(DeviceTables::kKindMouse).at(0);
    ASSERT_TRUE(PumpUntil([&] { return mouse->Channel().IsOpen() && wnd.IsMoreThanOneDeviceShown(); }, 5000));
    Pump(100);
    // The mouse's record is set directly through its light words, not through the panel.
    LightRecord m;
    m.SelectItem = 5;
    m.Light = 1;
    m.Red = 77;
    const auto w = m.ToWords();
    mouse->SetLightInfo(w[0], w[1], w[2], w[3]);
    const LightRecord before = kb.LightRecord();
    const uint32_t writes = m_sim->Firmware().CommandCount(0x06);

    CLightingRoutes routes(wnd);
    // Mouse mode 5 has no common effect, so no device changes and no command 0x06 is sent.
    EXPECT_EQ(routes.ApplySameMode(*mouse), 0);
    EXPECT_EQ(kb.LightRecord(), before);
    EXPECT_EQ(mouse->LightRecord().SelectItem, 5);
    EXPECT_EQ(m_sim->Firmware().CommandCount(0x06), writes);

    // Mode 9 (off) is the common off: the keyboard takes its mode 28.
    m.SelectItem = 9;
    const auto off = m.ToWords();
    mouse->SetLightInfo(off[0], off[1], off[2], off[3]);
    // Mouse 9 is effect 4, which is keyboard mode 28, written to block byte 1.
    EXPECT_EQ(routes.ApplySameMode(*mouse), 2);
    EXPECT_EQ(kb.LightRecord().SelectItem, 28);
    EXPECT_EQ(Block()[1], 28);
}

TEST_F(LightPage, ScreenshotsOfThePanelInSeveralModesInBothLanguages)
{
    Connect();
    const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR");
    // The folder in VANTOLI_SCREENSHOT_DIR when set and non-empty, else the temporary home.
    const std::string folder = dir && *dir ? std::string(dir) : m_home.Path();
    // Ten images, two languages by five modes, named light_cn_ or light_en_ plus the mode number.
    for (int language : {0, 1})
        for (int mode : {1, 6, 17, 19, 29}) {
            m_wnd->SwitchLanguage(language);
            Pick(L"light_combo_modeSelect", mode);
            Pump(100);
            const std::string path = folder + "/light_" + (language == 0 ? "cn_" : "en_") + std::to_string(mode) + ".png";
            ASSERT_TRUE(CQtPlatform::SaveWindowToPng(m_wnd.get(), FromUtf8(path)));
            // More than 1000 bytes shows a real image was written, not an empty file.
            EXPECT_GT(ReadFileBytes(path).size(), 1000u);
        }
}
