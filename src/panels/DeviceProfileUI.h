#pragma once
// The profile panel of a device view: the drop-down of profile names, the name
// edit box, the fold-out row of profile commands and the row of feature tabs.
// All file work is CProfileList's; the panel carries out the commands, shows
// message boxes by the result codes and refills its drop-down from the list's
// names. It does not listen to the window itself: the main window routes the
// notifications of its controls to HandleNotify.
#include "profiles/ProfileList.h"
#include "ui/HorizontalLayout.h"
#include "ui/UiInterfaces.h"

#include <functional>
#include <string>

class CComboUI;
class CEditUI;

class CDeviceProfileUI : public CHorizontalLayoutUI {
public:
    static constexpr uint32_t kTimerSwitch = 1055;
    static constexpr uint32_t kSwitchDelayMs = 400;

    CDeviceProfileUI();
    std::wstring GetClass() const override { return L"DeviceProfile"; }
    void* GetInterface(std::wstring_view name) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void DoEvent(TEventUI& event) override;
    // A click on one of the panel's commands or a pick in its drop-down;
    // false when the notification is not one of those.
    bool HandleNotify(TNotifyUI& msg);
    // The number (1..9) of a feature tab's name, 0 for any other name.
    static int TabNumber(const std::wstring& name);

    void SetDeviceKind(int kind) { m_list.SetDeviceKind(kind); }
    void SetPaths(const std::wstring& deviceDataFolder, const std::wstring& defaultProfilePath)
    {
        m_list.SetPaths(deviceDataFolder, defaultProfilePath);
    }
    void InitProfiles();
    void SelectProfile(int index, bool notify);
    int GetCurSel();
    std::wstring GetCurrentUUID() const { return m_list.GetCurrentUUID(); }
    int GetProfileCount() const { return m_list.GetProfileCount(); }
    std::wstring GetProfileFilePath(int index) const { return m_list.GetProfileFilePath(index); }
    std::wstring GetNameEditText();
    void SetNameEditText(const std::wstring& text);
    // Opens or folds the row of profile commands; while it is open a press
    // anywhere but on the row or its "…" button folds it back.
    void ShowProfileMenu(bool show);
    bool IsProfileMenuVisible();
    // Tab n (1..9) selected, the others not, without selection events.
    void SelectTab(int n);
    // No tab lit: a page outside the feature tabs is shown (the mouse's
    // overview and shooting pages), so a click on any tab is a change.
    void ClearTabSelection();
    CProfileList& List() { return m_list; }

    int AddProfile();
    int DeleteProfile();
    int CopyProfile();
    int ImportProfile(const std::wstring& path);
    int ExportProfile(const std::wstring& path);
    int ResetProfile();
    int RenameProfile(const std::wstring& name);

    // The button handlers: file dialogs and message boxes, then the operation.
    void OnImportClick();
    void OnExportClick();
    void OnRenameClick();
    // Deletes the shown profile after the user confirms it by its name.
    void OnDeleteClick();
    void OnResetClick();

    // The device binds the profile named by GetCurrentUUID() (after a switch
    // or a reset); set by the device object that owns the view.
    std::function<void()> onProfileBound;
    // After a confirmed reset: what the window keeps beside the profiles
    // (the audio-light styles) goes back to the shipped state too.
    std::function<void()> onProfileReset;

private:
    CControlUI* Child(const wchar_t* name);
    CComboUI* Combo();
    CEditUI* NameEdit();
    // Refills the drop-down from the list and shows entry show.
    void Refill(int show);
    void ApplyTabRules();
    void SwitchProfile();
    int Ask(const std::wstring& key, bool withCancel);

    CProfileList m_list;
    bool m_built = false;
    CComboUI* m_combo = nullptr;
    CEditUI* m_nameEdit = nullptr;
    CControlUI* m_menu = nullptr;
};
