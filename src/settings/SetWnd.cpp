/*
 * Runs the settings window: a language drop-down and a list of update rows that a worker thread
 * fills by asking an update server about each entry. StartUpdateCheck builds one baseline row per
 * entry, then starts RunUpdateCheck on a worker. The worker queues one event per entry plus a
 * final one in SUpdateCheckShared and posts kMsgCheckProgress; ApplyCheckResults drains the queue
 * and updates rows by index, and on the final event FinishCheck ticks updatable rows and picks the
 * state that ShowState draws. StopWorkerThreads detaches the shared block before stopping the
 * worker.
 */
#include "settings/SetWnd.h"

#include "platform/DebugTrace.h"
#include "platform/Registry.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"
#include "settings/LanguageList.h"
#include "settings/SettingsMessages.h"
#include "settings/UpdateClient.h"
#include "settings/UpdateInfoListItemUI.h"
#include "ui/Combo.h"
#include "ui/DialogBuilder.h"
#include "ui/List.h"
#include "ui/ListLabelElement.h"
#include "ui/ResourceManager.h"
#include "ui/TabLayout.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>

// What the update check thread hands to the window. The window clears wnd
// before it goes, so a thread that outlives it posts nothing.
struct SUpdateCheckShared {
    // Each event's row is an index into the window's entries, which line up with its rows and
    // m_results in order.
    struct SEvent {
        int row = -1;            // -1: the check is over
        SUpdateResult result;
        int failures = 0;        // entries without an answer
        int unreachable = 0;     // of those, the ones the server was not reached for
    };
    std::mutex mutex;
    // Changed by the window and read by the thread only under mutex, so once cleared it is never
    // posted to.
    CSetWnd* wnd = nullptr;
    std::deque<SEvent> events;
};

namespace {

// Set in InitWindow and cleared by OnDestroy or the destructor; Open refuses a second window while
// it is set.
CSetWnd* g_openSettings = nullptr;

constexpr UINT kMsgDpiChanged = 0x02E0;
// Carries no data: events wait in the shared queue, so when one ApplyCheckResults drains several
// events, the later posts find the queue empty and change nothing.
constexpr UINT kMsgCheckProgress = WM_APP + 0x18;
constexpr uint32_t kTimerRing = 1;
// With the four glyphs below, one full turn of the ring takes 600 ms.
constexpr uint32_t kRingStepMs = 150;
constexpr const wchar_t* kRingSteps[] = {L"◐", L"◓", L"◑", L"◒"};

struct SStateView {
    const wchar_t* textKey;
    const wchar_t* mark;
    UiColor markColor;
};

// By window state.
constexpr SStateView kStateViews[] = {
    {L"GetUpdateInfoText", L"", 0},
    {L"HaveUpdateInfoText", L"⬆", 0xFFE8304A},
    {L"NoUpdateInfoText", L"!", 0xFFF0A030},
    {L"ISUpdateINGText", L"◐", 0xFFE8304A},
    {L"UpdateIsLastText", L"✓", 0xFF00C878},
    {L"NoUpdateUrlText", L"–", 0xFF8A93A6},
    {L"UpdateCheckFailedText", L"!", 0xFFF0A030},
    {L"UpdateSomeFailedText", L"!", 0xFFF0A030},
};

// The row text of an entry the server gave no answer for.
const wchar_t* FailureTextKey(EUpdateFailure failure)
{
    // Any other failure, None included, shows the bad-reply text.
    switch (failure) {
    case EUpdateFailure::Unreachable: return L"CheckNoServerText";
    case EUpdateFailure::ServerError: return L"CheckServerErrorText";
    default: return L"CheckBadReplyText";
    }
}

std::wstring DeviceVersionText(uint32_t version)
{
    char text[16];
    // Lower-case hex padded to four digits, so 0x1A3 gives "V01a3"; larger values print in full,
    // and "V" plus eight digits fits the 16 bytes.
    std::snprintf(text, sizeof text, "V%04x", version);
    return FromUtf8(text);
}

// The row as it stands before the server answered: nothing newer known.
SUpdateResult BaselineResult(const SUpdateEntry& entry)
{
    SUpdateResult r;
    r.status = entry.offered ? 7 : CUpdateInfoListItemUI::kStatusNotOffered;
    r.name = entry.shortName;
    // The application keeps its version text as given; every other entry shows its number in hex.
    r.currentText = entry.IsApplication() ? entry.versionText : DeviceVersionText(entry.version);
    return r;
}

void WriteCheckDate(const std::wstring& path, const std::wstring& date)
{
    CJsonFile file;
    Json::Value root = file.ReadJsonValue(path);
    // A missing or unreadable file, or a non-object member, is replaced by an empty object, so
    // other members survive only when the file already held an object.
    if (!root.isObject())
        root = Json::Value(Json::objectValue);
    if (!root["updatelasttime"].isObject())
        root["updatelasttime"] = Json::Value(Json::objectValue);
    root["updatelasttime"]["value"] = ToUtf8(date);
    file.WriteJsonValue(path, root);
}

void RunUpdateCheck(const std::shared_ptr<SUpdateCheckShared>& shared, const std::vector<SUpdateEntry>& entries,
    const std::string& baseUrl, const std::wstring& datePath, const CEvent& stop)
{
    // The lock covers both the check of wnd and the push, so the window cannot clear wnd between
    // them.
    const auto hand = [&shared](SUpdateCheckShared::SEvent ev) {
        std::lock_guard lock(shared->mutex);
        if (!shared->wnd)
            return;
        shared->events.push_back(std::move(ev));
        shared->wnd->PostMessage(kMsgCheckProgress);
    };
    CUpdateClient client(baseUrl);
    // The client is given the same stop event the loop below tests.
    client.SetStopEvent(&stop);
    int failures = 0;
    int unreachable = 0;
    for (size_t k = 0; k < entries.size(); ++k) {
        // Stop is tested before and after each request; a stopped check returns without queueing
        // the final event.
        if (stop.IsSet())
            return;
        const SUpdateEntry& entry = entries[k];
        // Unoffered entries are never sent to the server; their baseline goes straight to the
        // window.
        if (!entry.offered) {
            SUpdateResult none = BaselineResult(entry);
            hand({static_cast<int>(k), std::move(none), 0, 0});
            continue;
        }
        SUpdateResult result = client.CheckForUpdate(MakeAppKey(entry), entry.version, !entry.IsApplication());
        if (stop.IsSet())
            return;
        if (result.status == 0) {
            // No answer: the row keeps its version and says what went wrong.
            ++failures;
            if (result.failure == EUpdateFailure::Unreachable)
                ++unreachable;
            // A failed result that names no cause is counted as a bad reply.
            const EUpdateFailure failure = result.failure == EUpdateFailure::None ? EUpdateFailure::BadReply : result.failure;
            const long httpStatus = result.httpStatus;
            // The baseline replaces what the server sent, keeping only the cause and the HTTP
            // status.
            result = BaselineResult(entry);
            result.status = 0;
            result.failure = failure;
            result.httpStatus = httpStatus;
        }
        result.name = entry.shortName;
        hand({static_cast<int>(k), std::move(result), 0, 0});
        // The date file is rewritten after every offered entry, answered or failed, not once per
        // check.
        WriteCheckDate(datePath, CSetWnd::TodayText());
    }
    // The final event carries only the counts; its row of -1 tells ApplyCheckResults to call
    // FinishCheck.
    hand({-1, {}, failures, unreachable});
}

}  // namespace

std::vector<SUpdateEntry> MakeUpdateEntries(const std::array<uint32_t, kUpdateDeviceEntryCount>& deviceVersions,
    uint32_t installedVersion, const std::array<std::wstring, kUpdateDeviceEntryCount>& nameKeys)
{
    std::vector<SUpdateEntry> entries;
    // table is a local value, so the version and name changes below stay in it.
    auto table = UpdateModelTable();
    for (size_t k = 0; k < table.size(); ++k) {
        SUpdateEntry& e = table[k];
        // Indices below kUpdateDeviceEntryCount take the device versions; every later table entry
        // takes the installed version.
        e.version = k < kUpdateDeviceEntryCount ? deviceVersions[k] : installedVersion;
        if (k < kUpdateDeviceEntryCount && !nameKeys[k].empty())
            e.nameKey = nameKeys[k];
        // A version of 0 drops the entry, so the result can be shorter than the table and its
        // indices need not match the table's.
        if (e.version != 0)
            entries.push_back(e);
    }
    return entries;
}

CSetWnd::CSetWnd() = default;

CSetWnd::~CSetWnd()
{
    // Stopping the worker here, before the window's memory goes, leaves the thread no window to
    // post to.
    StopWorkerThreads();
    if (g_openSettings == this)
        g_openSettings = nullptr;
}

CSetWnd* CSetWnd::Current()
{
    return g_openSettings;
}

std::wstring CSetWnd::UpdateTimeConfigPath()
{
    return GetUserDataPath() + L"updatetime.config";
}

std::wstring CSetWnd::TodayText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's struct rather than a shared static one.
    localtime_r(&now, &local);
    char text[32];
    // Month and day are not zero-padded, so single-digit values stay one character wide.
    std::snprintf(text, sizeof text, "%d-%d-%d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return FromUtf8(text);
}

void CSetWnd::SetOwnerInfo(CWindowWnd* mainWindow, int languageIndex)
{
    m_mainWnd = mainWindow;
    m_languageIndex = languageIndex;
}

void CSetWnd::SetDpi(int dpi)
{
    if (dpi < 48 || dpi > 192 || dpi % 24 != 0) {
        DebugTrace("SET_WND DPI SET ERROR");
        dpi = 96;
    }
    m_dpi = dpi;
    m_pm.SetDPI(dpi);
    m_pm.NeedUpdate();
}

CControlUI* CSetWnd::CreateControl(const std::wstring& className)
{
    // Lets the layout name UpdateInfoListItemUI as a control class; any other name goes to the
    // base class.
    if (NameEquals(className, L"UpdateInfoListItemUI"))
        return new CUpdateInfoListItemUI;
    return WindowImplBase::CreateControl(className);
}

void CSetWnd::InitWindow()
{
    SetTitleKey(L"setwnd_title");
    g_openSettings = this;
    m_closeBtn = FindControl(L"closebtn");
    m_maxBtn = FindControl(L"maxbtn");
    m_restoreBtn = FindControl(L"restorebtn");
    m_minBtn = FindControl(L"minbtn");
    m_menuBtn = FindControl(L"menubtn");
    m_laterBtn = FindControl(L"laterbtn");
    if (CControlUI* c = FindControl(L"device_update_list_info"))
        m_list = static_cast<CListUI*>(c->GetInterface(L"List"));
    if (CControlUI* c = FindControl(L"Language_combox_info"))
        m_languageCombo = static_cast<CComboUI*>(c->GetInterface(L"Combo"));
    // Needs m_languageCombo found first and the index from SetOwnerInfo set before Create, or
    // nothing is selected.
    FillLanguageList();

    // The date shown is the one kept from before; a first opening keeps today.
    const std::wstring datePath = UpdateTimeConfigPath();
    const Json::Value root = CJsonFile().ReadJsonValue(datePath);
    // A pointer into root, valid only while root lives in this function.
    const Json::Value* kept = root.isObject() && root["updatelasttime"].isObject() ? &root["updatelasttime"]["value"] : nullptr;
    // An empty stored string counts as missing and is replaced by today's date.
    if (kept && kept->isString() && !kept->asString().empty()) {
        m_lastCheckDate = FromUtf8(kept->asString());
    } else {
        m_lastCheckDate = TodayText();
        WriteCheckDate(datePath, m_lastCheckDate);
    }
    // Every opening starts a fresh check from InitWindow.
    StartUpdateCheck();
}

void CSetWnd::FillLanguageList()
{
    if (!m_languageCombo)
        return;
    m_languageCombo->RemoveAll();
    for (const SLanguageEntry& entry : LoadLanguageList()) {
        auto* item = new CListLabelElementUI;
        // Language_text is a language key, so each item shows its translation.
        item->SetResourceText(true);
        item->SetText(FromUtf8(entry.text));
        m_languageCombo->Add(item);
    }
    // An index outside the filled list leaves the selection as it is.
    if (m_languageIndex >= 0 && m_languageIndex < m_languageCombo->GetCount())
        m_languageCombo->SelectItem(m_languageIndex, false);
}

CUpdateInfoListItemUI* CSetWnd::AddRow()
{
    if (!m_list)
        return nullptr;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(CUpdateInfoListItemUI::kLayoutFile, this, &m_pm);
    auto* row = root ? static_cast<CUpdateInfoListItemUI*>(root->GetInterface(L"UpdateInfoListItemUI")) : nullptr;
    // When the built root is not an update row, nothing else owns it, so it is deleted here.
    if (!row) {
        DebugTrace("set window: the update row layout could not be built");
        delete root;
        return nullptr;
    }
    m_list->Add(row);
    return row;
}

std::vector<CUpdateInfoListItemUI*> CSetWnd::Rows() const
{
    std::vector<CUpdateInfoListItemUI*> rows;
    if (!m_list)
        return rows;
    // Items that are not update rows are skipped, so index k of Rows matches entry k only while
    // the list holds nothing but rows.
    for (int i = 0; i < m_list->GetCount(); ++i)
        if (auto* row = static_cast<CUpdateInfoListItemUI*>(m_list->GetItemAt(i)->GetInterface(L"UpdateInfoListItemUI")))
            rows.push_back(row);
    return rows;
}

bool CSetWnd::IsChecking() const
{
    // Only the first worker ever runs the check, so it alone decides whether one is under way.
    return m_workers[0].IsRunning();
}

void CSetWnd::StartUpdateCheck()
{
    ShowState(kStateChecking);
    if (m_list)
        m_list->RemoveAll();
    // m_results gets one baseline per entry in row order, so an event's index addresses both.
    m_results.clear();
    for (const SUpdateEntry& entry : m_entries) {
        const SUpdateResult baseline = BaselineResult(entry);
        m_results.push_back(baseline);
        // A row that cannot be built makes Rows shorter than m_results; ApplyCheckResults then
        // still stores that entry's result and skips its row.
        if (CUpdateInfoListItemUI* row = AddRow()) {
            row->SetStatus(baseline.status);
            row->SetNameKey(entry.nameKey);
            row->SetOldRev(baseline.currentText);
            row->SetNewRev(L"");
            row->EnableTick(false);
        }
    }

    const std::string baseUrl = GetUpdateBaseUrl(CRegistry());
    // With no base address nothing is started, so no progress events ever arrive for these rows.
    if (baseUrl.empty()) {
        DebugTrace("set window: no update address, no check");
        // Nothing was asked, so no row may claim to be up to date.
        for (CUpdateInfoListItemUI* row : Rows())
            if (row->GetStatus() != CUpdateInfoListItemUI::kStatusNotOffered)
                if (CControlUI* text = m_pm.FindSubControlByName(row, L"update_status_text"))
                    text->SetText(L"NotCheckedText");
        ShowState(kStateNoCheck);
        return;
    }
    // Stops any earlier check before its shared block is replaced, so old events cannot reach the
    // new rows.
    StopWorkerThreads();
    m_shared = std::make_shared<SUpdateCheckShared>();
    m_shared->wnd = this;
    // The lambda holds copies of the entries, the address and the path, plus its own share of
    // shared, so the thread needs nothing from the window but shared->wnd.
    m_workers[0].Start("", [shared = m_shared, entries = m_entries, baseUrl, datePath = UpdateTimeConfigPath()](
                               const CEvent& stop) { RunUpdateCheck(shared, entries, baseUrl, datePath, stop); });
}

void CSetWnd::StopWorkerThreads()
{
    // Clearing wnd under the lock, before the wait, means the thread's next hand call posts
    // nothing; events already queued are dropped as well.
    if (m_shared) {
        std::lock_guard lock(m_shared->mutex);
        m_shared->wnd = nullptr;
        m_shared->events.clear();
    }
    for (CWorkerThread& worker : m_workers) {
        if (!worker.IsRunning())
            continue;
        // A stop that times out is only traced; the loop goes on to the next worker.
        const EWaitResult r = worker.Stop(kStopWaitMs, kWindowThreadExitMessages);
        if (r != EWaitResult::Signalled)
            DebugTrace("set window: the update check did not stop in time");
    }
}

void CSetWnd::ApplyCheckResults()
{
    // Swapping the queue out keeps the lock short, and the rows are updated without holding it.
    std::deque<SUpdateCheckShared::SEvent> events;
    if (m_shared) {
        std::lock_guard lock(m_shared->mutex);
        events.swap(m_shared->events);
    }
    const std::vector<CUpdateInfoListItemUI*> rows = Rows();
    for (SUpdateCheckShared::SEvent& ev : events) {
        if (ev.row < 0) {
            FinishCheck(ev.failures, ev.unreachable);
            continue;
        }
        const size_t k = static_cast<size_t>(ev.row);
        // Events whose index lies beyond the current results are ignored.
        if (k >= m_results.size())
            continue;
        const SUpdateEntry& entry = m_entries[k];
        SUpdateResult& r = ev.result;
        if (k < rows.size()) {
            CUpdateInfoListItemUI* row = rows[k];
            // The application row keeps its dotted version text.
            row->SetOldRev(entry.IsApplication() ? entry.versionText : r.currentText);
            // Only status 1 shows the newer version; every other status clears it.
            row->SetNewRev(r.status == 1 ? r.latestText : L"");
            if (r.status == 0)
                row->SetCheckFailed(FailureTextKey(r.failure));
            else
                row->SetStatus(r.status);
            // The row keeps the download path from the result as its user data.
            row->SetUserData(r.downloadPath);
            row->EnableTick(false);
        }
        m_results[k] = std::move(r);
    }
}

// Puts the new entry just before the application entry when the list ends with one, otherwise at
// the end, so the application stays last.
void AddUnofferedEntry(std::vector<SUpdateEntry>& entries, const std::wstring& nameKey, uint32_t version)
{
    SUpdateEntry e;
    e.kind = -1;
    e.version = version;
    e.nameKey = nameKey;
    e.offered = false;
    auto at = entries.end();
    if (!entries.empty() && entries.back().IsApplication())
        --at;
    entries.insert(at, std::move(e));
}

void CSetWnd::FinishCheck(int failures, int unreachable)
{
    bool ticked = false;
    for (CUpdateInfoListItemUI* row : Rows()) {
        const int status = row->GetStatus();
        // Rows with status 1 or 2 get an enabled, ticked box; every other row has its box
        // disabled.
        if (status == 1 || status == 2) {
            row->EnableTick(true);
            row->SetTicked(true);
            ticked = true;
        } else {
            row->EnableTick(false);
        }
    }
    UpdateUpdateButton();
    const auto asked = std::count_if(m_entries.begin(), m_entries.end(), [](const SUpdateEntry& e) { return e.offered; });
    // With 3 entries asked: 3 failures with 2 unreachable give the failed state, all 3 unreachable
    // give the no-server state, 1 failure gives the some-failed state; with none asked, allFailed
    // is false and the state falls through to latest.
    const bool allFailed = asked > 0 && failures >= asked;
    if (ticked)
        ShowState(kStateHaveUpdate);
    else if (allFailed && unreachable >= failures)
        ShowState(kStateNoServer);
    else if (allFailed)
        ShowState(kStateCheckFailed);
    else if (failures > 0)
        ShowState(kStateSomeFailed);
    else
        ShowState(kStateLatest);
}

void CSetWnd::ShowState(int state)
{
    // A state outside the table is ignored and m_state is kept.
    if (state < 0 || state >= static_cast<int>(std::size(kStateViews)))
        return;
    m_state = state;
    const SStateView& view = kStateViews[state];
    const bool checking = state == kStateChecking;
    if (CControlUI* ring = FindControl(L"update_status_ring"))
        ring->SetVisible(checking);
    if (CControlUI* image = FindControl(L"update_status_image")) {
        image->SetVisible(!checking);
        image->SetText(view.mark);
        if (auto* label = static_cast<CLabelUI*>(image->GetInterface(L"Label")))
            label->SetTextColor(view.markColor);
    }
    // The ring timer runs only while the state is checking; every other state stops it.
    if (checking)
        SetTimer(kTimerRing, kRingStepMs);
    else
        KillTimer(kTimerRing);
    if (CControlUI* text = FindControl(L"Update_Status_text")) {
        if (state == kStateLatest) {
            // The date is literal text after the translated words.
            text->SetResourceText(false);
            // The latest state shows the translated words followed by the date kept from before
            // this opening.
            text->SetText(CResourceManager::Instance().GetText(view.textKey) + m_lastCheckDate);
        } else {
            text->SetResourceText(true);
            text->SetText(view.textKey);
        }
    }
    m_pm.Invalidate();
}

void CSetWnd::UpdateUpdateButton()
{
    bool any = false;
    for (CUpdateInfoListItemUI* row : Rows())
        any = any || (row->IsTicked() && row->IsEnabled());
    if (CControlUI* button = FindControl(L"update_fw_and_ap")) {
        button->SetEnabled(any);
        button->SetVisible(any);
    }
}

void CSetWnd::ConfirmUpdate()
{
    for (CUpdateInfoListItemUI* row : Rows()) {
        const int status = row->GetStatus();
        if (status != 1 && status != 2)
            continue;
        // Ticked rows with status 1 or 2 move to status 3; unticked ones lose their box.
        if (row->IsTicked())
            row->SetStatus(3);
        else
            row->EnableTick(false);
    }
    if (CControlUI* button = FindControl(L"update_fw_and_ap"))
        button->SetEnabled(false);
    // Returns to tab 0, while the update button selects tab 1.
    if (CControlUI* tab = FindControl(L"get_update_tab_layout"))
        if (auto* layout = static_cast<CTabLayoutUI*>(tab->GetInterface(L"TabLayout")))
            layout->SelectItem(0);
}

void CSetWnd::Notify(TNotifyUI& msg)
{
    const std::wstring name = msg.pSender ? msg.pSender->GetName() : std::wstring();
    if (msg.sType == L"click") {
        if (msg.pSender == m_closeBtn || msg.pSender == m_laterBtn) {
            // The worker is stopped before Close, so no results arrive while the window goes.
            StopWorkerThreads();
            Close(0);
            return;
        }
        if (msg.pSender == m_minBtn) {
            SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
            return;
        }
        if (msg.pSender == m_maxBtn) {
            SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            return;
        }
        if (msg.pSender == m_restoreBtn) {
            SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
            return;
        }
        if (NameEquals(name, L"set_in_update_wnd_btn")) {
            if (CControlUI* tip = FindControl(L"update_tishi_layout"))
                tip->SetVisible(false);
            // After the tip is hidden, the window returns to its full size scaled for the current
            // DPI.
            ResizeClient(m_pm.ScaleInt(kWidth), m_pm.ScaleInt(kHeight));
            return;
        }
        if (NameEquals(name, L"update_fw_and_ap")) {
            if (CControlUI* tab = FindControl(L"get_update_tab_layout"))
                if (auto* layout = static_cast<CTabLayoutUI*>(tab->GetInterface(L"TabLayout")))
                    layout->SelectItem(1);
            return;
        }
        if (NameEquals(name, L"update_OK_btn")) {
            ConfirmUpdate();
            return;
        }
    } else if (msg.sType == L"selectchanged" && NameEquals(name, L"check_name_select")) {
        UpdateUpdateButton();
        return;
    } else if (msg.sType == L"itemselect" && msg.pSender && msg.pSender == m_languageCombo) {
        // For the combo's itemselect, wParam carries the selected index.
        m_languageIndex = static_cast<int>(msg.wParam);
        if (m_mainWnd)
            m_mainWnd->SendMessage(kMsgLanguage, static_cast<WPARAM>(m_languageIndex), 0);
        // This window's own texts and title follow at once.
        SendMessage(kMsgLanguage, static_cast<WPARAM>(m_languageIndex), 0);
        return;
    }
    WindowImplBase::Notify(msg);
}

LRESULT CSetWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled)
{
    switch (msg) {
    case kMsgCheckProgress:
        ApplyCheckResults();
        handled = true;
        return 0;
    case WM_TIMER:
        if (wParam == kTimerRing) {
            // Steps through the four glyphs, back to the first after the last.
            m_ringStep = (m_ringStep + 1) % static_cast<int>(std::size(kRingSteps));
            if (CControlUI* ring = FindControl(L"update_status_ring"))
                ring->SetText(kRingSteps[m_ringStep]);
            handled = true;
        }
        return 0;
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED)
            ShowMaximiseButtons(wParam == SIZE_MAXIMIZED);
        return 0;
    case kMsgLanguage:
        // Redrawing the current state makes its key resolve in the new language.
        ShowState(m_state);
        handled = true;
        return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_CLOSE) {
            // The system's close always ends the window, whatever the rows show.
            StopWorkerThreads();
            // m_forceClose makes OnClose skip its check for running updates.
            m_forceClose = true;
            Close(0);
            handled = true;
        }
        return 0;
    case kMsgDpiChanged:
        // The low word of wParam is the new DPI and goes through SetDpi's range check; lParam
        // points at the suggested rectangle.
        SetDpi(static_cast<int>(wParam & 0xFFFF));
        if (lParam)
            MoveWindow(*reinterpret_cast<const UiRect*>(lParam));
        m_pm.NeedUpdate();
        handled = true;
        return 0;
    default:
        break;
    }
    return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
}

LRESULT CSetWnd::OnClose(WPARAM code, bool& handled)
{
    if (!m_forceClose) {
        // A download or an installation under way keeps the window open.
        for (CUpdateInfoListItemUI* row : Rows()) {
            const int status = row->GetStatus();
            // Statuses 4 to 6 refuse the close unless it is forced, and the message is marked
            // handled.
            if (status >= 4 && status <= 6) {
                DebugTrace("set window: close refused while an update runs");
                handled = true;
                return 0;
            }
        }
    }
    StopWorkerThreads();
    return WindowImplBase::OnClose(code, handled);
}

LRESULT CSetWnd::OnDestroy(bool& handled)
{
    StopWorkerThreads();
    // The ring timer is killed here as the window goes, whatever state it was left in.
    KillTimer(kTimerRing);
    if (g_openSettings == this)
        g_openSettings = nullptr;
    return WindowImplBase::OnDestroy(handled);
}

int CSetWnd::Open(CWindowWnd* owner, int ownerDpi, int languageIndex, std::vector<SUpdateEntry> entries,
    bool besideOwner)
{
    // Only one settings window at a time; -1 is also returned when Create fails.
    if (g_openSettings)
        return -1;
    auto* wnd = new CSetWnd;
    wnd->SetOwnerInfo(owner, languageIndex);
    wnd->SetEntries(std::move(entries));
    // Created at the unscaled size, then resized once the owner's DPI is applied.
    if (!wnd->Create(owner, kProductName, UI_WNDSTYLE_POPUP, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0, kWidth, kHeight)) {
        delete static_cast<WindowImplBase*>(wnd);
        return -1;
    }
    wnd->SetDpi(ownerDpi);
    const int cx = wnd->m_pm.ScaleInt(kWidth);
    const int cy = wnd->m_pm.ScaleInt(kHeight);
    wnd->ResizeClient(cx, cy);
    if (besideOwner && owner && owner->IsWindow()) {
        const UiRect rc = owner->GetWindowRect();
        // Places the window 30 and 60 scaled units in from the owner's top-right corner; with no
        // live owner it is centred instead.
        const int x = rc.right - cx - wnd->m_pm.ScaleInt(30);
        const int y = rc.top + wnd->m_pm.ScaleInt(60);
        wnd->MoveWindow({x, y, x + cx, y + cy});
    } else {
        wnd->CenterWindow();
    }
    // Returns what ShowModal returns; the close paths in this window all close with 0.
    return wnd->ShowModal();
}
