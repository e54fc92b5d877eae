// The main window's shell: title bar and tray, routing, the lighting-control
// handshake with other programs, suspend and resume.
#include "ShellTestSupport.h"

#include "PrivateBus.h"
#include "TestSupport.h"
#include "app/AppMessages.h"
#include "platform/DesktopMessenger.h"
#include "platform/StringConv.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

// The desktop as the shell sees it: with or without a tray, and with a work
// area smaller than the screen (a panel at the top).
class CDesktopPlatform : public CQtPlatform {
public:
    bool tray = true;
    // The picture of every icon put into the tray.
    std::vector<std::wstring> trayIcons;
    bool HasSystemTray() const override { return tray; }
    std::unique_ptr<ITrayIconHost> CreateTrayIcon(CWindowWnd* window, UINT callbackMsg, const std::wstring& iconFile,
        const std::wstring& toolTip) override
    {
        (void)callbackMsg;
        (void)toolTip;
        if (!tray || !window)
            return nullptr;
        trayIcons.push_back(iconFile);
        return std::make_unique<CIcon>(tray);
    }

private:
    // Shown while the tray is there.
    class CIcon : public ITrayIconHost {
    public:
        explicit CIcon(const bool& tray) : m_tray(tray) {}
        void SetToolTip(const std::wstring& text) override { (void)text; }
        bool IsShown() const override { return m_tray; }

    private:
        const bool& m_tray;
    };

public:
    UiRect GetWorkArea() const override
    {
        const UiSize screen = GetPrimaryScreenSize();
        return {0, 32, screen.cx, screen.cy};
    }
};

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override { LoadShippedSkin(); }
    void TearDown() override { CResourceManager::Instance().Reset(); }
    CTempHome home;
    CDesktopPlatform platform;
};

struct SFeatureSeen {
    std::wstring type, name;
};

class CFeatureShellWnd : public CRecordingShellWnd {
public:
    using CRecordingShellWnd::CRecordingShellWnd;
    std::vector<SFeatureSeen> features;

protected:
    bool OnFeatureNotify(EFeature feature, TNotifyUI& msg) override
    {
        (void)feature;
        features.push_back({msg.sType, msg.pSender ? msg.pSender->GetName() : L""});
        return true;
    }
};

}  // namespace

// Runs with a tray, so the close button hides the window instead of minimising it; pollPaused
// records each pause (true) and resume (false) in the order they happen.
TEST_F(MainWindow, CloseButtonHidesToTheTrayAndATrayClickBringsItBack)
{
    CRecordingShellWnd wnd(NoBusOptions());
    ASSERT_TRUE(wnd.CreateMainWindow());
    // Queued events are handled before visibility, title, size and the no-device hint are read.
    Pump();
    ASSERT_TRUE(wnd.IsVisible());
    EXPECT_EQ(wnd.GetWindowTitle(), L"Vantoli");
    const UiRect rc = wnd.GetWindowRect();
    EXPECT_EQ(rc.right - rc.left, 800);
    EXPECT_EQ(rc.bottom - rc.top, 572);
    // No device: the hint is shown.
    ASSERT_NE(wnd.FindControl(L"No_device_Link"), nullptr);
    EXPECT_TRUE(wnd.FindControl(L"No_device_Link")->IsVisible());

    // The window still exists after the click, and exactly one pause is recorded, so hiding stops
    // polling once.
    ASSERT_TRUE(ClickControl(*wnd.GetPaintManager(), L"closebtn"));
    EXPECT_TRUE(wnd.IsWindow()) << "closing hides, the program keeps running";
    EXPECT_FALSE(wnd.IsVisible());
    EXPECT_EQ(wnd.pollPaused, std::vector<bool>{true});

    // A left-button release carried on the tray callback message toggles the window; this one
    // shows it and appends a resume (false).
    wnd.PostMessage(kMsgTrayIcon, 0, WM_LBUTTONUP);
    Pump();
    EXPECT_TRUE(wnd.IsVisible());
    EXPECT_EQ(wnd.pollPaused, (std::vector<bool>{true, false}));

    // A second tray click hides it again.
    wnd.PostMessage(kMsgTrayIcon, 0, WM_LBUTTONUP);
    Pump();
    EXPECT_FALSE(wnd.IsVisible());

    // "nodevice_ok_btn" hides the window too; the program's own message brings it back.
    wnd.PostMessage(kMsgTrayIcon, 0, WM_LBUTTONUP);
    Pump();
    // The no-device OK button hides the window just as the close button does.
    ASSERT_TRUE(ClickControl(*wnd.GetPaintManager(), L"nodevice_ok_btn"));
    EXPECT_FALSE(wnd.IsVisible());
    // lParam 1 on the program's registered "Vantoli" message shows the window; the same name with
    // lParam 0 is among the messages OtherProgramsReachOnlyTheMessagesMeantForThem expects to be
    // refused.
    wnd.PostMessage(wnd.RegisteredMessage("Vantoli"), 0, 1);
    Pump();
    EXPECT_TRUE(wnd.IsVisible());
}

TEST_F(MainWindow, TheTrayIconsPictureIsFoundWhereverTheProgramStarted)
{
    // Started from some other folder, as a desktop launcher does.
    const std::filesystem::path before = std::filesystem::current_path();
    // The working directory is changed only around window creation and restored before the first
    // assertion, so a failing check cannot leave later tests running in home's folder.
    std::filesystem::current_path(home.Path());
    CRecordingShellWnd wnd(NoBusOptions());
    const bool created = wnd.CreateMainWindow();
    std::filesystem::current_path(before);
    ASSERT_TRUE(created);
    // One icon is recorded because the platform reports a tray and CreateTrayIcon pushes the file
    // name of each icon it makes.
    ASSERT_EQ(platform.trayIcons.size(), 1u);
    const std::filesystem::path icon(platform.trayIcons[0]);
    // An absolute path that loads as a picture does not depend on the folder the program was
    // started from.
    EXPECT_TRUE(icon.is_absolute()) << icon;
    EXPECT_FALSE(QImage(QString::fromStdWString(platform.trayIcons[0])).isNull()) << icon;
}

TEST_F(MainWindow, WhetherThereIsATrayIsAskedWhenTheWindowCloses)
{
    // No tray at the start: none is made, and closing minimises.
    platform.tray = false;
    CRecordingShellWnd wnd(NoBusOptions());
    ASSERT_TRUE(wnd.CreateMainWindow());
    Pump();
    EXPECT_TRUE(platform.trayIcons.empty());

    // A panel with a tray came later: closing puts the icon there and hides.
    platform.tray = true;
    ASSERT_TRUE(ClickControl(*wnd.GetPaintManager(), L"closebtn"));
    Pump();
    ASSERT_EQ(platform.trayIcons.size(), 1u) << "hidden behind no icon at all";
    EXPECT_FALSE(wnd.IsVisible());
    // The icon holds a reference to the platform's flag, so it reports itself shown while tray is
    // true.
    EXPECT_TRUE(wnd.Tray().IsShown());

    // The tray went away again: closing minimises instead of hiding.
    wnd.PostMessage(kMsgTrayIcon, 0, WM_LBUTTONUP);
    Pump();
    ASSERT_TRUE(wnd.IsVisible());
    // Turning the flag off also makes the existing icon report hidden; closing must then minimise
    // and leave the window visible.
    platform.tray = false;
    ASSERT_TRUE(ClickControl(*wnd.GetPaintManager(), L"closebtn"));
    Pump();
    EXPECT_TRUE(wnd.IsVisible());
    EXPECT_TRUE(wnd.Host()->IsMinimized());
}

TEST_F(MainWindow, WithoutATrayClosingMinimisesAndTheWindowManagersCloseEndsTheProgram)
{
    platform.tray = false;
    CRecordingShellWnd wnd(NoBusOptions());
    ASSERT_TRUE(wnd.CreateMainWindow());
    Pump();
    ASSERT_TRUE(ClickControl(*wnd.GetPaintManager(), L"closebtn"));
    Pump();
    // Minimised rather than hidden, so the dock or window list can still bring it back.
    EXPECT_TRUE(wnd.IsVisible()) << "a hidden window could not come back";
    ASSERT_NE(wnd.Host(), nullptr);
    EXPECT_TRUE(wnd.Host()->IsMinimized());
    // No entry at all: minimising neither pauses nor resumes polling.
    EXPECT_TRUE(wnd.pollPaused.empty()) << "a minimised window keeps its devices' status current";

    // The dock brings it back like the program's own message does.
    wnd.PostMessage(wnd.RegisteredMessage("Vantoli"), 0, 1);
    Pump();
    EXPECT_FALSE(wnd.Host()->IsMinimized());

    // Closing it from the dock or the window list ends the program.
    ASSERT_TRUE(ClickControl(*wnd.GetPaintManager(), L"closebtn"));
    wnd.PostMessage(WM_CLOSE, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return !wnd.IsWindow(); }));
}

TEST_F(MainWindow, TheScreenSizeIsThePrimaryScreensWholeSize)
{
    CRecordingShellWnd wnd(NoBusOptions());
    ASSERT_TRUE(wnd.CreateMainWindow());
    Pump();
    const UiSize screen = platform.GetPrimaryScreenSize();
    ASSERT_GT(screen.cx, 0);
    EXPECT_EQ(wnd.ScreenWidth(), screen.cx);
    // The platform's work area starts at y 32, so its height differs from the screen height; the
    // next check proves the window used the whole screen.
    EXPECT_EQ(wnd.ScreenHeight(), screen.cy) << "not the work area below the panel";
    const UiRect area = platform.GetWorkArea();
    EXPECT_NE(wnd.ScreenHeight(), area.bottom - area.top);
}

TEST_F(MainWindow, RoutesReachTheirHandlersByNameAndPrefix)
{
    CFeatureShellWnd wnd(NoBusOptions());
    ASSERT_TRUE(wnd.CreateMainWindow());
    Pump();
    CPaintManagerUI& pm = *wnd.GetPaintManager();
    // home_title is borrowed as the sender: its name is swapped for each case and restored
    // afterwards, so every notification carries the wanted name without building new controls.
    CControlUI* probe = pm.FindControl(L"home_title");
    ASSERT_NE(probe, nullptr);
    struct SCase {
        const wchar_t* type;
        const wchar_t* name;
        bool routed;
    };
    // Each row gives a notification type, a sender name and whether exactly one feature must
    // receive it; the side notes give the matching rule a row relies on.
    const SCase cases[] = {
        {L"click", L"key_12", true},               // prefix
        {L"click", L"KEY_BUTT_KEYSAVE", true},     // letter case ignored
        {L"click", L"setbtn", true},
        {L"click", L"no_such_button", false},
        {L"selectchanged", L"key_Op_tab", true},   // exact name, not taken by the prefix "key_"
        {L"selectchanged", L"polling_rate_option_3", true},
        {L"selectchanged", L"polling_rate", false},
        {L"valuechanged", L"DPI_slider_2", true},
        {L"movevaluechanged", L"halvo_DPI_slider_1", true},
        {L"movevaluechanged", L"deng_light_slider", false},
        {L"itemselect", L"keyset_media_combo", true},
        {L"killfocus", L"deng_edit_R", true},
        {L"killfocus", L"unrelated_edit", false},
        {L"colorchanged", L"deng_Color_Pallet", true},
    };
    for (const SCase& c : cases) {
        // Cleared for each case so the count covers only this notification: 1 when routed, 0 when
        // not.
        wnd.features.clear();
        const std::wstring saved = probe->GetName();
        probe->SetName(c.name);
        pm.SendNotify(probe, c.type);
        probe->SetName(saved);
        EXPECT_EQ(wnd.features.size(), c.routed ? 1u : 0u) << ToUtf8(c.type) << " " << ToUtf8(c.name);
    }

    // The colour sliders show their value on their label.
    wnd.features.clear();
    probe->SetName(L"G_light_slider");
    // A valuechanged with value 77 from a colour slider must reach a feature exactly once.
    pm.SendNotify(probe, L"valuechanged", 77);
    probe->SetName(L"home_title");
    EXPECT_EQ(wnd.features.size(), 1u);
}

TEST_F(MainWindow, LightingControlIsAnnouncedFollowedAndReachesEveryDevice)
{
    // The shell and a messenger named OtherProgram join the same bus address, so everything in
    // heard passes between these two.
    CPrivateBus bus;
    ASSERT_FALSE(bus.Address().empty());
    std::vector<SDesktopMessage> heard;
    CDesktopMessenger other("OtherProgram", bus.Address());
    ASSERT_TRUE(other.Start([&](const SDesktopMessage& m) { heard.push_back(m); }));

    SShellOptions o = NoBusOptions();
    o.useSessionBus = true;
    o.sessionBus = bus.Address();
    // useSessionBus with sessionBus points the shell at this bus instead of the default session
    // bus.
    CRecordingShellWnd wnd(o);
    ASSERT_TRUE(wnd.CreateMainWindow());
    // Window initialisation announces that this program drives the lighting.
    ASSERT_TRUE(PumpUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard[0].name, "{4695579F-999A-41d4-9FAF-EFFCE93EBF16}");
    // The announcement carries wParam 1 and lParam 1; the status label's text is compared
    // literally.
    EXPECT_EQ(heard[0].wParam, 1);
    EXPECT_EQ(heard[0].lParam, 1);
    EXPECT_TRUE(wnd.ControlsLighting());
    auto* status = wnd.FindControl(L"control_light_status");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetText(), L"灯光：本软件控制");

    // Off: announced with 0 and every device leaves host lighting.
    heard.clear();
    // Clicking the status label hands control away: a broadcast with lParam 0, a new label text
    // and a single false in hostLighting.
    ASSERT_TRUE(ClickControl(*wnd.GetPaintManager(), L"control_light_status"));
    ASSERT_TRUE(PumpUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard[0].lParam, 0);
    EXPECT_FALSE(wnd.ControlsLighting());
    EXPECT_EQ(status->GetText(), L"灯光：交给其他程序");
    EXPECT_EQ(wnd.hostLighting, std::vector<bool>{false});

    // Another program hands the lighting back: followed without an answer.
    heard.clear();
    // A request with wParam 1 and lParam 1 takes control back; hostLighting gains true and nothing
    // is broadcast in reply, so heard stays empty.
    ASSERT_TRUE(other.Send({"{4695579F-999A-41d4-9FAF-EFFCE93EBF17}", {}, 1, 1, {}}));
    ASSERT_TRUE(PumpUntil([&] { return wnd.ControlsLighting(); }));
    EXPECT_EQ(wnd.hostLighting, (std::vector<bool>{false, true}));
    EXPECT_EQ(status->GetText(), L"灯光：本软件控制");
    // Malformed requests change nothing.
    ASSERT_TRUE(other.Send({"{4695579F-999A-41d4-9FAF-EFFCE93EBF17}", {}, 0, 0, {}}));
    ASSERT_TRUE(other.Send({"{4695579F-999A-41d4-9FAF-EFFCE93EBF17}", {}, 1, 7, {}}));
    // A fixed pump gives both malformed requests time to arrive before state and heard are
    // checked.
    Pump(200);
    EXPECT_TRUE(wnd.ControlsLighting());
    EXPECT_TRUE(heard.empty()) << "no broadcast answers a request";

    // The device report goes to "DadoVeze" only.
    wnd.kinds = {{0x320F, 0x5055, 1}, {0x0C76, 0x161F, 2}};
    std::vector<SDesktopMessage> report;
    CDesktopMessenger dado("DadoVeze", bus.Address());
    // Only WM_COPYDATA messages count, so other broadcasts reaching DadoVeze are not taken for
    // reports.
    ASSERT_TRUE(dado.Start([&](const SDesktopMessage& m) {
        if (m.name == "WM_COPYDATA")
            report.push_back(m);
    }));
    // The request comes from OtherProgram, yet the report goes to the messenger named DadoVeze.
    ASSERT_TRUE(other.Send({"{4695579F-999A-41d4-9FAF-EFFCE93EBF18}", {}, 0, 0, {}}));
    ASSERT_TRUE(PumpUntil([&] { return !report.empty(); }));
    // The payload is 1024 bytes; only its first eleven 32-bit words are checked, copied out with
    // memcpy because the byte buffer need not be aligned for uint32_t.
    ASSERT_EQ(report[0].data.size(), 1024u);
    EXPECT_EQ(report[0].lParam, 5);
    uint32_t words[11];
    std::memcpy(words, report[0].data.data(), sizeof(words));
    // The last six expected words are the two kinds set above.
    const uint32_t expected[11] = {2, 3, 0, 2, 2, 0x320F, 0x5055, 1, 0x0C76, 0x161F, 2};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(words[i], expected[i]) << i;
}

namespace {

// Records the name and lParam of each game message the shell accepts; wParam is ignored.
class CGameShellWnd : public CRecordingShellWnd {
public:
    using CRecordingShellWnd::CRecordingShellWnd;
    std::vector<std::pair<std::string, LPARAM>> games;

protected:
    void OnGameMessage(const std::string& name, WPARAM wParam, LPARAM lParam) override
    {
        (void)wParam;
        games.emplace_back(name, lParam);
    }
};

}  // namespace

TEST_F(MainWindow, OtherProgramsReachOnlyTheMessagesMeantForThem)
{
    CPrivateBus bus;
    ASSERT_FALSE(bus.Address().empty());
    CDesktopMessenger other("OtherProgram", bus.Address());
    ASSERT_TRUE(other.Start([](const SDesktopMessage&) {}));
    SShellOptions o = NoBusOptions();
    o.useSessionBus = true;
    o.sessionBus = bus.Address();
    CGameShellWnd wnd(o);
    ASSERT_TRUE(wnd.CreateMainWindow());
    // Gives the shell time to join the bus before anything is sent.
    Pump(100);

    // Refused: the key-capture family (their lParam would be read as a
    // pointer into this program), numbers out of range, payloads, unknown names.
    const SDesktopMessage refused[] = {
        {"WM_HOOK_KEY_SINGLEKEY_MSG", {}, 0x100, 0x41414141, {}},
        {"WM_HOOK_KEY_KBMACRO_MSG", {}, 0x101, 8, {}},
        {"UWM_MOUSEMOVE_USER_MSG", {}, 0, 0, {}},
        {"{4695579F-999A-41d4-9FAF-EFFCE93EBE19}", {}, 6, 1, {}},
        {"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}", {}, 1, 2, {}},
        {"{4695579F-999A-41d4-9FAF-EFFCE93EBF17}", {}, 1, 2, {}},
        {"Vantoli", {}, 0, 0, {}},
        {"Game_Start", {}, 0, -1, {}},
        {"Game_Kill", {}, 0, 1LL << 40, {}},
        {"Game_End", {}, 1, 4, {1, 2, 3}},
        {"NoSuchMessage", {}, 0, 0, {}},
    };
    for (const SDesktopMessage& m : refused)
        ASSERT_TRUE(other.Send(m));
    // The refused count must equal the array size exactly, so each message above is counted once;
    // the extra pump catches effects that arrive late.
    ASSERT_TRUE(PumpUntil([&] { return wnd.RefusedMessageCount() == static_cast<int>(std::size(refused)); }));
    Pump(100);
    // Nothing refused may reach a key hook, a game handler or the lighting state.
    EXPECT_TRUE(wnd.hooks.empty());
    EXPECT_TRUE(wnd.games.empty());
    EXPECT_TRUE(wnd.ControlsLighting());
    EXPECT_TRUE(wnd.hostLighting.empty());

    // Accepted: the game events, the lighting handshake, a second start.
    ASSERT_TRUE(other.Send({"Game_Start", {}, 0, 5, {}}));
    ASSERT_TRUE(other.Send({"Game_Death", {}, 2, 28, {}}));
    // wParam 1 with lParam 0 hands control away, which ends the wait together with the two game
    // entries.
    ASSERT_TRUE(other.Send({"{4695579F-999A-41d4-9FAF-EFFCE93EBF17}", {}, 1, 0, {}}));
    ASSERT_TRUE(PumpUntil([&] { return wnd.games.size() == 2 && !wnd.ControlsLighting(); }));
    EXPECT_EQ(wnd.games[0], (std::pair<std::string, LPARAM>{"Game_Start", 5}));
    EXPECT_EQ(wnd.games[1], (std::pair<std::string, LPARAM>{"Game_Death", 28}));
    // Hidden first so that the Vantoli message with lParam 1 has a window to show; an unchanged
    // refused count shows none of the accepted messages was counted.
    wnd.ShowWindow(false);
    ASSERT_TRUE(other.Send({"Vantoli", {}, 0, 1, {}}));
    EXPECT_TRUE(PumpUntil([&] { return wnd.IsVisible(); }));
    EXPECT_EQ(wnd.RefusedMessageCount(), static_cast<int>(std::size(refused)));

    // A signal of another form (32-bit numbers) is not a message at all.
    {
        // A raw connection sends a signal with the messenger's path, interface and member but with
        // 32-bit integers, which the shell must not take as a message.
        QDBusConnection raw = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), QStringLiteral("raw-sender"));
        ASSERT_TRUE(raw.isConnected());
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/vantoli/DesktopMessage"),
                                                         QString::fromLatin1(CDesktopMessenger::kInterface),
                                                         QStringLiteral("Message"));
        signal << QStringLiteral("Game_End") << QString() << int(0) << int(3) << QByteArray();
        ASSERT_TRUE(raw.send(signal));
        ASSERT_TRUE(other.Send({"Game_Kill", {}, 0, 6, {}}));  // a well-formed one after it
        // After a third entry arrives, a further pump confirms that no fourth one follows and that
        // the third is Game_Kill, not Game_End.
        ASSERT_TRUE(PumpUntil([&] { return wnd.games.size() >= 3; }));
        Pump(100);
        ASSERT_EQ(wnd.games.size(), 3u);
        EXPECT_EQ(wnd.games[2].first, "Game_Kill");
    }
    // Frees the connection name so it can be used again.
    QDBusConnection::disconnectFromBus(QStringLiteral("raw-sender"));
}

TEST_F(MainWindow, AfterASuspendArrivalsAreIgnoredUntilResume)
{
    // The shell watches a private system bus on which the test registers itself as the login
    // service and emits the sleep signals.
    CPrivateBus systemBus;
    ASSERT_FALSE(systemBus.Address().empty());
    SShellOptions o = NoBusOptions();
    o.useSystemBus = true;
    o.systemBus = systemBus.Address();
    CRecordingShellWnd wnd(o);
    ASSERT_TRUE(wnd.CreateMainWindow());
    Pump();

    QDBusConnection logind = QDBusConnection::connectToBus(QString::fromStdString(systemBus.Address()), QStringLiteral("logind-shell"));
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    // PrepareForSleep with true means suspend, with false resume.
    auto sleep = [&](bool suspending) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        signal << suspending;
        logind.send(signal);
    };

    // An arrival while awake is recorded.
    wnd.PostMessage(kMsgInterfaceArrived, 3);
    Pump();
    EXPECT_EQ(wnd.arrived, std::vector<int>{3});

    // On suspend the shell marks itself asleep and leaves host lighting; the arrival and key
    // message posted next are dropped.
    sleep(true);
    ASSERT_TRUE(PumpUntil([&] { return !wnd.IsSystemAwake(); }));
    EXPECT_EQ(wnd.hostLighting, std::vector<bool>{false});
    wnd.PostMessage(kMsgInterfaceArrived, 4);
    wnd.PostMessage(wnd.RegisteredMessage("WM_HOOK_KEY_SINGLEKEY_MSG"), WM_KEYDOWN, 0);
    Pump();
    EXPECT_EQ(wnd.arrived, std::vector<int>{3});
    EXPECT_TRUE(wnd.hooks.empty());

    sleep(false);
    ASSERT_TRUE(PumpUntil([&] { return wnd.IsSystemAwake(); }));
    // On resume host lighting follows the control flag again, which is still set here, so true is
    // appended.
    EXPECT_EQ(wnd.hostLighting, (std::vector<bool>{false, true}));  // back to the flag
    wnd.PostMessage(kMsgInterfaceArrived, 5);
    // Reaches the window but is not acted on.
    wnd.PostMessage(wnd.RegisteredMessage("WM_HOOK_KEY_HITKEY_MSG"), WM_KEYDOWN, 0);
    Pump();
    EXPECT_EQ(wnd.arrived, (std::vector<int>{3, 5}));
    EXPECT_TRUE(wnd.hooks.empty());
    QDBusConnection::disconnectFromBus(QStringLiteral("logind-shell"));
}
