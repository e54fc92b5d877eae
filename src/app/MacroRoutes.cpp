/*
 * Routes the selected device's macro panel notifications, action-menu choices and captured hook
 * input. Register installs one Macro handler that sends menu commands, whose wParam points to the
 * item name, to OnMenuCommand and sends everything else to OnNotify, which dispatches by control
 * name and passes the rest to the panel. StartRecording installs the window hook in the capture
 * mode of the form the panel reports and StopRecording uninstalls it and saves the macro; in
 * between, OnHookMessage feeds captured keys and mouse buttons into the panel. Adding, importing
 * or deleting a macro is followed by MacroListChanged, which reloads every device's name lists and
 * the selected device's key panel.
 */
#include "app/MacroRoutes.h"

#include "app/AppMessages.h"
#include "app/MainWnd.h"
#include "devices/PelluxUSBDevice.h"
#include "macros/MacroImage.h"
#include "panels/DeviceProfileUI.h"
#include "panels/KeySetControlUI.h"
#include "panels/MacroControlUI.h"
#include "panels/RedioMacroButtonUI.h"
#include "platform/DebugTrace.h"
#include "profiles/BasicProfiledata.h"
#include "settings/MsgWnd.h"
#include "ui/FileDialog.h"
#include "ui/MenuWnd.h"
#include "ui/PaintManager.h"

namespace {

using EForm = CMacroControlUI::EForm;

// The capture mode of each recording form.
uint32_t CaptureMode(EForm form)
{
    // A form outside the four listed gives mode 0.
    switch (form) {
    case EForm::Append: return CDeviceHook::kModeKbMacro;
    case EForm::Above: return CDeviceHook::kModeKbMacroPrevious;
    case EForm::Below: return CDeviceHook::kModeKbMacroLater;
    case EForm::Replace: return CDeviceHook::kModeKbMacroSingle;
    }
    return 0;
}

// The hook messages of the recorder: keys ("KB") and mouse buttons ("MS"),
// each in its form.
struct SRecorderMessage {
    const char* name;
    EForm form;
    bool mouse;
};
// OnHookMessage matches a hook message by its exact name against this table to learn the insertion
// form and whether the input is a key or a mouse button.
constexpr SRecorderMessage kRecorderMessages[] = {
    {"WM_HOOK_KEY_KBMACRO_MSG", EForm::Append, false},
    {"WM_HOOK_KEY_KBMACROPREVIOUS_MSG", EForm::Above, false},
    {"WM_HOOK_KEY_KBMACROLATER_MSG", EForm::Below, false},
    {"WM_HOOK_KEY_KBMACROSINGLE_MSG", EForm::Replace, false},
    {"WM_HOOK_KEY_MSMACRO_MSG", EForm::Append, true},
    {"WM_HOOK_KEY_MSMACROPREVIOUS_MSG", EForm::Above, true},
    {"WM_HOOK_KEY_MSMACROLATER_MSG", EForm::Below, true},
    {"WM_HOOK_KEY_MSMACROSINGLE_MSG", EForm::Replace, true},
};

// These are the action-menu items that OnMenuCommand passes to the panel's AddMenuItem.
const wchar_t* const kActionItems[] = {
    L"left_down", L"left_up", L"left_click", L"middle_down", L"middle_up", L"middle_click", L"right_down", L"right_up",
    L"right_click", L"forward_down", L"forward_up", L"forward_click", L"back_down", L"back_up", L"back_click",
};

// The dialog filters for *.mac files, starts in the Documents folder, and adds the "mac" extension
// when a name lacks one.
TFileDialogRequest MacroDialog(bool save)
{
    TFileDialogRequest r = MakeFileDialogRequest(save, save ? L"file_title_macro_save" : L"file_title_macro_open",
        L"file_filter_macros", L"*.mac", EFileFolder::Documents);
    r.defaultExtension = L"mac";
    return r;
}

}  // namespace

void CMacroRoutes::Register()
{
    m_wnd.SetFeatureHandler(EFeature::Macro, [this](TNotifyUI& msg) {
        // A menu command with a zero wParam carries no item name and goes to OnNotify instead.
        if (msg.sType == L"menucommand" && msg.wParam)
            OnMenuCommand(*reinterpret_cast<const std::wstring*>(msg.wParam));
        else
            OnNotify(msg);
    });
}

// Returns null if any link is missing: no device, no manager, no child named "MacroControlItem",
// or no macro-control interface.
CMacroControlUI* CMacroRoutes::PanelOf(CPelluxUSBDevice* device)
{
    CPaintManagerUI* pm = device ? device->GetManager() : nullptr;
    CControlUI* c = pm ? pm->FindSubControlByName(device, L"MacroControlItem") : nullptr;
    return c ? static_cast<CMacroControlUI*>(c->GetInterface(L"MacroControl")) : nullptr;
}

CMacroControlUI* CMacroRoutes::SelectedPanel()
{
    return PanelOf(m_wnd.FindSelectedDevice());
}

int CMacroRoutes::Ask(const wchar_t* key, bool withCancel)
{
    // Callers treat a return of 1 as agreement. withCancel selects whether the box shows its
    // second button.
    return ShowMessageBox(&m_wnd, L"", key, m_wnd.GetPaintManager()->GetDPI(), 1, withCancel ? 1 : 0);
}

void CMacroRoutes::OnNotify(TNotifyUI& msg)
{
    if (!msg.pSender)
        return;
    // Without a macro panel on the selected device, nothing is dispatched at all.
    CMacroControlUI* panel = SelectedPanel();
    if (!panel) {
        DebugTrace("macro: the selected device has no macro panel");
        return;
    }
    const std::wstring name = msg.pSender->GetName();
    if (msg.sType == L"click") {
        // Every click is first offered to StartRecording, which declines names that the panel does
        // not treat as record commands.
        if (StartRecording(name))
            return;
        if (NameEquals(name, L"macro_btn_stopredio")) {
            StopRecording();
            return;
        }
        if (NameEquals(name, L"macro_btn_name_sub")) {
            DeleteSelectedMacro();
            return;
        }
        if (NameEquals(name, L"macro_btn_name_edit")) {
            RenameSelectedMacro();
            return;
        }
        if (NameEquals(name, L"macro_btn_import")) {
            ImportMacro();
            return;
        }
        if (NameEquals(name, L"macro_btn_export")) {
            ExportMacro();
            return;
        }
        if (NameEquals(name, L"macro_action")) {
            ShowActionMenu(msg.pSender);
            return;
        }
    }
    if (msg.sType == L"itemactivate" && NameEquals(name, L"macro_action")) {
        // A double click on an event: its key or button is captured anew.
        StartRecording(L"macro_action_edit");
        return;
    }
    // Whether this is the add button is decided before the panel handles the click, so the list
    // refresh follows only a successful add.
    const bool added = msg.sType == L"click" && NameEquals(name, L"macro_btn_name_add");
    if (!panel->HandleNotify(msg))
        DebugTrace("macro: the panel did not take the notification");
    else if (added)
        MacroListChanged();
}

bool CMacroRoutes::StartRecording(const std::wstring& command)
{
    CMacroControlUI* panel = SelectedPanel();
    EForm form = EForm::Append;
    // A mode of 0 means the command is not a recording command. For any other mode, form receives
    // the insertion form.
    const int mode = panel ? panel->RecordCommand(command, &form) : 0;
    if (mode == 0)
        return false;
    // With no macro selected the command is still reported as handled, so no other handler acts on
    // it.
    if (panel->SelectedMacroIndex() < 0)
        return true;  // nothing to record into
    panel->StartRecording(static_cast<CMacroControlUI::ETimeMode>(mode));
    // An install failure is only traced. The panel has already entered recording.
    if (!m_wnd.Hook().Install(CaptureMode(form), &m_wnd, true, true))
        DebugTrace("macro: capture could not be installed");
    if (auto* button = static_cast<CRedioMacroButtonUI*>(
            m_wnd.GetPaintManager()->FindSubControlByName(panel, L"macro_btn_starredio")))
        if (button->GetInterface(L"RedioMacroButton"))
            button->SetBlinking(true);
    return true;
}

void CMacroRoutes::StopRecording()
{
    // The hook is removed first, even when no panel is found afterwards.
    m_wnd.Hook().Uninstall();
    CMacroControlUI* panel = SelectedPanel();
    if (!panel)
        return;
    panel->StopRecording();
    panel->SaveCurrentMacro();
    if (auto* button = m_wnd.GetPaintManager()->FindSubControlByName(panel, L"macro_btn_starredio"))
        if (auto* blink = static_cast<CRedioMacroButtonUI*>(button->GetInterface(L"RedioMacroButton")))
            blink->SetBlinking(false);
}

bool CMacroRoutes::OnMenuCommand(const std::wstring& item)
{
    // Recording commands from the menu take precedence over the action items.
    if (StartRecording(item))
        return true;
    for (const wchar_t* action : kActionItems) {
        if (NameEquals(item, action)) {
            if (CMacroControlUI* panel = SelectedPanel(); panel && panel->SelectedMacroIndex() >= 0)
                panel->AddMenuItem(item);
            // An action item counts as handled even when no macro is selected and nothing is
            // added.
            return true;
        }
    }
    return false;
}

// The button's position is relative to the window, so the window's origin is added. For example, a
// window at (100, 50) and a button bottom-left at (20, 300) put the menu at (120, 350). The menu
// is deleted here only when Init fails.
void CMacroRoutes::ShowActionMenu(CControlUI* button)
{
    // Below the button, in screen coordinates.
    const UiRect win = m_wnd.GetWindowRect();
    const UiRect& rc = button->GetPos();
    auto* menu = new CMenuWnd;
    if (!menu->Init(&m_wnd, L"XML\\Menus\\macro_action_menu.xml", {win.left + rc.left, win.top + rc.bottom},
                    UI_MENU_ALIGN_LEFT | UI_MENU_ALIGN_TOP))
        delete menu;
}

// Any message named in the table returns true, even when it is dropped for lack of a panel, a zero
// lParam or an idle recorder. For mouse input the high word of mouseData is passed on and the
// coordinates are made relative to the window.
bool CMacroRoutes::OnHookMessage(const std::string& name, WPARAM wParam, LPARAM lParam)
{
    for (const SRecorderMessage& m : kRecorderMessages) {
        if (name != m.name)
            continue;
        CMacroControlUI* panel = SelectedPanel();
        if (!panel || !lParam || !panel->IsRecording())
            return true;
        if (m.mouse) {
            const auto* mouse = reinterpret_cast<const SHookMouse*>(lParam);
            const UiRect win = m_wnd.GetWindowRect();
            panel->RecordMouse(m.form, static_cast<uint32_t>(wParam), mouse->mouseData >> 16,
                               {mouse->x - win.left, mouse->y - win.top});
        } else {
            const auto* key = reinterpret_cast<const SHookKey*>(lParam);
            panel->RecordKey(m.form, static_cast<uint32_t>(wParam), key->vkCode, (key->flags & kHookFlagExtended) != 0);
        }
        return true;
    }
    return false;
}

void CMacroRoutes::MacroListChanged()
{
    // Every device of every kind reloads its name lists. The selected device then reloads its
    // whole key panel if a key is selected, or only the panel's macro list if not.
    for (int kind = 0; kind < DeviceTables::kKindCount; ++kind)
        for (CPelluxUSBDevice* d : m_wnd.Devices(kind))
            d->LoadNameLists();
    if (CPelluxUSBDevice* d = m_wnd.FindSelectedDevice()) {
        if (CKeySetControlUI* keys = d->KeySetPanel()) {
            if (d->SelectedKey() >= 0)
                d->LoadKeySetPanel();
            else
                keys->ReloadMacros();
        }
    }
}

// Returns the deleted index, or -1 when there is no panel, the user declines, no macro is selected
// or the user declines the in-use warning. Confirmation is asked before the selection is checked.
// Other profiles are renumbered first, then the device's own key list, and only then is the macro
// removed from the panel.
int CMacroRoutes::DeleteSelectedMacro()
{
    CPelluxUSBDevice* device = m_wnd.FindSelectedDevice();
    CMacroControlUI* panel = PanelOf(device);
    if (!panel)
        return -1;
    if (Ask(L"message_text_4", true) != 1)
        return -1;
    const int deleted = panel->SelectedMacroIndex();
    if (deleted < 0)
        return -1;
    std::vector<KeyRecord> keys = device->KeyRecords();
    if (MacroKeys::AnyPlays(keys, deleted) && Ask(L"message_text_2", true) != 1)
        return -1;

    // Every other profile of the device type, through an auxiliary section.
    if (CDeviceProfileUI* profiles = CMainWnd::ProfilePanelOf(device)) {
        const std::wstring current = device->GetProfileFileName();
        CBasicProfiledata other;
        other.SetDefaultProfilePath(device->DefaultProfilePath());
        for (int i = 0; i < profiles->List().GetProfileCount(); ++i) {
            const std::wstring path = profiles->List().GetProfileFilePath(i);
            // Empty paths and the current profile are skipped here, because the current profile is
            // handled through the device's own key list below.
            if (path.empty() || path == current)
                continue;
            other.LoadAuxSection(path);
            std::vector<KeyRecord> list = other.LoadAuxKeyList();
            // Only profiles whose key list actually changed are stored and saved, and a save
            // result other than 1 is traced as a failure.
            if (!MacroKeys::RenumberKeyList(list, deleted))
                continue;
            other.StoreAuxKeyList(list);
            if (other.SaveAuxSection(path) != 1)
                DebugTrace("macro: a profile could not be renumbered");
        }
    }
    const bool changed = MacroKeys::RenumberKeyList(keys, deleted);
    if (changed) {
        device->SetKeyList(keys);
        device->SaveProfile();
    }
    panel->DeleteMacro();
    MacroListChanged();
    // Key labels and the key panel's download follow only if the device's own key list changed.
    if (changed) {
        device->UpdateKeyLabels();
        if (CKeySetControlUI* keyPanel = device->KeySetPanel())
            keyPanel->Download();
    }
    return deleted;
}

void CMacroRoutes::RenameSelectedMacro()
{
    CMacroControlUI* panel = SelectedPanel();
    if (!panel)
        return;
    // A negative index means nothing was renamed. An empty name only shows message_text_5.
    const auto [index, name] = panel->RenameMacro();
    if (index < 0)
        return;
    if (name.empty()) {
        Ask(L"message_text_5", false);
        return;
    }
    CPelluxUSBDevice* d = m_wnd.FindSelectedDevice();
    if (CKeySetControlUI* keys = d ? d->KeySetPanel() : nullptr)
        keys->SetMacroName(index, name);
    if (d) {
        d->LoadNameLists();
        d->UpdateKeyLabels();
    }
}

void CMacroRoutes::ImportMacro()
{
    CMacroControlUI* panel = SelectedPanel();
    std::wstring path;
    // A cancelled dialog, an empty path or a missing panel ends the import without any message.
    if (!panel || !ShowFileDialog(MacroDialog(false), path) || path.empty())
        return;
    // An empty result from ImportMacro counts as failure. Only a successful import refreshes the
    // macro lists.
    if (panel->ImportMacro(path).empty())
        DebugTrace("macro: import failed");
    else
        MacroListChanged();
}

void CMacroRoutes::ExportMacro()
{
    CMacroControlUI* panel = SelectedPanel();
    std::wstring path;
    // Export needs a selected macro, and the dialog is not shown without one.
    if (!panel || panel->SelectedMacroIndex() < 0 || !ShowFileDialog(MacroDialog(true), path) || path.empty())
        return;
    if (!panel->ExportMacro(path))
        DebugTrace("macro: export failed");
}
