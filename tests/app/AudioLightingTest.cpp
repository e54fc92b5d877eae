// Audio-reactive lighting in the main window with a simulated keyboard: the
// audio style window, the live-colour sliders and what reaches the helper,
// game event lighting, and when the helper is wanted.
#include "../audio/AudioTestSupport.h"
#include "DemoWindowFixture.h"
#include "PrivateBus.h"
#include "app/AppMessages.h"
#include "app/LightingRoutes.h"
#include "app/MainWnd.h"
#include "audiorecord/AudioLink.h"
#include "devices/PelluxUSBDevice.h"
#include "panels/LightControlUI.h"
#include "panels/MusicWnd.h"
#include "platform/DesktopMessenger.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "settings/MsgWnd.h"
#include "ui/Combo.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Fixture for the main window with one simulated keyboard; OpenWithKeyboard must run first,
// because it sets m_sim and m_panel, which every helper below uses.
class AudioLighting : public CDemoWindowTest<CMainWnd> {
protected:
    // Builds the window without udev, plugs a simulated keyboard, waits up to 5 s for it to become
    // the selected device, then waits until the panel lists more than kExternalMode modes, so any
    // mode up to kExternalMode can be chosen.
    CPelluxUSBDevice& OpenWithKeyboard(SShellOptions options = NoBusOptions())
    {
        m_wnd = std::make_unique<CMainWnd>(options);
        m_wnd->SetUseUdev(false);
        EXPECT_TRUE(m_wnd->CreateMainWindow());
        m_sim = &Add(ESimKind::Keyboard);
        EXPECT_TRUE(m_sim->PlugCable());
        EXPECT_TRUE(PumpUntil([&] { return m_wnd->FindSelectedDevice() != nullptr; }, 5000));
        Pump(200);
        CPelluxUSBDevice* kb = m_wnd->FindSelectedDevice();
        EXPECT_NE(kb, nullptr);
        m_panel = CLightControlUI::Of(kb);
        EXPECT_NE(m_panel, nullptr);
        // The first read of the keyboard fills the panel.
        EXPECT_TRUE(PumpUntil([&] { return m_panel->ModeCount() > CAudioRoutes::kExternalMode; }, 5000));
        return *kb;
    }
    CControlUI* PanelChild(const wchar_t* name) { return m_panel->Child(name); }
    // Passing oldMode = -1 leaves OldLedmode as the keyboard has it; SetMode(kb, 3, 9) gives
    // SelectItem 3 and OldLedmode 9, the starting state the game event cases need.
    void SetMode(CPelluxUSBDevice& kb, int mode, int oldMode = -1)
    {
        LightRecord r = kb.LightRecord();
        r.SelectItem = static_cast<uint8_t>(mode);
        if (oldMode >= 0)
            r.OldLedmode = static_cast<uint8_t>(oldMode);
        CLightingRoutes::Commit(kb, r);
    }
    // Sets the value directly, then sends "valuechanged" through the main window's paint manager,
    // the notification the later label and frame checks depend on.
    void MoveSlider(CControlUI* slider, int value)
    {
        static_cast<CProgressUI*>(slider->GetInterface(L"Progress"))->SetValue(value);
        m_wnd->GetPaintManager()->SendNotify(slider, L"valuechanged");
    }
    // Clicks "music_setting_btn" and runs actions in the open style window.
    void RunStyleWindow(const std::function<void(MusicWnd&)>& actions)
    {
        bool ran = false;
        // Queued before the click: the click opens the style window and SendNotify does not return
        // until it closes, so the timer fires inside that window's run and the actions must close
        // it. An ASSERT in here leaves only the lambda, so ran stays false and the EXPECT after
        // the click reports it.
        QTimer::singleShot(20, [&] {
            MusicWnd* w = MusicWnd::Current();
            ASSERT_NE(w, nullptr);
            Pump(50);
            actions(*w);
            ran = true;
        });
        m_wnd->GetPaintManager()->SendNotify(PanelChild(L"music_setting_btn"), L"click");
        EXPECT_TRUE(ran);
        // Waits until the style window is fully gone, so the next step or test cannot see a stale
        // MusicWnd::Current().
        EXPECT_TRUE(PumpUntil([] { return MusicWnd::Current() == nullptr; }));
    }
    // The raw bytes of the user's style file, compared byte for byte to prove a cancel wrote
    // nothing.
    std::string UserFileBytes() { return ReadFileBytes(ToUtf8(GetUserDataPath()) + "AudioFile.json"); }

    CSimDevice* m_sim = nullptr;
    CLightControlUI* m_panel = nullptr;
};

// Looks the name up in the style window's own paint manager; its controls are not found through
// the main window's.
CControlUI* In(MusicWnd& w, const wchar_t* name) { return w.GetPaintManager()->FindControl(name); }
int SliderValue(CControlUI* c) { return static_cast<CProgressUI*>(c->GetInterface(L"Progress"))->GetValue(); }

}  // namespace

TEST_F(AudioLighting, StyleWindowShowsTheStylesAndOkKeepsWhatWasEdited)
{
    OpenWithKeyboard();
    // A reference, so later Current() calls see what OK stores.
    CAudioStyleFile& file = m_wnd->AudioRoutes().StyleFile();
    const SAudioStyles before = file.Current();
    ASSERT_EQ(before.index, 0) << "the shipped styles";

    SAudioStyles seen;
    RunStyleWindow([&](MusicWnd& w) {
        // As opened: the chosen tab, its colour on sliders of range 0..9, the names.
        EXPECT_TRUE(static_cast<COptionUI*>(In(w, L"audio_select_tab1")->GetInterface(L"Option"))->IsSelected());
        EXPECT_EQ(static_cast<CProgressUI*>(In(w, L"audio_g_slider")->GetInterface(L"Progress"))->GetMaxValue(), 9);
        // Builds each slider name from one letter: for c = 1, "g" + "_slider" becomes "g_slider",
        // then "audio_g_slider"; tab 1 is style 0, so colours[0] is compared.
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(SliderValue(In(w, (std::wstring(1, L"rgb"[c]) + L"_slider").insert(0, L"audio_").c_str())),
                      before.colours[0][static_cast<size_t>(c)]);
        // The name edits count from 1 and the names array from 0, so edit 2 shows names[1].
        EXPECT_EQ(In(w, L"audio_edit_name2")->GetText(), before.names[1]);

        // Tab 3 chosen: its colour shows; the blue slider edits style 3.
        static_cast<COptionUI*>(In(w, L"audio_select_tab3")->GetInterface(L"Option"))->Selected(true);
        EXPECT_EQ(SliderValue(In(w, L"audio_r_slider")), before.colours[2][0]);
        static_cast<CProgressUI*>(In(w, L"audio_b_slider")->GetInterface(L"Progress"))->SetValue(2);
        w.GetPaintManager()->SendNotify(In(w, L"audio_b_slider"), L"valuechanged");
        // Names: an empty one becomes the style's default name, in the edit too.
        In(w, L"audio_edit_name3")->SetText(L"");
        w.GetPaintManager()->SendNotify(In(w, L"audio_edit_name3"), L"killfocus");
        EXPECT_EQ(In(w, L"audio_edit_name3")->GetText(), L"第三组");
        // Typed without a killfocus, so the name is not yet in Styles(); only OK takes it, which
        // the check on seen below relies on.
        In(w, L"audio_edit_name1")->SetText(L"Club");
        seen = w.Styles();
        ASSERT_TRUE(ClickControl(*w.GetPaintManager(), L"okbtn"));
    });

    // Tab 3 is index 2; the blue slider set to 2 lands in colours[2][2], and the emptied name 3
    // came back as its default.
    SAudioStyles expected = before;
    expected.index = 2;
    expected.colours[2][2] = 2;
    expected.names[2] = L"第三组";
    expected.names[0] = L"Club";  // typed just before OK
    EXPECT_EQ(file.Current(), expected);
    EXPECT_EQ(seen.names[0], before.names[0]) << "the name edit was not left before OK";
    // Saved, and shown on the panel's live sliders.
    CAudioStyleFile reread;
    reread.Load();
    EXPECT_EQ(reread.Current(), expected);
    // The panel's live sliders follow the chosen style: its blue 2 shows on the slider and as "B
    // 2".
    EXPECT_EQ(SliderValue(PanelChild(L"B_light_slider")), 2);
    EXPECT_EQ(PanelChild(L"B_light_label")->GetText(), L"B 2");
}

TEST_F(AudioLighting, CancelAndTheSystemCloseChangeNothing)
{
    OpenWithKeyboard();
    const SAudioStyles before = m_wnd->AudioRoutes().StyleFile().Current();
    // Taken before any edit; the non-empty check makes the later byte comparison meaningful.
    const std::string bytes = UserFileBytes();
    ASSERT_FALSE(bytes.empty());
    // Three edits that would each change the styles if kept: tab 4, its red set to 1, and its name
    // emptied so killfocus fills in the default.
    auto edit = [](MusicWnd& w) {
        static_cast<COptionUI*>(In(w, L"audio_select_tab4")->GetInterface(L"Option"))->Selected(true);
        static_cast<CProgressUI*>(In(w, L"audio_r_slider")->GetInterface(L"Progress"))->SetValue(1);
        w.GetPaintManager()->SendNotify(In(w, L"audio_r_slider"), L"valuechanged");
        In(w, L"audio_edit_name4")->SetText(L"");
        w.GetPaintManager()->SendNotify(In(w, L"audio_edit_name4"), L"killfocus");
    };
    RunStyleWindow([&](MusicWnd& w) {
        edit(w);
        // Only one style window at a time.
        SAudioStyles other;
        // -1 is the refusal while a style window is already open.
        EXPECT_EQ(MusicWnd::Open(m_wnd.get(), 96, other), -1);
        ASSERT_TRUE(ClickControl(*w.GetPaintManager(), L"closebtn"));
    });
    EXPECT_EQ(m_wnd->AudioRoutes().StyleFile().Current(), before);
    EXPECT_EQ(UserFileBytes(), bytes);

    // The system's close is a cancel too, and the program goes on.
    RunStyleWindow([&](MusicWnd& w) {
        edit(w);
        w.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    EXPECT_EQ(m_wnd->AudioRoutes().StyleFile().Current(), before);
    EXPECT_EQ(UserFileBytes(), bytes);
    // Checked again after 100 ms of events, so a close that reached the owner later would still
    // fail the test.
    EXPECT_TRUE(m_wnd->IsWindow());
    Pump(100);
    EXPECT_TRUE(m_wnd->IsWindow());
}

TEST_F(AudioLighting, StyleWindowTakesTheOwnersDpiOrTellsWhyNot)
{
    OpenWithKeyboard();
    struct Case {
        int dpi;
        int taken;
        bool traced;
    };
    // 144 is kept; 100 and 240 both fall back to 96 and write the DPI error trace.
    for (const Case& c : std::initializer_list<Case>{{144, 144, false}, {100, 96, true}, {240, 96, true}}) {
        // A new capture per case, so a trace from an earlier case cannot match.
        CTraceCapture trace;
        int dpi = 0;
        // Reads the DPI from inside the open window, then closes it with 0, the code Open is
        // expected to return.
        QTimer::singleShot(20, [&] {
            MusicWnd* w = MusicWnd::Current();
            ASSERT_NE(w, nullptr);
            dpi = w->GetPaintManager()->GetDPI();
            w->Close(0);
        });
        SAudioStyles s;
        EXPECT_EQ(MusicWnd::Open(m_wnd.get(), c.dpi, s), 0);
        EXPECT_EQ(dpi, c.taken) << c.dpi;
        EXPECT_EQ(trace.Contains("SET_WND DPI SET ERROR"), c.traced) << c.dpi;
        PumpUntil([] { return MusicWnd::Current() == nullptr; });
    }
}

TEST_F(AudioLighting, TheHelperIsGreetedGetsTheStyleColourAndTheLiveSliders)
{
    CPrivateRuntime runtime;
    // This test plays the helper: it holds the lock and listens.
    const int lock = AudioLink::TakeInstanceLock();
    ASSERT_GE(lock, 0);
    const int listener = AudioLink::Listen();
    ASSERT_GE(listener, 0);

    CPelluxUSBDevice& kb = OpenWithKeyboard();
    // Style 1 gets red 5, green 0, blue 7 and is made current before the helper connects, so the
    // colour frame below carries it.
    SAudioStyles s = m_wnd->AudioRoutes().StyleFile().Current();
    s.index = 1;
    s.colours[1] = {5, 0, 7};
    m_wnd->AudioRoutes().StyleFile().StoreAudioStyles(s);
    SetMode(kb, CAudioRoutes::kExternalMode);
    m_wnd->AudioRoutes().UpdateWanted();
    ASSERT_TRUE(m_wnd->AudioRoutes().IsWanted());
    m_wnd->AudioRoutes().Connect();
    ASSERT_TRUE(m_wnd->AudioRoutes().IsConnected());
    // Connect has already reached the listener, so this accept takes the pending connection.
    const int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    AudioLink::CFrameReader reader;
    // Returns a frame already buffered, otherwise polls up to 20 ms and feeds whatever arrived,
    // since a frame can span several recv calls; after 100 rounds (about 2 s), on a closed socket
    // or on an error it gives nullopt, which fails the comparison.
    auto next = [&]() -> std::optional<AudioLink::SFrame> {
        for (int i = 0; i < 100; ++i) {
            if (auto f = reader.Next())
                return f;
            pollfd p{peer, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                uint8_t buf[4096];
                const ssize_t n = recv(peer, buf, sizeof buf, 0);
                if (n <= 0)
                    return std::nullopt;
                reader.Feed(buf, static_cast<size_t>(n));
            }
        }
        return std::nullopt;
    };
    using AudioLink::SFrame;
    const std::vector<SFrame> greeting = {{SFrame::Control, 0, getpid(), {}},
                                          {SFrame::Control, 3, 0, {}},
                                          {SFrame::Control, 1, 0, {}}};
    for (const SFrame& expected : greeting)
        EXPECT_EQ(next(), expected);
    // The chosen style's colour, green 0 sent as 1, in 40 bytes.
    const int32_t colour[10] = {5, 1, 7};
    EXPECT_EQ(next(), (SFrame{SFrame::Data, 10, 0, AudioLink::PackInts(colour, 10)}));

    // The live sliders: control codes 6, 7, 8 with the value; kept with the style.
    MoveSlider(PanelChild(L"G_light_slider"), 3);
    MoveSlider(PanelChild(L"R_light_slider"), 9);
    // Frames come in slider order: green first with code 7, then red with code 6.
    EXPECT_EQ(next(), (SFrame{SFrame::Control, 7, 3, {}}));
    EXPECT_EQ(next(), (SFrame{SFrame::Control, 6, 9, {}}));
    EXPECT_EQ(PanelChild(L"R_light_label")->GetText(), L"R 9");
    EXPECT_EQ(PanelChild(L"G_light_label")->GetText(), L"G 3");
    CAudioStyleFile reread;
    reread.Load();
    // Red 9 and green 3 replace 5 and 1 in style 1; blue 7 is untouched.
    EXPECT_EQ(reread.Current().colours[1], (std::array<uint8_t, 3>{9, 3, 7}));

    // No keyboard in an audio mode any more: goodbye.
    SetMode(kb, 1);
    m_wnd->AudioRoutes().UpdateWanted();
    EXPECT_FALSE(m_wnd->AudioRoutes().IsWanted());
    // The descriptors are closed here, the instance lock last.
    close(peer);
    close(listener);
    close(lock);
}

TEST_F(AudioLighting, ChoosingAnAudioModeInThePanelMakesTheHelperWanted)
{
    OpenWithKeyboard();
    auto* combo = static_cast<CComboUI*>(PanelChild(L"light_combo_modeSelect")->GetInterface(L"Combo"));
    ASSERT_NE(combo, nullptr);
    // The combo must hold index kExternalMode, or SelectItem below would choose nothing.
    ASSERT_GT(combo->GetCount(), CAudioRoutes::kExternalMode);
    struct Case {
        int mode;
        bool wanted;
    };
    // The two audio modes make the helper wanted and the plain modes between them undo it, so each
    // switch is checked both ways.
    for (const Case& c : std::initializer_list<Case>{{CAudioRoutes::kAudioMode, true}, {1, false},
                                                     {CAudioRoutes::kExternalMode, true}, {5, false}}) {
        combo->SelectItem(c.mode);
        // Lets the selection reach the keyboard before its record is read.
        Pump();
        EXPECT_EQ(m_wnd->FindSelectedDevice()->LightRecord().SelectItem, c.mode);
        EXPECT_EQ(m_wnd->AudioRoutes().IsWanted(), c.wanted) << c.mode;
    }
}

TEST_F(AudioLighting, GameEventsSwitchTheModeAndTheTimerBringsTheOldOneBack)
{
    CPelluxUSBDevice& kb = OpenWithKeyboard();
    const UINT kTimer = WM_TIMER;
    struct Case {
        const char* message;
        WPARAM w;
        LPARAM mode;
        int current;      // the mode before
        int storedOld;    // OldLedmode before
        int shown;        // the mode during the event
        int returnsTo;    // the mode after timer 1066
    };
    // Read each row as before → during → after: mode 3 with OldLedmode 9 shows 5 and returns to 3;
    // a start from 0 or from 25 returns to 1; Kill and Death keep the stored mode and return to
    // it; End shows the current mode yet the timer still restores the stored one; mode 200 is
    // refused, so 3 stays shown and the timer brings back the stored 9.
    for (const Case& c : std::initializer_list<Case>{
             {"Game_Start", 0, 5, 3, 9, 5, 3},
             {"Game_Start", 0, 5, 0, 9, 5, 1},    // 0 is kept as 1
             {"Game_Start", 0, 6, 25, 9, 6, 1},   // so is a mode above 20
             {"Game_Kill", 1, 7, 3, 2, 7, 2},     // no start: the stored one
             {"Game_Death", 2, 8, 3, 4, 8, 4},
             {"Game_End", 3, 8, 3, 4, 3, 4},      // changes nothing, but the timer still returns
             {"Game_Start", 0, 200, 3, 9, 3, 9},  // a mode the keyboard lacks is refused
         }) {
        SetMode(kb, c.current, c.storedOld);
        // The count of firmware command 0x02 before the message; a rise afterwards shows the new
        // mode went to the device.
        const uint32_t writes = m_sim->Firmware().CommandCount(0x02);
        m_wnd->SendMessage(m_wnd->RegisteredMessage(c.message), c.w, c.mode);
        EXPECT_EQ(kb.LightRecord().SelectItem, c.shown) << c.message << " " << c.mode;
        if (c.shown != c.current)
            EXPECT_GT(m_sim->Firmware().CommandCount(0x02), writes) << "written to the device";
        // Sends the end timer's message directly instead of waiting for the timer to fire.
        m_wnd->SendMessage(kTimer, kTimerGameLightEnd, 0);
        EXPECT_EQ(kb.LightRecord().SelectItem, c.returnsTo) << c.message << " " << c.mode;
        EXPECT_EQ(m_panel->GetMode(), c.returnsTo) << "the panel shows it";
    }
}

TEST_F(AudioLighting, GameMessagesArriveFromOtherProgramsOverTheSessionBus)
{
    CPrivateBus bus;
    ASSERT_FALSE(bus.Address().empty());
    // A second bus client plays the game; its handler ignores anything it receives.
    CDesktopMessenger game("SomeGame", bus.Address());
    ASSERT_TRUE(game.Start([](const SDesktopMessage&) {}));
    SShellOptions o = NoBusOptions();
    o.useSessionBus = true;
    o.sessionBus = bus.Address();
    CPelluxUSBDevice& kb = OpenWithKeyboard(o);
    SetMode(kb, 3);
    ASSERT_TRUE(game.Send({"Game_Start", {}, 0, 12, {}}));
    // Delivery over the bus is asynchronous, so the test pumps until the mode changes; the mode
    // before the start is kept as OldLedmode.
    ASSERT_TRUE(PumpUntil([&] { return kb.LightRecord().SelectItem == 12; }));
    EXPECT_EQ(kb.LightRecord().OldLedmode, 3);
    ASSERT_TRUE(game.Send({"Game_Kill", {}, 1, 13, {}}));
    // A kill does not replace the stored mode, so the end timer still returns to 3.
    ASSERT_TRUE(PumpUntil([&] { return kb.LightRecord().SelectItem == 13; }));
    m_wnd->SendMessage(WM_TIMER, kTimerGameLightEnd, 0);
    EXPECT_EQ(kb.LightRecord().SelectItem, 3);
}

TEST_F(AudioLighting, ScreenshotsOfTheAudioControlsAndTheStyleWindowInBothLanguages)
{
    CPelluxUSBDevice& kb = OpenWithKeyboard();
    const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR");
    // Without VANTOLI_SCREENSHOT_DIR the shots go to the fixture's home folder.
    const std::string folder = dir && *dir ? dir : m_home.Path();
    // A real PNG has "PNG" in bytes 1 to 3 of its signature; the 1000-byte floor rejects an empty
    // or near-empty picture.
    auto expectPng = [](const std::string& path) {
        const std::string bytes = ReadFileBytes(path);
        ASSERT_GT(bytes.size(), 1000u) << path;
        EXPECT_EQ(bytes.substr(1, 3), "PNG");
    };
    for (int index : {0, 1}) {
        m_wnd->SwitchLanguage(index);
        const std::string lang = index == 0 ? "cn" : "en";
        for (int mode : {CAudioRoutes::kAudioMode, CAudioRoutes::kExternalMode}) {
            SetMode(kb, mode);
            // Shows the keyboard again so the panel reflects the mode just committed before the
            // shot.
            m_panel->ShowDevice(kb);
            Pump(100);
            const std::string shot = folder + "/audio_mode" + std::to_string(mode) + "_" + lang + ".png";
            ASSERT_TRUE(CQtPlatform::SaveWindowToPng(m_wnd.get(), FromUtf8(shot)));
            expectPng(shot);
        }
        const std::string shot = folder + "/music_wnd_" + lang + ".png";
        RunStyleWindow([&](MusicWnd& w) {
            EXPECT_TRUE(CQtPlatform::SaveWindowToPng(&w, FromUtf8(shot)));
            ClickControl(*w.GetPaintManager(), L"closebtn");
        });
        expectPng(shot);
    }
}

TEST_F(AudioLighting, AConfirmedProfileResetBringsTheShippedStylesBack)
{
    CPelluxUSBDevice& kb = OpenWithKeyboard();
    CAudioStyleFile& file = m_wnd->AudioRoutes().StyleFile();
    const SAudioStyles shipped = file.Current();
    // First a renamed style is saved with OK, so the reset has something to undo.
    RunStyleWindow([&](MusicWnd& w) {
        In(w, L"audio_edit_name1")->SetText(L"Club");
        ASSERT_TRUE(ClickControl(*w.GetPaintManager(), L"okbtn"));
    });
    ASSERT_EQ(file.Current().names[0], L"Club");

    // The keyboard's own reset button, answered in the confirmation box.
    CControlUI* reset = kb.FindControl(
        [](CControlUI* c) -> CControlUI* { return c->GetName() == L"device_reset_btn" ? c : nullptr; }, UIFIND_ALL);
    ASSERT_NE(reset, nullptr);
    for (const wchar_t* answer : {L"cancel_btn", L"confirm_btn"}) {
        // Runs inside the confirmation box's loop, which the click below opens; if no box is open,
        // nothing is clicked.
        QTimer::singleShot(20, [answer] {
            if (CMsgWnd* box = CMsgWnd::Current())
                ClickControl(*box->GetPaintManager(), answer);
        });
        // Returns only after the box is answered: cancel first, which must keep "Club", then
        // confirm.
        m_wnd->GetPaintManager()->SendNotify(reset, L"click");
        if (std::wstring(answer) == L"cancel_btn")
            EXPECT_EQ(file.Current().names[0], L"Club") << "cancel keeps the styles";
    }
    EXPECT_EQ(file.Current(), shipped);
    CAudioStyleFile reread;
    reread.Load();
    EXPECT_EQ(reread.Current(), shipped) << "the user's file is the shipped one again";
}
