// The headset page in an offscreen main window with a simulated headset and
// the simulated audio library: the sound and voice changer panels driven by
// control name down to the library and the profile file, the custom
// equaliser rules, a restart in demo mode, and screenshots in both languages.
#include "../../app/DemoWindowFixture.h"
#include "../../app/ShellTestSupport.h"
#include "AudioSdkFixture.h"
#include "app/MainWnd.h"
#include "devices/headset/PelluxAV7420Device.h"
#include "panels/DeviceProfileUI.h"
#include "panels/MagicControlUI.h"
#include "panels/Voice7420ControlUI.h"
#include "platform/StringConv.h"
#include "settings/MsgWnd.h"
#include "sim/SimDemo.h"
#include "ui/Combo.h"
#include "ui/Edit.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <cstdlib>

namespace {

using Curve = CHeadsetAudio::Curve;

// What the page shows and the profile holds, read by control name.
struct SPage {
    // The page's paint manager, held by reference, so an SPage must not outlive the window it was
    // built from; every lookup below goes through its FindControl.
    CPaintManagerUI& pm;
    CControlUI* Find(const std::wstring& name) { return pm.FindControl(name); }
    // Option and Slider expect the named control to exist, because the result of Find is
    // dereferenced directly, and they reach the typed control through GetInterface with the class
    // name.
    COptionUI* Option(const std::wstring& name) { return static_cast<COptionUI*>(Find(name)->GetInterface(L"Option")); }
    CProgressUI* Slider(const std::wstring& name) { return static_cast<CProgressUI*>(Find(name)->GetInterface(L"Progress")); }
    CComboUI* Combo() { return static_cast<CComboUI*>(Find(L"custom_eq_name_combo")->GetInterface(L"Combo")); }
    // ClickControl reports whether the click could be delivered; callers assert on it.
    bool Click(const std::wstring& name) { return ClickControl(pm, name); }
    // Sets the slider and then sends "valuechanged" to the page itself, so the page's handler runs
    // as it does for a user move; the short pump lets the change reach the library and the profile
    // before the caller checks them.
    void Move(const std::wstring& slider, int value)
    {
        Slider(slider)->SetValue(value);
        pm.SendNotify(Find(slider), L"valuechanged");
        Pump(10);
    }
    // Reads the ten equaliser sliders 0 to 9 in order, so the result lines up index by index with
    // a Curve from PresetCurves or LibraryCurve.
    Curve Bands()
    {
        Curve c{};
        for (int b = 0; b < 10; ++b)
            c[static_cast<size_t>(b)] = Slider(L"7420_eq_hz_slider_" + std::to_wstring(b))->GetValue();
        return c;
    }
    // Returns 0 when no preset option is selected, the option's number 1 to 13 when exactly one
    // is, and -1 when two or more are: with options 4 and 13 both on, found becomes 4 and then -1,
    // and stays -1 after that.
    int SelectedEqOption()
    {
        int found = 0;
        for (int n = 1; n <= 13; ++n)
            if (Option(L"7420_eq_option_" + std::to_wstring(n))->IsSelected())
                found = found ? -1 : n;  // -1: more than one
        return found;
    }
    // A custom equaliser made on the page: bands, name, save.
    void SaveCustom(const std::wstring& name, const Curve& curve)
    {
        for (int b = 0; b < 10; ++b)
            Move(L"7420_eq_hz_slider_" + std::to_wstring(b), curve[static_cast<size_t>(b)]);
        Find(L"custom_eq_name_edit")->SetText(name);
        // An ASSERT in this void helper only returns from SaveCustom; the calling test carries on
        // after a failed click.
        ASSERT_TRUE(Click(L"hs_EQ_btn_save"));
        Pump(10);
    }
};

// Page band b is the library's "EQ_Slider" b+1 on endpoint 1, so slider 2 is EQ_Slider3; a value
// the library does not have reads as -99, which shows up plainly in a failed comparison.
Curve LibraryCurve()
{
    Curve c{};
    for (int b = 0; b < 10; ++b)
        c[static_cast<size_t>(b)] = static_cast<int32_t>(SimAudioValue(1, ("EQ_Slider" + std::to_string(b + 1)).c_str()).value_or(-99));
    return c;
}

// Each test gets a demo main window plus one simulated audio library that every headset connected
// during the test uses.
class HeadsetPage : public CDemoWindowTest<CMainWnd> {
protected:
    void SetUp() override
    {
        // The endpoints are written before the library is loaded so the loaded library sees them,
        // and the library is handed to new connections before any test calls Connect.
        CDemoWindowTest::SetUp();
        WriteSimAudio(StandardEndpoints());
        ASSERT_TRUE(m_audio.Load(CAudioSdk::ELibrary::Simulated));
        CPelluxAV7420Device::UseAudioForNewConnections(&m_audio);
    }
    void TearDown() override
    {
        // The window goes first, while the headset can still reach m_audio; clearing the pointer
        // afterwards keeps later connections from getting this fixture's library once it is
        // destroyed.
        CDemoWindowTest::TearDown();
        CPelluxAV7420Device::UseAudioForNewConnections(nullptr);
    }
    // The window with the headset connected and shown, the sound page chosen.
    CPelluxAV7420Device& Connect(int page = 6)
    {
        CMainWnd& wnd = Open();
        m_sim = &Add(ESimKind::Headset);
        EXPECT_TRUE(m_sim->PlugCable());
        // Both waits must pass before profile reads make sense: first the device is shown, then
        // the library has started and the headset has a profile file name.
        EXPECT_TRUE(PumpUntil([&] { return wnd.HasShownDevice(); }, 5000));
        // at(0) throws if no headset was registered, rather than returning a bad pointer.
        auto* hs = static_cast<CPelluxAV7420Device*>(wnd.Devices(DeviceTables::kKindHeadset).at(0));
        EXPECT_TRUE(PumpUntil([&] { return m_audio.IsStarted() && !hs->GetProfileFileName().empty(); }, 5000));
        Pump(100);
        hs->SelectFunctionPage(page);
        // The profile panel's tab is set to the same page when the headset has such a panel.
        if (CDeviceProfileUI* panel = hs->ProfilePanel())
            panel->SelectTab(page);
        Pump(50);
        return *hs;
    }
    SPage Page() { return SPage{*m_wnd->GetPaintManager()}; }
    // Reads the profile file from disk on every call, so each check sees what has been written so
    // far; only the first "Device" entry is used.
    Json::Value Section(CPelluxAV7420Device& hs)
    {
        return CJsonFile().ReadJsonValue(hs.GetProfileFileName())["Device"][0];
    }
    // Entry i of the stored list is an array of ten band objects, each carrying its level under
    // "value".
    static Curve StoredCurve(const Json::Value& list, int i)
    {
        Curve c{};
        for (int b = 0; b < 10; ++b)
            c[static_cast<size_t>(b)] = list[i][b]["value"].asInt();
        return c;
    }

    CHeadsetAudio m_audio;
    // Set by Connect; stays null in a test that never connects.
    CSimDevice* m_sim = nullptr;
};

TEST_F(HeadsetPage, APresetOptionSendsItsCurveAndABandMoveMakesTheEqualiserCustom)
{
    CPelluxAV7420Device& hs = Connect();
    SPage page = Page();
    // Option n applies PresetCurves()[n - 1]: option 4 is index 3 and option 11 is index 10.
    ASSERT_TRUE(page.Click(L"7420_eq_option_4"));
    Pump(20);
    const Curve four = CHeadsetAudio::PresetCurves()[3];
    EXPECT_EQ(page.SelectedEqOption(), 4);
    EXPECT_EQ(page.Bands(), four);
    EXPECT_EQ(LibraryCurve(), four);
    // The custom equaliser controls are disabled while a preset is chosen.
    EXPECT_FALSE(page.Find(L"custom_eq_option_layout")->IsEnabled());
    EXPECT_EQ(Section(hs)["SystemSetStages"]["EqType"].asInt(), 4);

    // One band moved by hand turns the equaliser into option 13, the custom one, with no saved
    // custom equaliser selected (combo index -1); only the moved band is checked in the library.
    page.Move(L"7420_eq_hz_slider_2", 9);
    EXPECT_EQ(page.SelectedEqOption(), 13);
    EXPECT_EQ(page.Combo()->GetCurSel(), -1);
    EXPECT_TRUE(page.Find(L"custom_eq_option_layout")->IsEnabled());
    EXPECT_EQ(hs.AudioState().EqType, 13);
    EXPECT_EQ(SimAudioValue(1, "EQ_Slider3"), 9.0);
    EXPECT_EQ(Section(hs)["SystemSetStages"]["EqType"].asInt(), 13);

    // Back to a preset: all ten bands again.
    ASSERT_TRUE(page.Click(L"7420_eq_option_11"));
    Pump(20);
    EXPECT_EQ(LibraryCurve(), CHeadsetAudio::PresetCurves()[10]);
    EXPECT_EQ(page.SelectedEqOption(), 11);

    // 14 lies past the thirteen options: no option ends up selected and the panel reports 0.
    hs.VoicePanel()->SelectEqOption(14);
    EXPECT_EQ(page.SelectedEqOption(), 0);
    EXPECT_EQ(hs.VoicePanel()->GetEqOption(), 0);
}

TEST_F(HeadsetPage, CustomEqualisersAreSavedByNameAndDeletingOneKeepsTheOthersCurves)
{
    CPelluxAV7420Device& hs = Connect();
    SPage page = Page();
    ASSERT_TRUE(page.Click(L"7420_eq_option_13"));
    Pump(20);
    const Curve a{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, b{-1, -2, -3, -4, -5, -6, -7, -8, -9, -10}, c{5, 5, 5, 0, 0, 0, -5, -5, -5, 12};
    page.SaveCustom(L"A", a);
    page.SaveCustom(L"B", b);
    page.SaveCustom(L"C", c);
    ASSERT_EQ(page.Combo()->GetCount(), 3);
    // After three saves the combo selects the latest one, index 2, and the name field is emptied
    // for the next name.
    EXPECT_EQ(page.Combo()->GetCurSel(), 2);
    EXPECT_EQ(page.Find(L"custom_eq_name_edit")->GetText(), L"");

    // A name in use in another letter case: the message, nothing added.
    std::wstring shown;
    // Queued before the click so that it fires while the message box raised by the save is
    // showing; it records the text and confirms. If no box is up, shown stays empty and the check
    // after the pump fails.
    QTimer::singleShot(50, [&] {
        if (CMsgWnd* box = CMsgWnd::Current()) {
            shown = box->FindControl(L"MessageText")->GetText();
            ClickControl(*box->GetPaintManager(), L"confirm_btn");
        }
    });
    // "b" differs from the saved "B" only in letter case.
    page.Find(L"custom_eq_name_edit")->SetText(L"b");
    ASSERT_TRUE(page.Click(L"hs_EQ_btn_save"));
    Pump(100);
    EXPECT_EQ(shown, CResourceManager::Instance().GetText(L"message_text_5"));
    EXPECT_EQ(page.Combo()->GetCount(), 3);

    // Choosing "B" applies its curve; deleting it moves "C" down with its own.
    ASSERT_TRUE(page.Combo()->SelectItem(1));
    Pump(20);
    EXPECT_EQ(page.Bands(), b);
    EXPECT_EQ(LibraryCurve(), b);
    // Deleting "B" leaves "A" selected at index 0 with its own bands, and "C" moves from index 2
    // to 1; the profile's name list and curve list shrink in step, index 1 now holding c.
    ASSERT_TRUE(page.Click(L"hs_EQ_btn_delete"));
    Pump(20);
    ASSERT_EQ(page.Combo()->GetCount(), 2);
    EXPECT_EQ(page.Combo()->GetItemAt(1)->GetText(), L"C");
    EXPECT_EQ(page.Combo()->GetCurSel(), 0);
    EXPECT_EQ(page.Bands(), a);
    const Json::Value section = Section(hs);
    ASSERT_EQ(section["CustomEQNameInfo"].size(), 2u);
    EXPECT_EQ(section["CustomEQNameInfo"][1]["Name"].asString(), "C");
    EXPECT_EQ(StoredCurve(section["CustomEQHzValueInfo"], 0), a);
    EXPECT_EQ(StoredCurve(section["CustomEQHzValueInfo"], 1), c);
    // The key is spelled "CustomEqSeletIndex" in the profile and must be read with that spelling.
    EXPECT_EQ(section["SystemSetStages"]["CustomEqSeletIndex"].asInt(), 0);
    // Deleting sends nothing to the library: it keeps "B" until the next choice.
    EXPECT_EQ(LibraryCurve(), b);
    // Choosing "C" at its new index sends its curve, which shows that the stored curve moved with
    // the name.
    ASSERT_TRUE(page.Combo()->SelectItem(1));
    Pump(20);
    EXPECT_EQ(LibraryCurve(), c);
}

TEST_F(HeadsetPage, DeletingTheOnlyCustomEqualiserSelectsPresetOne)
{
    CPelluxAV7420Device& hs = Connect();
    SPage page = Page();
    ASSERT_TRUE(page.Click(L"7420_eq_option_13"));
    Pump(20);
    page.SaveCustom(L"Solo", Curve{3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
    ASSERT_EQ(page.Combo()->GetCount(), 1);
    // With no custom equaliser left, the page falls back to preset option 1 and PresetCurves()[0],
    // and disables the custom controls again.
    ASSERT_TRUE(page.Click(L"hs_EQ_btn_delete"));
    Pump(20);
    EXPECT_EQ(page.Combo()->GetCount(), 0);
    EXPECT_EQ(page.SelectedEqOption(), 1);
    EXPECT_FALSE(page.Find(L"custom_eq_option_layout")->IsEnabled());
    EXPECT_EQ(page.Bands(), CHeadsetAudio::PresetCurves()[0]);
    const Json::Value section = Section(hs);
    EXPECT_EQ(section["SystemSetStages"]["EqType"].asInt(), 1);
    EXPECT_EQ(section["CustomEQNameInfo"].size(), 0u);
    // With nothing selected and no name, saving does nothing.
    EXPECT_EQ(hs.SaveCustomEq(), -1);
}

TEST_F(HeadsetPage, MicrophoneMonitorAndVoiceChangerReachTheLibrary)
{
    CPelluxAV7420Device& hs = Connect();
    SPage page = Page();
    EXPECT_TRUE(page.Option(L"7420_MicIn_option")->IsSelected());  // the library's default: on
    // A slider value of 66 reaches the library as the scalar 0.66 on endpoint 2; the page shows
    // "66" and the dB text checked below.
    page.Move(L"7420_MicIn_slider", 66);
    EXPECT_NEAR(*SimAudioValue(2, "VolumeScalarControl"), 0.66, 1e-6);
    EXPECT_EQ(page.Find(L"7420_MicIn_value")->GetText(), L"66");
    EXPECT_EQ(page.Find(L"7420_MicIn_db")->GetText(), L"-15.64 dB");
    // The microphone option is on by default; clicking it turns it off, and the library then
    // reports MuteControl as 1.
    ASSERT_TRUE(page.Click(L"7420_MicIn_option"));
    Pump(20);
    EXPECT_EQ(SimAudioValue(2, "MuteControl"), 1.0);
    EXPECT_FALSE(page.Option(L"7420_MicIn_option")->IsSelected());
    page.Move(L"7420_MicMoniter_slider", 20);
    // For the monitor the selected option means unmuted: AAMuteControl is 0, and the level 20 set
    // first arrives as 0.2.
    ASSERT_TRUE(page.Click(L"7420_MicMoniter_option"));
    Pump(20);
    EXPECT_NEAR(*SimAudioValue(2, "AAVolumeScalarControl"), 0.2, 1e-6);
    EXPECT_EQ(SimAudioValue(2, "AAMuteControl"), 0.0);

    // Page 7 is the voice changer: its options stay disabled until the enable option is clicked.
    hs.SelectFunctionPage(7);
    Pump(20);
    EXPECT_FALSE(page.Find(L"magic_option_layout")->IsEnabled());
    ASSERT_TRUE(page.Click(L"magic_enable_option"));
    Pump(20);
    EXPECT_TRUE(page.Find(L"magic_option_layout")->IsEnabled());
    ASSERT_TRUE(page.Click(L"magic_option_3"));
    Pump(20);
    EXPECT_EQ(SimAudioValue(2, "Enable_MAGICVOICE"), 1.0);
    EXPECT_EQ(SimAudioValue(2, "Enable_MICECHO"), 0.0);
    // The page's option 3 is stored as MagicType 3 in the profile but reaches the library as
    // selection 2.0.
    EXPECT_EQ(SimAudioValue(2, "MagicVoice_Selection"), 2.0);
    const Json::Value stages = Section(hs)["SystemSetStages"];
    EXPECT_EQ(stages["MicInValue"].asInt(), 66);
    EXPECT_EQ(stages["MicInSelect"].asInt(), 0);
    EXPECT_EQ(stages["MicMoniterValue"].asInt(), 20);
    EXPECT_EQ(stages["MicMoniterSelect"].asInt(), 1);
    EXPECT_EQ(stages["MagicEnable"].asInt(), 1);
    EXPECT_EQ(stages["MagicType"].asInt(), 3);
}

TEST_F(HeadsetPage, ANotificationReReadsTheLightPageAndThePreviewStreamsToTheHeadset)
{
    CPelluxAV7420Device& hs = Connect(1);
    // The preview thread's frames reach the headset as light reports.
    EXPECT_TRUE(PumpUntil([&] { return m_sim->Firmware().LightReportCount() >= 12; }, 3000));
    // A 21-byte parameter page: byte 1 the mode (3, read back as SelectItem), byte 2 the speed,
    // bytes 6 to 8 the colour, read back with Red 0x10 in the profile.
    std::vector<uint8_t> page(21, 0);
    page[1] = 3;  // steady
    page[2] = 4;
    page[3] = 0;
    page[6] = 0x10;
    page[7] = 0x20;
    page[8] = 0x30;
    ASSERT_TRUE(m_sim->Firmware().PresetMemory(ESimMemory::Parameters, 0, page));
    // The count of command 0x05 is taken before the notification, so the wait below sees at least
    // two new reads caused by it.
    const uint32_t reads = m_sim->Firmware().CommandCount(0x05);
    ASSERT_TRUE(m_sim->SendNotification(0x0401));
    EXPECT_TRUE(PumpUntil([&] { return m_sim->Firmware().CommandCount(0x05) >= reads + 2; }, 3000));
    Pump(50);
    EXPECT_EQ(hs.LightRecord().SelectItem, 3);
    EXPECT_EQ(hs.LightRecord().Speed, 4);
    EXPECT_EQ(Section(hs)["LightInfo"]["Red"].asInt(), 0x10);
    // Steady colour: the headset shows it, and then nothing more is sent.
    EXPECT_TRUE(PumpUntil([&] { return m_sim->Firmware().HeadsetSlotColour(0, 5) == std::array<uint8_t, 3>{0x0F, 0x1F, 0x2F}; }, 3000));
    Pump(100);
    // Once the steady colour is shown, the report count must not move over the next 300 ms.
    const uint32_t sent = m_sim->Firmware().LightReportCount();
    Pump(300);
    EXPECT_EQ(m_sim->Firmware().LightReportCount(), sent);
}

TEST_F(HeadsetPage, ASixFieldFeatureTextShowsItsMessageInTheWindowAndTheHeadsetStillWorks)
{
    // Endpoint 1 gets a six-field feature text in place of the standard one.
    WriteSimAudio({{0, 1, 1, 1, PlaybackFeatures()}, {1, 2, 2, 1, "131087,0,0,0,0,0"}});
    std::vector<std::wstring> shown;
    QTimer answer;
    // A repeating timer is used because the message box appears at some point during Connect;
    // every box found is recorded and confirmed so Connect can finish. Exactly one message is
    // expected.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (CMsgWnd* box = CMsgWnd::Current()) {
            shown.push_back(box->FindControl(L"MessageText")->GetText());
            ClickControl(*box->GetPaintManager(), L"confirm_btn");
        }
    });
    answer.start(20);
    CPelluxAV7420Device& hs = Connect();
    answer.stop();
    EXPECT_EQ(shown, std::vector<std::wstring>{L"UpdateAPOAvailable failed!"});
    // The feature words stay 0: no voice changer, and the rest goes on.
    EXPECT_FALSE(m_audio.IsVoiceChangerAvailable());
    SPage page = Page();
    // The microphone level still reaches the library and the device state after the failure.
    page.Move(L"7420_MicIn_slider", 40);
    EXPECT_NEAR(*SimAudioValue(2, "VolumeScalarControl"), 0.4, 1e-6);
    EXPECT_EQ(hs.AudioState().MicInValue, 40);
}

TEST_F(HeadsetPage, TheLightingPanelShowsTheHeadsetsLightAndAModeReachesItsLightPage)
{
    CPelluxAV7420Device& hs = Connect(1);
    // The keyboard's page has a lighting panel too: the headset's own one.
    CControlUI* combo = m_wnd->GetPaintManager()->FindSubControlByName(&hs, L"light_combo_modeSelect");
    ASSERT_NE(combo, nullptr);
    auto* modes = static_cast<CComboUI*>(combo->GetInterface(L"Combo"));
    ASSERT_EQ(modes->GetCount(), 9);  // the headset's nine modes
    // The combo starts on the headset's current light mode.
    EXPECT_EQ(modes->GetCurSel(), hs.LightRecord().SelectItem);
    const uint32_t writes = m_sim->Firmware().CommandCount(0x06);
    // The test expects this mode to end up as SelectItem 7 in the profile and as byte 7 at offset
    // 1 of the parameter memory, the byte that held the mode in the light page test above; the
    // count of command 0x06 must grow.
    ASSERT_TRUE(modes->SelectItem(CHeadsetPreview::kFlowByPair));
    Pump(50);
    EXPECT_EQ(hs.LightRecord().SelectItem, CHeadsetPreview::kFlowByPair);
    EXPECT_EQ(hs.Preview().Mode(), CHeadsetPreview::kFlowByPair);
    EXPECT_GT(m_sim->Firmware().CommandCount(0x06), writes);
    EXPECT_EQ(m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 1, 1), std::vector<uint8_t>{7});
    EXPECT_EQ(Section(hs)["LightInfo"]["SelectItem"].asInt(), 7);
}

TEST_F(HeadsetPage, ScreenshotsOfTheSoundAndVoicePagesInBothLanguages)
{
    CPelluxAV7420Device& hs = Connect();
    CMainWnd& wnd = *m_wnd;
    SPage page = Page();
    ASSERT_TRUE(page.Click(L"7420_eq_option_13"));
    Pump(20);
    page.SaveCustom(L"Night", Curve{6, 4, 2, 0, -2, -2, 0, 2, 4, 6});
    // An unset or empty VANTOLI_SCREENSHOT_DIR puts the images in the test's home folder.
    const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR");
    const std::string folder = dir && *dir ? std::string(dir) : m_home.Path();
    for (int p : {6, 7, 1}) {
        hs.SelectFunctionPage(p);
        hs.ProfilePanel()->SelectTab(p);
        for (int index : {0, 1}) {
            // Index 0 files get the suffix "cn" and index 1 "en", e.g. "headset_page6_cn.png"; the
            // check after the loop runs with index 1, the last one sent.
            wnd.SendMessage(0xC11, static_cast<WPARAM>(index), 0);
            Pump(100);
            const std::string path = folder + "/headset_page" + std::to_string(p) + "_" + (index == 0 ? "cn" : "en") + ".png";
            ASSERT_TRUE(CQtPlatform::SaveWindowToPng(&wnd, FromUtf8(path)));
        }
    }
    // The preset names follow the language.
    EXPECT_EQ(page.Find(L"7420_eq_option_5")->GetText(), CResourceManager::Instance().GetText(L"hs_eq_preset_5"));
}

}  // namespace

namespace {

// The program twice in demo mode on one user folder (a fresh library session
// each time, as after a restart): the preset, the custom equaliser and the
// microphone level set on the page survive in the simulated library's file
// and in the profile, and the page shows them again.
TEST(HeadsetDemo, EqualiserAndMicrophoneSetOnThePageSurviveARestart)
{
    // One temporary user folder for both runs, so the simulator states under "Simulator/" and the
    // profile carry over from the first run to the second.
    CTempHome home;
    CQtPlatform platform;
    LoadShippedSkin();
    // The previous backend is kept and put back at the end, with the resource manager reset, since
    // no fixture does this for this test.
    IHidBackend* hidraw = InstallHidrawBackend(nullptr);
    const std::wstring states = GetUserDataPath() + L"Simulator/";
    const Curve mine{9, 7, 5, 3, 1, -1, -3, -5, -7, -9};

    // Each run builds a fresh library session and demo. The window lives in an inner scope so it
    // is destroyed while the session still exists and before the session is taken from new
    // connections. An ASSERT inside the lambda only leaves that run.
    auto run = [&](const std::function<void(CMainWnd&, CPelluxAV7420Device&, SPage&)>& body) {
        CHeadsetAudio session;
        ASSERT_TRUE(session.Load(CAudioSdk::ELibrary::Simulated));
        CPelluxAV7420Device::UseAudioForNewConnections(&session);
        CSimDemo demo;
        ASSERT_EQ(demo.Start("headset", states), 1);
        {
            CMainWnd wnd(NoBusOptions());
            wnd.SetUseUdev(false);
            ASSERT_TRUE(wnd.CreateMainWindow());
            ASSERT_TRUE(PumpUntil([&] { return wnd.HasShownDevice() && session.IsStarted(); }, 5000));
            auto* hs = static_cast<CPelluxAV7420Device*>(wnd.Devices(DeviceTables::kKindHeadset).at(0));
            Pump(100);
            hs->SelectFunctionPage(6);
            Pump(50);
            SPage page{*wnd.GetPaintManager()};
            body(wnd, *hs, page);
        }
        CPelluxAV7420Device::UseAudioForNewConnections(nullptr);
    };
    run([&](CMainWnd&, CPelluxAV7420Device&, SPage& page) {
        ASSERT_TRUE(page.Click(L"7420_eq_option_7"));
        Pump(20);
        EXPECT_EQ(LibraryCurve(), CHeadsetAudio::PresetCurves()[6]);
        page.SaveCustom(L"Mine", mine);
        page.Move(L"7420_MicIn_slider", 66);
    });
    // Checked between the runs, with no window open: the simulated library still holds the saved
    // custom curve and the 0.66 level.
    EXPECT_EQ(LibraryCurve(), mine);
    EXPECT_NEAR(SimAudioValue(2, "VolumeScalarControl").value_or(0), 0.66, 1e-6);
    // The second run must show the custom option, the one saved name "Mine" selected with its
    // bands, and the slider at 66, all read back without touching the page.
    run([&](CMainWnd&, CPelluxAV7420Device& hs, SPage& page) {
        EXPECT_EQ(page.SelectedEqOption(), 13);
        ASSERT_EQ(page.Combo()->GetCount(), 1);
        EXPECT_EQ(page.Combo()->GetItemAt(0)->GetText(), L"Mine");
        EXPECT_EQ(page.Combo()->GetCurSel(), 0);
        EXPECT_EQ(page.Bands(), mine);
        EXPECT_EQ(page.Slider(L"7420_MicIn_slider")->GetValue(), 66);
        const Json::Value stages = CJsonFile().ReadJsonValue(hs.GetProfileFileName())["Device"][0]["SystemSetStages"];
        EXPECT_EQ(stages["EqType"].asInt(), 13);
        EXPECT_EQ(stages["MicInValue"].asInt(), 66);
        EXPECT_EQ(hs.AudioState().MicInValue, 66);
    });
    InstallHidrawBackend(hidraw);
    CResourceManager::Instance().Reset();
}

}  // namespace
