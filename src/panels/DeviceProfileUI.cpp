/*
 * Runs the profile panel of a device view. On the first non-null manager it loads its child
 * controls from a layout, then finds them by name in its own subtree, caching the drop-down, the
 * name edit and the command row. Clicks and drop-down picks that reach HandleNotify become calls
 * on the CProfileList member, and after each call Refill rebuilds the drop-down from the list's
 * names. A pick does not bind straight away: it starts a timer, and when DoEvent sees that timer
 * fire, SwitchProfile selects the entry in the list and runs onProfileBound. While the command row
 * is open, the panel is the manager's press watcher.
 */
#include "panels/DeviceProfileUI.h"

#include "platform/DebugTrace.h"
#include "settings/MsgWnd.h"
#include "ui/Combo.h"
#include "ui/DialogBuilder.h"
#include "ui/Edit.h"
#include "ui/FileDialog.h"
#include "ui/ListLabelElement.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"

namespace {

const wchar_t* const kDeviceProfileLayout = L"XML\\CustomControlXML\\DeviceProfile.xml";
// Fixed height of each drop-down entry that Refill adds.
constexpr int kItemHeight = 30;

// Both requests filter *.json files and start in the documents folder; only the title key depends
// on save.
TFileDialogRequest ProfileDialog(bool save)
{
    // The name is taken as chosen: no extension is added to it.
    return MakeFileDialogRequest(save, save ? L"file_title_profile_save" : L"file_title_profile_open",
        L"file_filter_profiles", L"*.json", EFileFolder::Documents);
}

} // namespace

CDeviceProfileUI::CDeviceProfileUI() = default;

void* CDeviceProfileUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"DeviceProfile"))
        return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

// The base class runs first so that m_pManager is set before the children are looked up.
// SetManager can be called again, and m_built makes the layout load only the first time, even when
// that load fails and is only traced.
void CDeviceProfileUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    CHorizontalLayoutUI::SetManager(manager, parent, init);
    // The panel's own controls come from its layout, once.
    if (manager && !m_built) {
        m_built = true;
        CDialogBuilder builder;
        if (CControlUI* root = builder.Create(kDeviceProfileLayout))
            Add(root);
        else
            DebugTrace("profile panel: layout missing");
    }
}

// Before a manager is set, every lookup gives null, so each accessor and command below has to cope
// with a missing control.
CControlUI* CDeviceProfileUI::Child(const wchar_t* name)
{
    return m_pManager ? m_pManager->FindSubControlByName(this, name) : nullptr;
}

// Only a found combo is cached; a failed lookup is tried again on the next call.
CComboUI* CDeviceProfileUI::Combo()
{
    if (!m_combo)
        m_combo = static_cast<CComboUI*>(Child(L"device_profile_combo") ?
            Child(L"device_profile_combo")->GetInterface(L"Combo") : nullptr);
    return m_combo;
}

CEditUI* CDeviceProfileUI::NameEdit()
{
    if (!m_nameEdit) {
        CControlUI* c = Child(L"device_profile_name_edit");
        m_nameEdit = c ? static_cast<CEditUI*>(c->GetInterface(L"Edit")) : nullptr;
    }
    return m_nameEdit;
}

// Each profile name becomes an item whose text and user data are both that name. An index outside
// the new item range, such as -1, leaves nothing selected and the name edit unchanged. With three
// names and show 1, the second item is selected and names[1] goes into the edit.
void CDeviceProfileUI::Refill(int show)
{
    CComboUI* combo = Combo();
    if (!combo)
        return;
    combo->RemoveAll();
    for (const std::wstring& name : m_list.GetProfileNames()) {
        auto* item = new CListLabelElementUI;
        item->SetFixedHeight(kItemHeight);
        item->SetText(name);
        item->SetUserData(name);
        combo->Add(item);
    }
    if (show >= 0 && show < combo->GetCount()) {
        combo->SelectItem(show, false);
        SetNameEditText(m_list.GetProfileNames()[static_cast<size_t>(show)]);
    }
    combo->Invalidate();
}

// Refill shows the entry the list has bound. ApplyTabRules reads the device kind from the list, so
// SetDeviceKind has to come before this.
void CDeviceProfileUI::InitProfiles()
{
    m_list.InitProfiles();
    Refill(m_list.GetCurSel());
    ApplyTabRules();
}

// Tabs 1..9 that are missing are skipped. Leave keeps whatever visibility the layout gave the tab.
void CDeviceProfileUI::ApplyTabRules()
{
    for (int tab = 1; tab <= 9; ++tab) {
        CControlUI* c = Child(CProfileList::GetTabName(tab));
        if (!c)
            continue;
        switch (CProfileList::GetTabRule(m_list.GetDeviceKind(), tab)) {
        case CProfileList::TabRule::Hide: c->SetVisible(false); break;
        case CProfileList::TabRule::Show: c->SetVisible(true); break;
        case CProfileList::TabRule::Leave: break;
        }
    }
}

// When the list refuses the index, the drop-down and the edit are left as they were. Otherwise
// both follow, and the edit takes the name the list reports as selected.
void CDeviceProfileUI::SelectProfile(int index, bool notify)
{
    if (!m_list.SelectProfile(index))
        return;
    if (CComboUI* combo = Combo())
        combo->SelectItem(index, notify);
    SetNameEditText(m_list.GetSelectedName());
}

int CDeviceProfileUI::GetCurSel()
{
    CComboUI* combo = Combo();
    return combo ? combo->GetCurSel() : -1;
}

std::wstring CDeviceProfileUI::GetNameEditText()
{
    CEditUI* edit = NameEdit();
    return edit ? edit->GetText() : std::wstring();
}

void CDeviceProfileUI::SetNameEditText(const std::wstring& text)
{
    if (CEditUI* edit = NameEdit())
        edit->SetText(text);
}

// The name controls are hidden only when the row exists and is being opened. The watcher is
// cleared only when this panel holds it, so closing the row never drops another control's watcher.
void CDeviceProfileUI::ShowProfileMenu(bool show)
{
    if (!m_menu)
        m_menu = Child(L"profile_menu_layout");
    if (m_menu)
        m_menu->SetVisible(show);
    // The row opens in the place of the name controls (the same width), so
    // the "…" button and the feature tabs stay where a user aims at them.
    if (CControlUI* names = Child(L"profile_name_layout"))
        names->SetVisible(!show || !m_menu);
    // While it is open, a press anywhere else folds it back.
    if (m_pManager) {
        if (show && m_menu)
            m_pManager->SetPressWatcher(this);
        else if (m_pManager->GetPressWatcher() == this)
            m_pManager->SetPressWatcher(nullptr);
    }
}

// Looks the row up lazily, like ShowProfileMenu, so asking before it is opened still works.
bool CDeviceProfileUI::IsProfileMenuVisible()
{
    if (!m_menu)
        m_menu = Child(L"profile_menu_layout");
    return m_menu && m_menu->IsVisible();
}

// All nine tabs must resolve to options before any of them is changed. A single missing tab
// therefore leaves the whole selection untouched instead of half applied.
void CDeviceProfileUI::SelectTab(int n)
{
    if (n < 1 || n > 9)
        return;
    COptionUI* tabs[9] = {};
    for (int tab = 1; tab <= 9; ++tab) {
        CControlUI* c = Child(CProfileList::GetTabName(tab));
        tabs[tab - 1] = c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
        if (!tabs[tab - 1])
            return;
    }
    for (int tab = 1; tab <= 9; ++tab)
        tabs[tab - 1]->Selected(tab == n, false);
}

// Unlike SelectTab, this clears every tab it finds and skips the missing ones.
void CDeviceProfileUI::ClearTabSelection()
{
    for (int tab = 1; tab <= 9; ++tab)
        if (CControlUI* c = Child(CProfileList::GetTabName(tab)))
            if (auto* option = static_cast<COptionUI*>(c->GetInterface(L"Option")))
                option->Selected(false, false);
}

// The commands act on the entry the drop-down shows: after a pick it is bound
// only when the switch timer fires, and until then the bound entry differs.

int CDeviceProfileUI::AddProfile()
{
    // The shown index is taken before the list changes and is passed to Refill, so the drop-down
    // stays on the entry it showed rather than moving to the new one.
    const int shown = GetCurSel();
    const int r = m_list.AddProfile();
    Refill(shown);
    return r;
}

int CDeviceProfileUI::DeleteProfile()
{
    // After the delete, the drop-down shows the list's own current selection, and the timer then
    // binds it as if the user had picked it. The timer is started only when the list reports
    // success.
    const int r = m_list.DeleteProfile(GetCurSel());
    Refill(m_list.GetCurSel());
    // The drop-down lost its selected item: bind its new selection like a pick.
    if (r)
        SetTimer(kTimerSwitch, kSwitchDelayMs);
    return r;
}

int CDeviceProfileUI::CopyProfile()
{
    const int shown = GetCurSel();
    const int r = m_list.CopyProfile(shown);
    Refill(shown);
    return r;
}

int CDeviceProfileUI::ImportProfile(const std::wstring& path)
{
    const int shown = GetCurSel();
    const int r = m_list.ImportProfile(path);
    Refill(shown);
    return r;
}

int CDeviceProfileUI::ExportProfile(const std::wstring& path)
{
    return m_list.ExportProfile(GetCurSel(), path);
}

int CDeviceProfileUI::ResetProfile()
{
    return m_list.ResetProfile(GetCurSel());
}

// Without a drop-down the result is kRenameTaken, which makes OnRenameClick show the taken-name
// message.
int CDeviceProfileUI::RenameProfile(const std::wstring& name)
{
    if (!Combo())
        return CProfileList::kRenameTaken;
    const int shown = GetCurSel();
    const int r = m_list.RenameProfile(shown, name);
    // A refused name stays in the box for the user to correct.
    if (r == CProfileList::kRenameDone)
        Refill(shown);
    return r;
}

// Before a manager is set, there is no owner window and the DPI is 96. The result of
// ShowMessageBox is returned unchanged; OnResetClick goes on only when it is 1.
int CDeviceProfileUI::Ask(const std::wstring& key, bool withCancel)
{
    CWindowWnd* owner = m_pManager ? m_pManager->GetWindow() : nullptr;
    const int dpi = m_pManager ? m_pManager->GetDPI() : 96;
    return ShowMessageBox(owner, L"", key, dpi, 1, withCancel ? 1 : 0);
}

// Does nothing when no entry is shown. A cancelled dialog or an empty path ends silently, and only
// a failed import shows a message.
void CDeviceProfileUI::OnImportClick()
{
    if (GetCurSel() < 0)
        return;
    std::wstring path;
    if (!ShowFileDialog(ProfileDialog(false), path) || path.empty())
        return;
    if (!ImportProfile(path))
        Ask(L"profile_import_bad", false);
}

// Does nothing when no entry is shown.
void CDeviceProfileUI::OnExportClick()
{
    if (GetCurSel() < 0)
        return;
    TFileDialogRequest request = ProfileDialog(true);
    // The profile's own name is the name proposed for its file.
    const int shown = GetCurSel();
    const auto& names = m_list.GetProfileNames();
    // A profile named Work proposes SafeFileName(Work) followed by .json. An index past the names,
    // or an empty name, keeps the request's default name.
    if (shown < static_cast<int>(names.size()) && !names[static_cast<size_t>(shown)].empty())
        request.initialName = SafeFileName(names[static_cast<size_t>(shown)]) + L".json";
    std::wstring path;
    if (!ShowFileDialog(request, path) || path.empty())
        return;
    if (!ExportProfile(path))
        Ask(L"profile_export_failed", false);
}

// An empty edit is ignored. The taken and blank results each show their own message, and any other
// result is silent.
void CDeviceProfileUI::OnRenameClick()
{
    const std::wstring name = GetNameEditText();
    if (name.empty())
        return;
    const int r = RenameProfile(name);
    if (r == CProfileList::kRenameTaken)
        Ask(L"message_text_5", false);
    else if (r == CProfileList::kRenameBlank)
        Ask(L"message_text_25", false);
}

void CDeviceProfileUI::OnDeleteClick()
{
    const int shown = GetCurSel();
    // Works on a copy of the names. A single remaining profile is refused with a message before
    // any confirmation is asked.
    const std::vector<std::wstring> names = m_list.GetProfileNames();
    if (shown < 0 || shown >= static_cast<int>(names.size()))
        return;
    if (names.size() <= 1) {
        Ask(L"profile_last_text", false);  // the last profile stays; say why nothing happens
        return;
    }
    std::wstring text = CResourceManager::Instance().GetText(L"profile_delete_confirm");
    // Only the first %s in the confirmation text is replaced with the profile's name. Only an
    // answer of 1 goes on to DeleteProfile.
    if (const size_t at = text.find(L"%s"); at != std::wstring::npos)
        text.replace(at, 2, names[static_cast<size_t>(shown)]);
    CWindowWnd* owner = m_pManager ? m_pManager->GetWindow() : nullptr;
    const int dpi = m_pManager ? m_pManager->GetDPI() : 96;
    if (ShowMessageBox(owner, L"", text, dpi, 0, 1) != 1)
        return;
    DeleteProfile();
}

// Nothing happens unless the answer is 1.
void CDeviceProfileUI::OnResetClick()
{
    if (Ask(L"message_text_22", true) != 1)
        return;
    // A shown entry that is not bound yet is loaded when the pending switch binds it.
    const bool bound = GetCurSel() == m_list.GetCurSel();
    if (!ResetProfile())
        return;
    if (bound && onProfileBound)
        onProfileBound();
    if (onProfileReset)
        onProfileReset();
}

// Reached only from the switch timer. It binds the entry the drop-down shows now, which after
// several quick picks is the last one.
void CDeviceProfileUI::SwitchProfile()
{
    const int sel = GetCurSel();
    if (sel < 0)
        return;
    SelectProfile(sel, false);
    if (onProfileBound)
        onProfileBound();
}

void CDeviceProfileUI::DoEvent(TEventUI& event)
{
    // Presses arrive here because ShowProfileMenu made this panel the press watcher, and lParam
    // carries the control that was hit. The walk up through its parents keeps the row open for a
    // press inside it or on its "…" button, which toggles the row itself through HandleNotify.
    if (event.Type == EUiEvent::WindowPress) {
        auto* hit = reinterpret_cast<CControlUI*>(event.lParam);
        bool keep = false;
        for (CControlUI* c = hit; c && !keep; c = c->GetParent())
            keep = c == m_menu || NameEquals(c->GetName(), L"profile_fun_spread_btn");
        if (!keep)
            ShowProfileMenu(false);
        return;
    }
    if (event.Type == EUiEvent::Timer && event.wParam == kTimerSwitch) {
        // The timer is killed before switching so that it fires once for each pick.
        KillTimer(kTimerSwitch);
        SwitchProfile();
        return;
    }
    CHorizontalLayoutUI::DoEvent(event);
}

// Compares against the tab names of CProfileList, tabs 1..9.
int CDeviceProfileUI::TabNumber(const std::wstring& name)
{
    for (int tab = 1; tab <= 9; ++tab)
        if (NameEquals(name, CProfileList::GetTabName(tab)))
            return tab;
    return 0;
}

bool CDeviceProfileUI::HandleNotify(TNotifyUI& msg)
{
    // Only the panel's own controls.
    bool mine = false;
    // A notification counts as this panel's only when the sender, or one of its ancestors, is this
    // panel.
    for (CControlUI* c = msg.pSender; c; c = c->GetParent())
        if (c == this) {
            mine = true;
            break;
        }
    if (!mine)
        return false;
    const std::wstring& name = msg.pSender->GetName();
    if (msg.sType == L"itemselect") {
        if (!NameEquals(name, L"device_profile_combo"))
            return false;
        SetTimer(kTimerSwitch, kSwitchDelayMs);  // a quick second pick restarts the wait
        return true;
    }
    if (msg.sType != L"click")
        return false;
    if (NameEquals(name, L"device_add_btn"))
        AddProfile();
    else if (NameEquals(name, L"device_sub_btn"))
        OnDeleteClick();
    else if (NameEquals(name, L"device_copy_btn"))
        CopyProfile();
    else if (NameEquals(name, L"device_import_btn"))
        OnImportClick();
    else if (NameEquals(name, L"device_export_btn"))
        OnExportClick();
    else if (NameEquals(name, L"device_profile_edit_save_btn"))
        OnRenameClick();
    else if (NameEquals(name, L"device_reset_btn"))
        OnResetClick();
    else if (NameEquals(name, L"profile_fun_spread_btn"))
        ShowProfileMenu(!IsProfileMenuVisible());
    else
        return false;
    // true tells the caller the notification was used; names not listed fall through as false.
    return true;
}
