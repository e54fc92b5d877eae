// The settings window offscreen: rows and states after a check against a
// loopback server, the date of the last check, confirming updates, the
// language drop-down, closing during a check, the about window, screenshots.
#include "LoopbackHttpServer.h"
#include "ShellTestSupport.h"

#include "TestSupport.h"
#include "platform/Registry.h"
#include "platform/StringConv.h"
#include "profiles/JsonFile.h"
#include "settings/AboutWnd.h"
#include "settings/MsgWnd.h"
#include "settings/SetWnd.h"
#include "settings/UpdateInfoListItemUI.h"
#include "ui/Combo.h"
#include "ui/Option.h"
#include "ui/ResourceManager.h"
#include "ui/TabLayout.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The version the program was built as, shown as it is everywhere.

constexpr uint32_t kKeyboardFirmware = 0x0105;
// Sent as the program's version in the application's request; NoDeviceGivesOneApplicationRow
// expects &version=1023 in the body.
constexpr uint32_t kAppVersion = 1023;

// Looks the key up in whatever language file the resource manager holds at the moment of the call.
// SetUp loads English, but a test that switches language changes what this returns.
std::wstring En(const wchar_t* key)
{
    return CResourceManager::Instance().GetText(key);
}

// Answers every entry with the version it sent (nothing newer), except the
// keyboard, whose firmware has a newer version.
std::optional<std::string> SameButNewerKeyboard(const SHttpRequestSeen& r)
{
    // The version is everything after &version=, read through c_str so that it stops at the NUL
    // the request body ends with. For example, a body of app_key=...&version=1023 followed by a
    // NUL yields 1023. A body without the field is answered as version 0.
    const size_t at = r.body.find("&version=");
    std::string version = at == std::string::npos ? "0" : std::string(r.body.c_str() + at + 9);
    // Only the keyboard's request carries _KB_V1_; its answer 0106 is newer than the 0105 the
    // tests give the keyboard.
    if (r.body.find("_KB_V1_") != std::string::npos)
        version = "0106";
    // The non-empty path is what a row with an update keeps as its user data.
    return R"({"path":"https://dl.example.com/x","name":"n","version_name":"v)" + version + R"(","version":")" + version
        + R"(","device_id":1})";
}

std::optional<std::string> AllSame(const SHttpRequestSeen& r)
{
    const size_t at = r.body.find("&version=");
    const std::string version = at == std::string::npos ? "0" : std::string(r.body.c_str() + at + 9);
    // An empty path and the sender's own version, so every answered row counts as up to date.
    return R"({"path":"","name":"n","version_name":"v","version":")" + version + R"(","device_id":1})";
}

class SetWnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadShippedSkin();
        CResourceManager::Instance().LoadLanguage(L"lan_en.xml");
        // The program key must exist before anything is written under it; without it neither the
        // update address nor the language could be saved.
        ASSERT_TRUE(m_registry.EnsureProgramKey());
    }
    void TearDown() override
    {
        // A window left open by a failed assertion is closed here, because only one settings
        // window may be open at a time and the next test would otherwise find one.
        if (CSetWnd* w = CSetWnd::Current()) {
            w->Close(0);
            PumpUntil([] { return CSetWnd::Current() == nullptr; });
        }
        CResourceManager::Instance().Reset();
    }
    void SetUpdateUrl(const std::string& url)
    {
        ASSERT_TRUE(m_registry.SetString(CRegistry::kProgramKey, kUpdateUrlValue, FromUtf8(url)));
    }
    // Opens the window without a modal loop, so the test drives the events.
    CSetWnd* Open(std::vector<SUpdateEntry> entries, CWindowWnd* owner = nullptr, int language = 1)
    {
        auto* w = new CSetWnd;
        // The language index defaults to 1; index 0 is the Chinese entry that heads the shipped
        // list.
        w->SetOwnerInfo(owner, language);
        w->SetEntries(std::move(entries));
        EXPECT_TRUE(w->Create(owner, L"SetWnd", UI_WNDSTYLE_POPUP, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0, 630, 500));
        w->ShowWindow(true);
        return w;
    }
    bool WaitForCheck(CSetWnd* w)
    {
        // Done only when the state has left checking and the window reports it is no longer
        // checking, so a test never reads rows mid-check; returns false after five seconds.
        return PumpUntil([w] { return w->GetState() != CSetWnd::kStateChecking && !w->IsChecking(); }, 5000);
    }
    void CloseAndWait(CSetWnd* w)
    {
        w->Close(0);
        EXPECT_TRUE(PumpUntil([] { return CSetWnd::Current() == nullptr; }));
    }
    static std::wstring Text(CWindowWnd* w, const wchar_t* name)
    {
        CControlUI* c = w->GetPaintManager()->FindControl(name);
        // A missing control yields <missing>, so a failed lookup shows up as a mismatch rather
        // than a null dereference.
        return c ? c->GetText() : L"<missing>";
    }
    static std::wstring RowText(CUpdateInfoListItemUI* row, const wchar_t* name)
    {
        CControlUI* c = row->GetManager()->FindSubControlByName(row, name);
        return c ? c->GetText() : L"<missing>";
    }
    static bool RowVisible(CUpdateInfoListItemUI* row, const wchar_t* name)
    {
        CControlUI* c = row->GetManager()->FindSubControlByName(row, name);
        return c && c->IsVisible();
    }
    static bool TickEnabled(CUpdateInfoListItemUI* row)
    {
        CControlUI* c = row->GetManager()->FindSubControlByName(row, L"check_name_select");
        return c && c->IsEnabled();
    }
    std::string KeptDate() const
    {
        const Json::Value root = CJsonFile().ReadJsonValue(CSetWnd::UpdateTimeConfigPath());
        return root.isObject() ? root["updatelasttime"]["value"].asString() : std::string("<none>");
    }

    // Members are built in this order and destroyed in reverse, so the temporary home and the
    // proxy settings outlast the platform and the registry.
    CTempHome m_home;
    CNoProxyForLoopback m_noProxy;
    CQtPlatform m_platform;
    CRegistry m_registry;
};

}  // namespace

TEST_F(SetWnd, NoDeviceGivesOneApplicationRow)
{
    CLoopbackHttpServer server(AllSame);
    SetUpdateUrl(server.BaseUrl());
    CSetWnd* w = Open(MakeUpdateEntries({0, 0, 0}, kAppVersion));
    ASSERT_TRUE(WaitForCheck(w));
    const auto rows = w->Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(RowText(rows[0], L"check_name_select"), En(L"app_update_name_text"));
    // The current-version column of the application row shows kBuildVersion, while the request
    // carries kAppVersion.
    EXPECT_EQ(RowText(rows[0], L"OldRev"), kBuildVersion);
    // Status 7 is the up-to-date status, shown as UpdateOkText in the status table test.
    EXPECT_EQ(rows[0]->GetStatus(), 7);
    EXPECT_FALSE(RowVisible(rows[0], L"updateRev")) << "no latest version shown for an up-to-date row";
    EXPECT_EQ(w->GetState(), CSetWnd::kStateLatest);
    ASSERT_EQ(server.Requests().size(), 1u);
    // The recorded body ends with a NUL byte, which counts in Content-Length and so reaches the
    // server.
    EXPECT_EQ(server.Requests()[0].body, std::string("app_key=VANTOLI_0_APP_Vantoli_0&version=1023") + '\0');
    CloseAndWait(w);
}

TEST_F(SetWnd, FirstOpeningWritesTodayBeforeTheCheckAndClosingDuringTheCheckIsSafe)
{
    // The server takes the request and never answers: the check is still running.
    CLoopbackHttpServer server([](const SHttpRequestSeen&) { return std::nullopt; });
    SetUpdateUrl(server.BaseUrl());
    // A fresh temporary home has no date file yet.
    ASSERT_EQ(KeptDate(), "<none>");
    CSetWnd* w = Open(MakeUpdateEntries({kKeyboardFirmware, 0, 0}, kAppVersion));
    EXPECT_EQ(KeptDate(), ToUtf8(CSetWnd::TodayText())) << "written at opening, before any answer";
    EXPECT_EQ(w->GetLastCheckDate(), CSetWnd::TodayText());
    // Waiting until the request has reached the server ensures the window is inside its check when
    // the close is clicked.
    ASSERT_TRUE(PumpUntil([&] { return !server.Requests().empty(); }));
    EXPECT_TRUE(w->IsChecking());
    EXPECT_EQ(w->GetState(), CSetWnd::kStateChecking);
    EXPECT_EQ(Text(w, L"Update_Status_text"), En(L"GetUpdateInfoText"));

    CTraceCapture trace;
    ASSERT_TRUE(ClickControl(*w->GetPaintManager(), L"closebtn"));
    EXPECT_TRUE(PumpUntil([] { return CSetWnd::Current() == nullptr; }));
    EXPECT_FALSE(trace.Contains("did not stop in time"));
}

TEST_F(SetWnd, KeptDateIsShownWhileTheCheckWritesToday)
{
    CJsonFile().WriteJsonValue(CSetWnd::UpdateTimeConfigPath(), [] {
        Json::Value v;
        v["updatelasttime"]["value"] = "2020-1-2";
        return v;
    }());
    CLoopbackHttpServer server(AllSame);
    SetUpdateUrl(server.BaseUrl());
    CSetWnd* w = Open(MakeUpdateEntries({kKeyboardFirmware, 0, 0}, kAppVersion));
    ASSERT_TRUE(WaitForCheck(w));
    EXPECT_EQ(w->GetState(), CSetWnd::kStateLatest);
    // The header is UpdateIsLastText followed by the kept date exactly as stored, so 2020-1-2
    // appears as written.
    EXPECT_EQ(Text(w, L"Update_Status_text"), En(L"UpdateIsLastText") + L"2020-1-2");
    EXPECT_EQ(KeptDate(), ToUtf8(CSetWnd::TodayText())) << "the check itself keeps today";
    CloseAndWait(w);
}

TEST_F(SetWnd, UnreachableServerMarksEveryRowNotReachedAndSaysSo)
{
    // ClosedPort gives a loopback port that was free a moment ago, so the connection is refused
    // and no server answers at all.
    SetUpdateUrl("http://127.0.0.1:" + std::to_string(CLoopbackHttpServer::ClosedPort()) + "/");
    // A zero version leaves that device out: here the third slot is 0, so the rows are mouse,
    // keyboard and application.
    CSetWnd* w = Open(MakeUpdateEntries({0x0102, kKeyboardFirmware, 0}, kAppVersion));
    ASSERT_TRUE(WaitForCheck(w));
    EXPECT_EQ(w->GetState(), CSetWnd::kStateNoServer);
    EXPECT_EQ(Text(w, L"Update_Status_text"), En(L"NoUpdateInfoText"));
    const auto rows = w->Rows();
    ASSERT_EQ(rows.size(), 3u);
    const wchar_t* names[] = {L"ms_device_name_text", L"kb_device_name_text", L"app_update_name_text"};
    const wchar_t* shortNames[] = {L"MS", L"Vantoli", L"AP"};
    // Device versions show as V and four hex digits, so 0x0102 becomes V0102.
    const std::wstring versions[] = {L"V0102", L"V0105", kBuildVersion};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->GetStatus(), CUpdateInfoListItemUI::kStatusCheckFailed) << i;
        EXPECT_EQ(RowText(rows[i], L"update_status_text"), En(L"CheckNoServerText")) << i;
        EXPECT_FALSE(TickEnabled(rows[i])) << i;
        EXPECT_EQ(RowText(rows[i], L"check_name_select"), En(names[i]));
        EXPECT_EQ(RowText(rows[i], L"OldRev"), versions[i]);
        EXPECT_EQ(w->Results()[i].name, shortNames[i]) << "NO_LINK_SERVER is not kept as a name";
    }
    CloseAndWait(w);
}

// A server that answers, but not with a version, is no "up to date": each
// row says what happened to it and the header does not claim success.
TEST_F(SetWnd, ServerErrorsAndUnreadableAnswersAreNotUpToDate)
{
    struct SCase {
        const char* what;
        int httpStatus;
        std::string body;          // for every entry except the keyboard's
        std::string keyboardBody;  // for the keyboard's
        int state;
        const wchar_t* header;
        const wchar_t* rowText;      // the rows other than the keyboard's
        const wchar_t* keyboardText;
    };
    // The reply used for the keyboard in the last case. Its version 0105 equals the keyboard's, so
    // that row is up to date.
    const std::string same = R"({"path":"","name":"n","version_name":"v","version":"0105","device_id":1})";
    const SCase cases[] = {
        {"HTTP 501", 501, "Not Implemented", "Not Implemented", CSetWnd::kStateCheckFailed, L"UpdateCheckFailedText",
            L"CheckServerErrorText", L"CheckServerErrorText"},
        {"not JSON", 200, "<html>maintenance</html>", "<html>maintenance</html>", CSetWnd::kStateCheckFailed,
            L"UpdateCheckFailedText", L"CheckBadReplyText", L"CheckBadReplyText"},
        {"only the keyboard answered", 200, "{}", same, CSetWnd::kStateSomeFailed, L"UpdateSomeFailedText",
            L"CheckBadReplyText", L"UpdateOkText"},
    };
    for (const SCase& c : cases) {
        // The handler holds c by reference; the server dies at the end of each pass, so it never
        // outlives the case.
        CLoopbackHttpServer server([&c](const SHttpRequestSeen& r) -> std::optional<std::string> {
            return r.body.find("_KB_V1_") != std::string::npos ? c.keyboardBody : c.body;
        });
        // The status applies to every answer, whatever body the handler returns.
        server.SetStatus(c.httpStatus);
        SetUpdateUrl(server.BaseUrl());
        CSetWnd* w = Open(MakeUpdateEntries({0x0102, kKeyboardFirmware, 0}, kAppVersion));
        ASSERT_TRUE(WaitForCheck(w)) << c.what;
        EXPECT_EQ(w->GetState(), c.state) << c.what;
        EXPECT_EQ(Text(w, L"Update_Status_text"), En(c.header)) << c.what;
        // Guards against the key coming back as its own text, which would let the check above pass
        // with no translation.
        EXPECT_NE(En(c.header), c.header) << c.what;
        const auto rows = w->Rows();
        ASSERT_EQ(rows.size(), 3u) << c.what;
        for (size_t i = 0; i < rows.size(); ++i) {
            // Row 1 is the keyboard, between the mouse and the application.
            const wchar_t* expected = i == 1 ? c.keyboardText : c.rowText;
            EXPECT_EQ(RowText(rows[i], L"update_status_text"), En(expected)) << c.what << " row " << i;
            EXPECT_NE(En(expected), expected) << c.what;
            EXPECT_FALSE(TickEnabled(rows[i])) << c.what << " row " << i;
            // No latest version is filled in for a row whose check did not succeed.
            EXPECT_TRUE(RowText(rows[i], L"updateRev").empty()) << c.what << " row " << i;
        }
        // With nothing that can be updated, the update button stays hidden in every case.
        EXPECT_FALSE(w->GetPaintManager()->FindControl(L"update_fw_and_ap")->IsVisible()) << c.what;
        CloseAndWait(w);
    }
}

// An attached headset has a row too; the update service has nothing for it,
// so it is not asked about it.
TEST_F(SetWnd, HeadsetRowShowsItsVersionAndThatNoUpdatesAreOffered)
{
    CLoopbackHttpServer server(AllSame);
    SetUpdateUrl(server.BaseUrl());
    auto entries = MakeUpdateEntries({0, kKeyboardFirmware, 0}, kAppVersion);
    // The headset entry is not sent to the server, and its row sits before the application's.
    AddUnofferedEntry(entries, L"hd_device_name_text", 0x0107);
    CSetWnd* w = Open(entries);
    ASSERT_TRUE(WaitForCheck(w));
    const auto rows = w->Rows();
    ASSERT_EQ(rows.size(), 3u);
    CUpdateInfoListItemUI* headset = rows[1];
    EXPECT_EQ(RowText(headset, L"check_name_select"), En(L"hd_device_name_text"));
    EXPECT_EQ(RowText(headset, L"OldRev"), L"V0107");
    EXPECT_EQ(headset->GetStatus(), CUpdateInfoListItemUI::kStatusNotOffered);
    EXPECT_EQ(RowText(headset, L"update_status_text"), En(L"NoUpdatesOfferedText"));
    EXPECT_NE(En(L"NoUpdatesOfferedText"), L"NoUpdatesOfferedText");
    EXPECT_FALSE(TickEnabled(headset));
    EXPECT_EQ(RowText(rows[2], L"check_name_select"), En(L"app_update_name_text")) << "the program's row stays last";
    // Two requests, not three: the mouse slot is 0 and the headset is never asked about.
    EXPECT_EQ(server.Requests().size(), 2u) << "the keyboard and the program only";
    EXPECT_EQ(w->GetState(), CSetWnd::kStateLatest);
    CloseAndWait(w);
}

TEST_F(SetWnd, NewerFirmwareIsTickedAndConfirmingMarksIt)
{
    CLoopbackHttpServer server(SameButNewerKeyboard);
    SetUpdateUrl(server.BaseUrl());
    CSetWnd* w = Open(MakeUpdateEntries({0, kKeyboardFirmware, 0}, kAppVersion));
    ASSERT_TRUE(WaitForCheck(w));
    EXPECT_EQ(w->GetState(), CSetWnd::kStateHaveUpdate);
    EXPECT_EQ(Text(w, L"Update_Status_text"), En(L"HaveUpdateInfoText"));
    auto rows = w->Rows();
    ASSERT_EQ(rows.size(), 2u);
    CUpdateInfoListItemUI* kb = rows[0];
    // Status 1 is a row with an update; the status table test shows it as NeedUpdateText with the
    // tick enabled.
    EXPECT_EQ(kb->GetStatus(), 1);
    EXPECT_TRUE(kb->IsTicked());
    EXPECT_TRUE(TickEnabled(kb));
    EXPECT_EQ(kb->GetNewRev(), L"V0106");
    EXPECT_TRUE(RowVisible(kb, L"updateRev"));
    EXPECT_EQ(RowText(kb, L"update_status_text"), En(L"NeedUpdateText"));
    EXPECT_EQ(kb->GetUserData(), L"https://dl.example.com/x");
    // The application row, answered with its own version, is up to date and cannot be ticked.
    EXPECT_EQ(rows[1]->GetStatus(), 7);
    EXPECT_FALSE(TickEnabled(rows[1]));

    CControlUI* update = w->GetPaintManager()->FindControl(L"update_fw_and_ap");
    ASSERT_TRUE(update);
    EXPECT_TRUE(update->IsVisible() && update->IsEnabled());
    // Unticking the only row hides the button; ticking it again brings it back.
    ASSERT_TRUE(ClickControl(*w->GetPaintManager(), L"check_name_select"));
    EXPECT_FALSE(kb->IsTicked());
    EXPECT_FALSE(update->IsVisible());
    ASSERT_TRUE(ClickControl(*w->GetPaintManager(), L"check_name_select"));
    EXPECT_TRUE(kb->IsTicked());
    EXPECT_TRUE(update->IsVisible() && update->IsEnabled());

    auto* tab = static_cast<CTabLayoutUI*>(w->GetPaintManager()->FindControl(L"get_update_tab_layout")->GetInterface(L"TabLayout"));
    ASSERT_TRUE(ClickControl(*w->GetPaintManager(), L"update_fw_and_ap"));
    // Page 1 of the tab layout is the confirmation. OK returns to page 0 and moves the ticked row
    // to status 3, waiting to download.
    EXPECT_EQ(tab->GetCurSel(), 1);
    ASSERT_TRUE(ClickControl(*w->GetPaintManager(), L"update_OK_btn"));
    EXPECT_EQ(tab->GetCurSel(), 0);
    EXPECT_EQ(kb->GetStatus(), 3);
    EXPECT_EQ(RowText(kb, L"update_status_text"), En(L"DownloadWaitText"));
    EXPECT_FALSE(TickEnabled(kb));
    EXPECT_FALSE(update->IsEnabled());

    // Nothing is downloaded here, so a marked row does not hold the window open.
    ASSERT_TRUE(ClickControl(*w->GetPaintManager(), L"closebtn"));
    EXPECT_TRUE(PumpUntil([] { return CSetWnd::Current() == nullptr; }));
}

TEST_F(SetWnd, CloseRequestIsRefusedWhileAnUpdateRunsButTheSystemCloseEndsIt)
{
    CSetWnd* w = Open(MakeUpdateEntries({0, kKeyboardFirmware, 0}, kAppVersion));
    auto rows = w->Rows();
    ASSERT_EQ(rows.size(), 2u);
    // Status 4 is downloading, which is what makes the window refuse an ordinary close.
    rows[0]->SetStatus(4);
    w->Close(0);
    // Fifty milliseconds give a close that was not refused time to happen.
    Pump(50);
    ASSERT_EQ(CSetWnd::Current(), w) << "refused while downloading";
    w->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(PumpUntil([] { return CSetWnd::Current() == nullptr; }));
}

TEST_F(SetWnd, NoUpdateAddressListsVersionsAndSaysNoCheckWasMade)
{
    // No update address is stored in this test, so no check runs and no server is needed.
    CSetWnd* w = Open(MakeUpdateEntries({0x0102, 0x0103, 0x0104}, kAppVersion));
    EXPECT_EQ(CSetWnd::Open(nullptr, 96, 0, {}, false), -1) << "only one settings window at a time";
    EXPECT_EQ(w->GetState(), CSetWnd::kStateNoCheck);
    EXPECT_FALSE(w->IsChecking());
    EXPECT_EQ(Text(w, L"Update_Status_text"), En(L"NoUpdateUrlText"));
    EXPECT_NE(En(L"NoUpdateUrlText"), L"NoUpdateUrlText") << "the text has an English translation";
    const auto rows = w->Rows();
    ASSERT_EQ(rows.size(), 4u);
    // Named as the device list names the devices, in the window's language.
    const wchar_t* names[] = {L"ms_device_name_text", L"kb_device_name_text", L"hard_mp_device_name_text",
        L"app_update_name_text"};
    const std::wstring versions[] = {L"V0102", L"V0103", L"V0104", kBuildVersion};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(RowText(rows[i], L"check_name_select"), En(names[i]));
        EXPECT_NE(En(names[i]), names[i]);
        EXPECT_EQ(RowText(rows[i], L"OldRev"), versions[i]);
        // This is status 7 again, yet the text is NotCheckedText rather than the UpdateOkText that
        // status 7 shows after a check.
        EXPECT_EQ(rows[i]->GetStatus(), 7);
        EXPECT_EQ(RowText(rows[i], L"update_status_text"), En(L"NotCheckedText")) << "not claimed up to date";
    }
    // An address that may not be used counts as none.
    CloseAndWait(w);
    SetUpdateUrl("http://updates.example.com/");
    // All slots are zero, so only the application row exists.
    w = Open(MakeUpdateEntries({0, 0, 0}, kAppVersion));
    EXPECT_EQ(w->GetState(), CSetWnd::kStateNoCheck);
    CloseAndWait(w);
}

TEST_F(SetWnd, RowStatusesShowTheirTextsAndTickBox)
{
    CSetWnd* w = Open(MakeUpdateEntries({0, 0, 0}, kAppVersion));
    // The first row of a window with no devices is the application row.
    CUpdateInfoListItemUI* row = w->Rows().at(0);
    struct SCase {
        int status;
        const wchar_t* key;
        bool progress;
        bool done;
        bool tick;
    };
    // Each status is paired with its text key and with which of the progress, done and tick parts
    // show. Only 4 and 6 show progress, only 5 shows done, and only 1, 2 and 8 allow ticking.
    const SCase cases[] = {
        {0, L"LessUpdateText", false, false, false}, {1, L"NeedUpdateText", false, false, true},
        {2, L"NeedUpdateText", false, false, true}, {3, L"DownloadWaitText", false, false, false},
        {4, L"DownloadIngText", true, false, false}, {5, L"DownloadOkText", false, true, false},
        {6, L"UpdateIngText", true, false, false}, {7, L"UpdateOkText", false, false, false},
        {8, L"UpdateFailText", false, false, true}, {9, L"CheckBadReplyText", false, false, false},
    };
    for (const SCase& c : cases) {
        row->SetStatus(c.status);
        EXPECT_EQ(row->GetStatus(), c.status);
        EXPECT_EQ(RowText(row, L"update_status_text"), En(c.key)) << c.status;
        EXPECT_NE(En(c.key), c.key) << "translated: " << ToUtf8(c.key);
        EXPECT_EQ(RowVisible(row, L"update_status_ing"), c.progress) << c.status;
        EXPECT_EQ(RowVisible(row, L"update_progress_value"), c.progress) << c.status;
        EXPECT_EQ(RowVisible(row, L"update_status_ok"), c.done) << c.status;
        EXPECT_EQ(TickEnabled(row), c.tick) << c.status;
    }
    // Setting the status a row already has changes nothing.
    row->SetStatus(1);
    // Status 1 normally enables the tick, so a repeated SetStatus(1) leaving it disabled shows the
    // call was not applied again.
    row->EnableTick(false);
    row->SetStatus(1);
    EXPECT_FALSE(TickEnabled(row));
    // Progress shows as the number with a percent sign, so 42 becomes 42%.
    row->SetProgress(42);
    EXPECT_EQ(RowText(row, L"update_progress_value"), L"42%");
    row->SetStatus(99);
    EXPECT_EQ(row->GetStatus(), 1) << "an unknown status is ignored";
    CloseAndWait(w);
}

TEST_F(SetWnd, DpiOutsideTheStepsIsShownAt96)
{
    CSetWnd* w = Open({});
    // Values that are not one of the accepted steps fall back to 96 and trace a complaint: 100 and
    // 216 do, while 144 is kept.
    for (const auto& [dpi, shown, complaint] : {std::tuple{100, 96, true}, {144, 144, false}, {216, 96, true}}) {
        CTraceCapture trace;
        w->SetDpi(dpi);
        EXPECT_EQ(w->GetDpi(), shown);
        // The paint manager is given the same DPI the window reports.
        EXPECT_EQ(w->GetPaintManager()->GetDPI(), shown);
        EXPECT_EQ(trace.Contains("SET_WND DPI SET ERROR"), complaint) << dpi;
    }
    CloseAndWait(w);
}

TEST_F(SetWnd, ExitingTheProgramClosesTheOpenWindowFirst)
{
    CLoopbackHttpServer server([](const SHttpRequestSeen&) { return std::nullopt; });
    SetUpdateUrl(server.BaseUrl());
    CRecordingShellWnd main(NoBusOptions());
    ASSERT_TRUE(main.CreateMainWindow());
    Pump();
    bool checking = false;
    // Armed before Open because Open below does not return until the window is gone. The timer
    // fires inside it, records that a check is running and exits the program.
    QTimer::singleShot(50, [&] {
        checking = CSetWnd::Current() && CSetWnd::Current()->IsChecking();
        main.Exit();
    });
    // The server never answers, so the check is still running when the timer exits the program.
    CSetWnd::Open(&main, 96, main.GetLanguageIndex(), MakeUpdateEntries({0, 0, 0}, kAppVersion), true);
    EXPECT_TRUE(checking);
    // Exiting must close the settings window as well as the main window.
    EXPECT_TRUE(PumpUntil([&] { return CSetWnd::Current() == nullptr && !main.IsWindow(); }));
}

TEST_F(SetWnd, MaximiseStateSwapsTheTitleButtons)
{
    CSetWnd* w = Open({});
    CControlUI* max = w->GetPaintManager()->FindControl(L"maxbtn");
    CControlUI* restore = w->GetPaintManager()->FindControl(L"restorebtn");
    ASSERT_TRUE(max && restore);
    EXPECT_FALSE(restore->IsVisible());
    w->SendMessage(WM_SIZE, SIZE_MAXIMIZED, 0);
    EXPECT_FALSE(max->IsVisible());
    EXPECT_TRUE(restore->IsVisible());
    w->SendMessage(WM_SIZE, SIZE_RESTORED, 0);
    EXPECT_TRUE(max->IsVisible());
    EXPECT_FALSE(restore->IsVisible());
    CloseAndWait(w);
}

TEST_F(SetWnd, LanguageDropDownSwitchesTheMainWindowAtOnce)
{
    CRecordingShellWnd main(NoBusOptions());
    ASSERT_TRUE(main.CreateMainWindow());
    Pump();
    // The main window starts in the first language of the shipped list.
    ASSERT_EQ(main.GetLanguageIndex(), 0) << "Chinese first";
    const std::wstring chineseTitle = Text(&main, L"title_text");
    CSetWnd* w = Open(MakeUpdateEntries({0, 0, 0}, kAppVersion), &main, main.GetLanguageIndex());
    auto* combo = static_cast<CComboUI*>(w->GetPaintManager()->FindControl(L"Language_combox_info")->GetInterface(L"Combo"));
    ASSERT_EQ(combo->GetCount(), 2);
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_EQ(Text(w, L"Update_Status_text"), CResourceManager::Instance().GetText(L"NoUpdateUrlText"));
    const std::wstring chineseStatus = Text(w, L"Update_Status_text");

    ASSERT_TRUE(combo->SelectItem(1));
    EXPECT_EQ(main.GetLanguageIndex(), 1);
    EXPECT_EQ(Text(&main, L"title_text"), L"VANTOLI Control Center");
    EXPECT_NE(Text(&main, L"title_text"), chineseTitle);
    EXPECT_EQ(Text(w, L"Update_Status_text"), En(L"NoUpdateUrlText"));
    EXPECT_NE(Text(w, L"Update_Status_text"), chineseStatus);
    EXPECT_EQ(w->GetWindowTitle(), L"Vantoli - " + En(L"setwnd_title")) << "the taskbar title follows too";
    // The registry keeps the selected language's id, 1033, not its index 1 in the drop-down.
    EXPECT_EQ(m_registry.QueryDword(CRegistry::kProgramKey, L"LANGUAGE"), 1033u);
    CloseAndWait(w);
}

TEST_F(SetWnd, AboutWindowShowsTheVersionInTheCurrentLanguage)
{
    CRecordingShellWnd main(NoBusOptions());
    ASSERT_TRUE(main.CreateMainWindow());
    Pump();
    // The main window is switched first, so the about window is created in that language.
    main.SwitchLanguage(1);
    auto* about = new CAboutWnd;
    ASSERT_TRUE(about->Create(&main, L"AboutWnd", UI_WNDSTYLE_POPUP, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0, 800, 572));
    EXPECT_EQ(Text(about, L"software_ver_label"), En(L"software_rev_text") + kBuildVersion);
    EXPECT_NE(En(L"software_rev_text"), L"software_rev_text");
    const std::wstring english = Text(about, L"software_ver_label");
    main.SwitchLanguage(0);
    // After the switch back, sending 0xC11 is expected to rebuild the label in the language now
    // loaded.
    about->SendMessage(0xC11, 0, 0);
    EXPECT_EQ(Text(about, L"software_ver_label"), CResourceManager::Instance().GetText(L"software_rev_text") + kBuildVersion);
    EXPECT_NE(Text(about, L"software_ver_label"), english);
    ASSERT_TRUE(ClickControl(*about->GetPaintManager(), L"closebtn"));
    EXPECT_TRUE(PumpUntil([] { return CAboutWnd::Current() == nullptr; }));
}

TEST_F(SetWnd, EveryTextOfBothWindowsHasBothLanguages)
{
    CSetWnd* w = Open(MakeUpdateEntries({0x0102, 0, 0}, kAppVersion));
    auto* about = new CAboutWnd;
    ASSERT_TRUE(about->Create(nullptr, L"AboutWnd", UI_WNDSTYLE_POPUP, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0, 800, 572));
    auto controls = ResourceTextControls(w->GetPaintManager()->GetRoot());
    const auto aboutControls = ResourceTextControls(about->GetPaintManager()->GetRoot());
    controls.insert(controls.end(), aboutControls.begin(), aboutControls.end());
    // More than 15 controls guard against a collection that found nothing, which would let the
    // checks below pass vacuously.
    ASSERT_GT(controls.size(), 15u);
    std::vector<std::wstring> keys;
    for (const auto& [c, key] : controls)
        keys.push_back(key);
    // Texts the code sets: window states, row statuses, the version words.
    for (const wchar_t* key : {L"GetUpdateInfoText", L"HaveUpdateInfoText", L"NoUpdateInfoText", L"ISUpdateINGText",
             L"UpdateIsLastText", L"NoUpdateUrlText", L"LessUpdateText", L"NeedUpdateText", L"DownloadWaitText",
             L"DownloadIngText", L"DownloadOkText", L"UpdateIngText", L"UpdateOkText", L"UpdateFailText",
             L"software_rev_text", L"language_text_cn", L"language_text_en", L"NotCheckedText",
             L"UpdateCheckFailedText", L"UpdateSomeFailedText", L"CheckNoServerText", L"CheckServerErrorText",
             L"CheckBadReplyText", L"app_update_name_text"})
        keys.push_back(key);
    // Both language files are loaded in turn, and a text equal to its key counts as untranslated.
    for (const wchar_t* file : {L"lan_cn.xml", L"lan_en.xml"}) {
        CResourceManager::Instance().LoadLanguage(file);
        for (const std::wstring& key : keys)
            EXPECT_NE(CResourceManager::Instance().GetText(key), key) << ToUtf8(file) << ": " << ToUtf8(key);
    }
    // The names the windows look up are in their layouts.
    for (const wchar_t* name : {L"closebtn", L"maxbtn", L"restorebtn", L"minbtn", L"menubtn", L"laterbtn",
             L"device_update_list_info", L"Language_combox_info", L"update_status_ring", L"update_status_image",
             L"Update_Status_text", L"update_tishi_layout", L"set_in_update_wnd_btn", L"update_fw_and_ap",
             L"update_OK_btn", L"get_update_tab_layout"})
        EXPECT_NE(w->GetPaintManager()->TryFindControl(name), nullptr) << ToUtf8(name);
    for (const wchar_t* name : {L"closebtn", L"maxbtn", L"restorebtn", L"minbtn", L"menubtn", L"homepage_btn",
             L"software_ver_label", L"text_test"})
        EXPECT_NE(about->GetPaintManager()->TryFindControl(name), nullptr) << ToUtf8(name);
    // Sub-control names are looked up inside the first row, the mouse row here, since its version
    // is 0x0102.
    CUpdateInfoListItemUI* row = w->Rows().at(0);
    for (const wchar_t* name : {L"check_name_select", L"OldRev", L"updateRev", L"update_status_text",
             L"update_status_ing", L"update_progress_value", L"update_status_ok"})
        EXPECT_NE(w->GetPaintManager()->FindSubControlByName(row, name), nullptr) << ToUtf8(name);
    // The about window is closed first and waited for after the settings window, since
    // CloseAndWait only waits for the latter.
    about->Close(0);
    CloseAndWait(w);
    EXPECT_TRUE(PumpUntil([] { return CAboutWnd::Current() == nullptr; }));
}

// Saves the windows to PNG in both languages, to be looked at: in
// VANTOLI_SCREENSHOT_DIR when it is set, else in the temporary home.
TEST_F(SetWnd, Screenshots)
{
    const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR");
    const std::string folder = dir && *dir ? std::string(dir) : m_home.Path();
    const auto save = [&folder](CWindowWnd* w, const std::string& name) {
        const std::string path = folder + "/" + name;
        EXPECT_TRUE(CQtPlatform::SaveWindowToPng(w, FromUtf8(path)));
        const std::string bytes = ReadFileBytes(path);
        EXPECT_GT(bytes.size(), 1000u) << path;
        // A PNG file starts with one byte followed by the letters PNG, so bytes 1 to 3 are
        // checked; the size check rejects a near-empty image.
        EXPECT_EQ(bytes.substr(1, 3), "PNG") << path;
    };
    CLoopbackHttpServer server(SameButNewerKeyboard);
    CRecordingShellWnd main(NoBusOptions());
    ASSERT_TRUE(main.CreateMainWindow());
    Pump();
    for (int language : {0, 1}) {
        main.SwitchLanguage(language);
        const std::string suffix = language == 0 ? "cn" : "en";
        // An empty address means no check, so the first picture shows the not-checked state.
        SetUpdateUrl("");
        CSetWnd* w = Open(MakeUpdateEntries({0x0102, kKeyboardFirmware, 0x0101}, kAppVersion), &main, language);
        save(w, "settings_window_nocheck_" + suffix + ".png");
        CloseAndWait(w);
        SetUpdateUrl(server.BaseUrl());
        // With the server in place, the keyboard gets 0106 and the update button can be clicked
        // for the confirmation picture.
        w = Open(MakeUpdateEntries({0x0102, kKeyboardFirmware, 0x0101}, kAppVersion), &main, language);
        ASSERT_TRUE(WaitForCheck(w));
        // A short pump before each capture lets pending events be handled first.
        Pump(50);
        save(w, "settings_window_" + suffix + ".png");
        ASSERT_TRUE(ClickControl(*w->GetPaintManager(), L"update_fw_and_ap"));
        Pump(50);
        save(w, "settings_window_confirm_" + suffix + ".png");
        CloseAndWait(w);

        // Only the keyboard answered; the server refused the rest.
        CLoopbackHttpServer refusing([](const SHttpRequestSeen& r) -> std::optional<std::string> {
            // The keyboard gets an answer with its own version and the others get {}, which gives
            // the some-failed state, as in the server error test.
            return r.body.find("_KB_V1_") != std::string::npos ? AllSame(r) : std::optional<std::string>("{}");
        });
        SetUpdateUrl(refusing.BaseUrl());
        w = Open(MakeUpdateEntries({0x0102, kKeyboardFirmware, 0x0101}, kAppVersion), &main, language);
        ASSERT_TRUE(WaitForCheck(w));
        Pump(50);
        save(w, "settings_window_some_failed_" + suffix + ".png");
        CloseAndWait(w);

        auto* about = new CAboutWnd;
        ASSERT_TRUE(about->Create(&main, L"AboutWnd", UI_WNDSTYLE_POPUP, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0, 800, 572));
        about->ShowWindow(true);
        Pump(50);
        save(about, "about_window_" + suffix + ".png");
        about->Close(0);
        EXPECT_TRUE(PumpUntil([] { return CAboutWnd::Current() == nullptr; }));
    }
}

// What the taskbar and the window list show: the product and the window's
// name in the current language, never a class name.
TEST_F(SetWnd, WindowTitlesAreTranslatedNamesAndFollowTheLanguage)
{
    CRecordingShellWnd main(NoBusOptions());
    ASSERT_TRUE(main.CreateMainWindow());
    Pump();
    for (int language : {0, 1}) {
        main.SwitchLanguage(language);
        const auto text = [](const wchar_t* key) { return CResourceManager::Instance().GetText(key); };
        CSetWnd* set = Open({}, &main, language);
        auto* about = new CAboutWnd;
        ASSERT_TRUE(about->Create(&main, L"", UI_WNDSTYLE_POPUP, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0, 800, 572));
        EXPECT_EQ(set->GetWindowTitle(), L"Vantoli - " + text(L"setwnd_title")) << language;
        EXPECT_EQ(about->GetWindowTitle(), L"Vantoli - " + text(L"about_title")) << language;
        EXPECT_NE(text(L"setwnd_title"), L"setwnd_title");
        bool boxTitled = false;
        // ShowMessageBox does not return until the box is closed. The timer is armed first so it
        // can check the box's title and click confirm to end it.
        QTimer::singleShot(50, [&] {
            if (CMsgWnd* box = CMsgWnd::Current()) {
                // The box's title is the product name alone, with no window name after it.
                boxTitled = box->GetWindowTitle() == L"Vantoli";
                ClickControl(*box->GetPaintManager(), L"confirm_btn");
            }
        });
        ShowMessageBox(&main, L"", L"message_text_5", 96, 1, 0);
        EXPECT_TRUE(boxTitled) << language;
        about->Close(0);
        CloseAndWait(set);
        EXPECT_TRUE(PumpUntil([] { return CAboutWnd::Current() == nullptr; }));
    }
    // An open window follows a change of language.
    main.SwitchLanguage(0);
    CSetWnd* set = Open({}, &main, 0);
    const std::wstring chinese = set->GetWindowTitle();
    main.SwitchLanguage(1);
    // 0xC11 with 1 makes the open window take up the new language, as the title checks below
    // expect.
    set->SendMessage(0xC11, 1, 0);
    EXPECT_NE(set->GetWindowTitle(), chinese);
    EXPECT_EQ(set->GetWindowTitle(), L"Vantoli - " + CResourceManager::Instance().GetText(L"setwnd_title"));
    CloseAndWait(set);
}
