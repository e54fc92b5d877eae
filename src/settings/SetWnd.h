#pragma once
// The settings window: the interface language and, for the application and
// every attached device, whether the update server knows a newer version.
// Each opening checks again on a worker thread of its own; the thread only
// talks to the server and hands its results to the window's UI thread.
#include "platform/WorkerThread.h"
#include "settings/UpdateModel.h"
#include "ui/WindowImplBase.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class CComboUI;
class CListUI;
class CUpdateInfoListItemUI;
struct SUpdateCheckShared;

class CSetWnd : public WindowImplBase {
public:
    static constexpr int kWidth = 630;
    static constexpr int kHeight = 500;
    static constexpr uint32_t kStopWaitMs = 500;

    // Window states; kStateNoCheck: no update address is set, nothing was asked.
    enum EState : int {
        kStateChecking = 0,
        kStateHaveUpdate = 1,
        kStateNoServer = 2,
        kStateUpdating = 3,
        kStateLatest = 4,
        kStateNoCheck = 5,
        // The server was reached but gave no usable answer for any entry.
        kStateCheckFailed = 6,
        // Some entries have no answer; the others need no update.
        kStateSomeFailed = 7,
    };

    CSetWnd();
    std::wstring GetWindowClassName() const override { return L"SetWnd"; }
    std::wstring GetSkinFile() override { return L"XML_SETWND"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(const std::wstring& className) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    LRESULT OnClose(WPARAM code, bool& handled) override;
    LRESULT OnDestroy(bool& handled) override;
    void OnFinalMessage() override { delete this; }

    // Before the window is created: the main window and its language index,
    // and the entries to check (those with a non-zero current version).
    void SetOwnerInfo(CWindowWnd* mainWindow, int languageIndex);
    void SetEntries(std::vector<SUpdateEntry> entries) { m_entries = std::move(entries); }
    // 48, 72, ... 192 are taken; anything else is traced and 96 is used.
    void SetDpi(int dpi);
    int GetDpi() const { return m_dpi; }

    int GetState() const { return m_state; }
    const std::wstring& GetLastCheckDate() const { return m_lastCheckDate; }
    const std::vector<SUpdateResult>& Results() const { return m_results; }
    std::vector<CUpdateInfoListItemUI*> Rows() const;
    bool IsChecking() const;
    // Stops the update check; waits at most kStopWaitMs for it.
    void StopWorkerThreads();

    // The window that is open now, or nullptr (there is only ever one).
    static CSetWnd* Current();
    // Opens the window modally over owner: beside its right edge, or centred.
    // Returns the close code, -1 when a settings window is already open.
    static int Open(CWindowWnd* owner, int ownerDpi, int languageIndex, std::vector<SUpdateEntry> entries,
        bool besideOwner);

    // "updatetime.config" in the user data folder, and today as "%d-%d-%d".
    static std::wstring UpdateTimeConfigPath();
    static std::wstring TodayText();

private:
    ~CSetWnd() override;
    void FillLanguageList();
    void StartUpdateCheck();
    void ApplyCheckResults();
    void FinishCheck(int failures, int unreachable);
    void ShowState(int state);
    void UpdateUpdateButton();
    void ConfirmUpdate();
    CUpdateInfoListItemUI* AddRow();

    CWindowWnd* m_mainWnd = nullptr;
    int m_languageIndex = 0;
    int m_dpi = 96;
    int m_state = kStateChecking;
    int m_ringStep = 0;
    bool m_forceClose = false;
    std::wstring m_lastCheckDate;
    std::vector<SUpdateEntry> m_entries;
    std::vector<SUpdateResult> m_results;
    // Worker slots: only the first runs a thread, the update check.
    std::array<CWorkerThread, 3> m_workers;
    std::shared_ptr<SUpdateCheckShared> m_shared;

    CControlUI* m_closeBtn = nullptr;
    CControlUI* m_maxBtn = nullptr;
    CControlUI* m_restoreBtn = nullptr;
    CControlUI* m_minBtn = nullptr;
    CControlUI* m_menuBtn = nullptr;
    CControlUI* m_laterBtn = nullptr;
    CListUI* m_list = nullptr;
    CComboUI* m_languageCombo = nullptr;
};

// The entries worth checking: the update table with the given device
// versions (0: no device at that place) and the installed version; entries
// whose version is 0 are left out. nameKeys: the name each device has in
// the device list (a language key); an empty one keeps the table's.
std::vector<SUpdateEntry> MakeUpdateEntries(const std::array<uint32_t, kUpdateDeviceEntryCount>& deviceVersions,
    uint32_t installedVersion, const std::array<std::wstring, kUpdateDeviceEntryCount>& nameKeys = {});
// The row of an attached device the update service does not know (firmware
// version shown, nothing asked); it goes before the program's row.
void AddUnofferedEntry(std::vector<SUpdateEntry>& entries, const std::wstring& nameKey, uint32_t version);
