/*
 * Implements the macro panel: on first attachment to a paint manager it builds its layout and
 * loads the macro documents, then mirrors m_docs names into "macro_name_list" and m_events rows
 * into "macro_action_list". Each edit runs the same path: a button or menu changes m_events, then
 * Changed() rebuilds the rows and writes the selected macro back through m_docs. Recording swaps
 * the record and stop buttons and blocks mouse input on the tabs and action list, while capture
 * messages arrive through RecordKey and RecordMouse stamped by m_clock. Scrolling to the selected
 * row is deferred to a one-shot timer that DoEvent handles.
 */
#include "panels/MacroControlUI.h"

#include "app/DeviceHook.h"
#include "macros/MacroEvent.h"
#include "macros/RecordKeyTable.h"
#include "platform/DebugTrace.h"
#include "panels/RedioMacroButtonUI.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "ui/DialogBuilder.h"
#include "ui/Edit.h"
#include "ui/Label.h"
#include "ui/List.h"
#include "ui/ListContainerElement.h"
#include "ui/ListLabelElement.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"

#include <json/reader.h>
#include <json/writer.h>

#include <chrono>

namespace {

const wchar_t* const kMacroLayout = L"XML\\CustomControlXML\\MacroControl.xml";

// The panel's own layout uses the blinking record button.
class CPanelControls : public IDialogBuilderCallback {
public:
    // Only the class name "RedioMacroButton" is created here; every other class name gets null
    // from this callback.
    CControlUI* CreateControl(const std::wstring& className) override
    {
        return NameEquals(className, L"RedioMacroButton") ? new CRedioMacroButtonUI : nullptr;
    }
};

void AddStyles()
{
    // The row styles are the panel's own; a skin may define its own first.
    CResourceManager& res = CResourceManager::Instance();
    static const std::pair<const wchar_t*, const wchar_t*> kStyles[] = {
        {L"macro_label_down_style", L"width=\"60\" textcolor=\"#FF00C878\" align=\"center\""},
        {L"macro_label_up_style", L"width=\"60\" textcolor=\"#FFE8A030\" align=\"center\""},
        {L"macro_label_keyboard_style", L"width=\"140\" textcolor=\"#FFE0E0E0\""},
        {L"macro_label_mouse_style", L"width=\"140\" textcolor=\"#FF8AB4F8\""},
        {L"macro_label_text_style", L"width=\"60\" textcolor=\"#FFE0E0E0\" align=\"center\""},
    };
    for (const auto& [name, value] : kStyles)
        res.AddSharedStyle(name, value);
}

// FastWriter emits one line ending in a newline, so trailing newlines are stripped and a row's
// user data holds compact text, e.g. {"Type":1} rather than {"Type":1} followed by "\n".
std::wstring JsonText(const Json::Value& v)
{
    Json::FastWriter writer;
    std::string text = writer.write(v);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return FromUtf8(text);
}

// For moves the press flag picks the direction: a horizontal press gives the left text, a release
// the right; a vertical press gives up, otherwise down. A button outside the five known ones
// yields an empty key.
const wchar_t* MouseNameKey(int type, int button, bool press)
{
    if (type == MacroEvent::kTypeMoveHorizontal)
        return press ? L"mouse_move_to_left_text" : L"mouse_move_to_right_text";
    if (type == MacroEvent::kTypeMoveVertical)
        return press ? L"mouse_move_to_up_text" : L"mouse_move_to_down_text";
    switch (button) {
    case CMacroEventList::kLeft: return L"mouse_key_left";
    case CMacroEventList::kRight: return L"mouse_key_right";
    case CMacroEventList::kMiddle: return L"mouse_key_middle";
    case CMacroEventList::kForward: return L"mouse_key_forward";
    case CMacroEventList::kBack: return L"mouse_key_back";
    default: return L"";
    }
}

// Only key-down and system-key-down count as presses; every other message, key-up included, is
// recorded as a release.
bool IsPressMessage(uint32_t message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }

}  // namespace

CMacroControlUI::CMacroControlUI()
{
    // Default clock is a monotonic millisecond count from steady_clock, so wall-clock changes do
    // not distort recorded timings; SetClock replaces it.
    m_clock = [] {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch()).count());
    };
}

void* CMacroControlUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"MacroControl"))
        return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

void CMacroControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    CHorizontalLayoutUI::SetManager(manager, parent, init);
    // m_built makes the layout and styles get added once, so reattaching to a manager does not add
    // a second copy of the layout. The user data folder is applied only when no folder was set
    // before attachment.
    if (manager && !m_built) {
        m_built = true;
        AddStyles();
        CDialogBuilder builder;
        CPanelControls controls;
        if (CControlUI* root = builder.Create(kMacroLayout, &controls))
            Add(root);
        else
            DebugTrace("macro panel: layout missing");
        // Macros are the user's, shared by every device.
        if (m_docs.Folder().empty())
            SetFolder(GetUserDataPath());
    }
}

void CMacroControlUI::DoEvent(TEventUI& event)
{
    // The scroll timer is one-shot: it is killed on its first tick, and the selection is rechecked
    // against the list because rows may have been rebuilt since SyncSelection set it.
    if (event.Type == EUiEvent::Timer && event.wParam == kTimerScroll) {
        KillTimer(kTimerScroll);
        CListUI* list = ActionList();
        const int sel = m_events.Selected();
        if (list && sel >= 0 && sel < list->GetCount())
            list->EnsureVisible(list->GetItemAt(sel));
        return;
    }
    CHorizontalLayoutUI::DoEvent(event);
}

CControlUI* CMacroControlUI::Child(const wchar_t* name)
{
    // Searches only under this panel; before a manager is attached every lookup yields null.
    return m_pManager ? m_pManager->FindSubControlByName(this, name) : nullptr;
}

CListUI* CMacroControlUI::NameList()
{
    CControlUI* c = Child(L"macro_name_list");
    // GetInterface("List") yields null when the named control is not a list, so callers must
    // handle null either way.
    return c ? static_cast<CListUI*>(c->GetInterface(L"List")) : nullptr;
}

CListUI* CMacroControlUI::ActionList()
{
    CControlUI* c = Child(L"macro_action_list");
    return c ? static_cast<CListUI*>(c->GetInterface(L"List")) : nullptr;
}

void CMacroControlUI::SetFolder(const std::wstring& folder)
{
    m_docs.SetFolder(folder);
    LoadMacroList();
}

void CMacroControlUI::LoadMacroList()
{
    // Order matters: the documents load first, the names are listed with nothing selected, the
    // events are emptied, and editing is disabled because no macro is selected yet.
    m_docs.Load();
    RefillNames(-1);
    m_events.Clear();
    RefillRows();
    SetEditing(false);
}

void CMacroControlUI::RefillNames(int select)
{
    CListUI* list = NameList();
    if (!list)
        return;
    // Each row shows the macro's name and carries its GUID as user data; a select of -1 or beyond
    // the list leaves nothing selected.
    list->RemoveAll();
    for (int i = 0; i < m_docs.Count(); ++i) {
        auto* row = new CListLabelElementUI;
        row->SetFixedHeight(kRowHeight);
        row->SetText(m_docs.Name(i));
        row->SetUserData(FromUtf8(m_docs.Guid(i)));
        list->Add(row);
    }
    if (select >= 0 && select < list->GetCount())
        list->SelectItem(select, false);
}

void CMacroControlUI::SetEditing(bool on)
{
    // These controls are enabled only while a macro is selected.
    for (const wchar_t* name : {L"macro_action_layout", L"mouse_move_layout", L"macro_btn_export",
                                L"macro_btn_name_sub", L"macro_btn_name_edit"})
        if (CControlUI* c = Child(name))
            c->SetEnabled(on);
}

int CMacroControlUI::SelectedMacroIndex()
{
    CListUI* list = NameList();
    if (!list || list->GetCount() == 0)
        return -1;
    const int sel = list->GetCurSel();
    // Also checked against m_docs.Count(), so a list out of step with the documents yields -1
    // rather than an invalid index.
    return sel >= 0 && sel < m_docs.Count() ? sel : -1;
}

void CMacroControlUI::SelectMacro()
{
    const int index = SelectedMacroIndex();
    if (index < 0) {
        m_events.Clear();
        RefillRows();
        SetEditing(false);
        return;
    }
    SetEditing(true);
    // Events are reloaded from the documents, discarding unsaved in-memory edits; the cancel
    // button relies on this.
    m_events.SetEvents(m_docs.LoadEvents(index));
    RefillRows();
}

std::wstring CMacroControlUI::AddMacro()
{
    const std::wstring name = m_docs.Add();
    // An empty name means the add failed; otherwise the new macro is last, so index Count()-1 is
    // selected.
    if (name.empty())
        return name;
    RefillNames(m_docs.Count() - 1);
    SelectMacro();
    return name;
}

int CMacroControlUI::DeleteMacro()
{
    const int index = SelectedMacroIndex();
    // Returns the deleted index, or -1 when nothing is selected or the documents refuse;
    // afterwards no macro is selected.
    if (index < 0 || m_docs.Delete(index) < 0)
        return -1;
    RefillNames(-1);
    m_events.Clear();
    RefillRows();
    SetEditing(false);
    return index;
}

std::pair<int, std::wstring> CMacroControlUI::RenameMacro()
{
    const int index = SelectedMacroIndex();
    CControlUI* edit = Child(L"macro_edit_macroname");
    if (index < 0 || !edit)
        return {-1, {}};
    // Results: {-1, empty} when refused or nothing selected, {index, empty} when the name is
    // taken, {index, new name} on success; the edit is cleared only on success.
    switch (m_docs.Rename(index, edit->GetText())) {
    case CMacroDocuments::ERename::Refused:
        return {-1, {}};
    case CMacroDocuments::ERename::NameTaken:
        return {index, {}};
    case CMacroDocuments::ERename::Renamed:
        break;
    }
    if (CListUI* list = NameList())
        if (CControlUI* row = list->GetItemAt(index))
            row->SetText(m_docs.Name(index));
    edit->SetText(L"");
    return {index, m_docs.Name(index)};
}

std::wstring CMacroControlUI::ImportMacro(const std::wstring& path)
{
    const std::wstring name = m_docs.Import(path);
    if (name.empty())
        return name;
    RefillNames(m_docs.Count() - 1);
    SelectMacro();
    return name;
}

bool CMacroControlUI::ExportMacro(const std::wstring& path)
{
    // With no selection this passes -1 to Export.
    return m_docs.Export(SelectedMacroIndex(), path);
}

CControlUI* CMacroControlUI::MakeRow(const SMacroRow& row)
{
    auto* element = new CListContainerElementUI;
    element->SetName(L"macro_action");
    element->SetFixedHeight(kRowHeight);
    element->SetUserData(JsonText(row.event));
    // Type and Button fall back to 0 when absent or not integers, and the button keeps only its
    // low byte, so 0x102 becomes 2.
    const Json::Value& e = row.event;
    const int type = e.isObject() && e["Type"].isIntegral() ? e["Type"].asInt() : 0;
    const int button = e.isObject() && e["Button"].isIntegral() ? (e["Button"].asInt() & 0xFF) : 0;
    const bool press = MacroEvent::IsPress(e);
    const bool move = type == MacroEvent::kTypeMoveHorizontal || type == MacroEvent::kTypeMoveVertical;

    auto* action = new CLabelUI;
    action->SetFixedHeight(kRowHeight);
    // Move rows show the Button field as a decimal number instead of the down or up text.
    if (move) {
        action->ApplyStyle(L"macro_label_text_style");
        action->SetText(std::to_wstring(button));
    } else {
        action->ApplyStyle(press ? L"macro_label_down_style" : L"macro_label_up_style");
        action->SetResourceText(true);
        action->SetText(press ? L"macro_action_down" : L"macro_action_up");
    }
    element->Add(action);

    auto* name = new CLabelUI;
    name->SetFixedHeight(kRowHeight);
    name->SetResourceText(true);
    // Events found in the record key table take the table's name key and keyboard style; anything
    // else is treated as mouse, e.g. a horizontal move press shows "mouse_move_to_left_text".
    if (const SRecordKey* key = RecordKeyTable::FindEvent(type, button)) {
        name->ApplyStyle(L"macro_label_keyboard_style");
        name->SetText(FromUtf8(key->nameKey));
    } else {
        name->ApplyStyle(L"macro_label_mouse_style");
        name->SetText(MouseNameKey(type, button, press));
    }
    element->Add(name);

    auto* delay = new CEditUI;
    // The name "macro_delay" is what the killfocus handler matches; the edit accepts digits only,
    // at most six of them.
    delay->SetName(L"macro_delay");
    delay->ApplyStyle(L"macro_label_text_style");
    delay->SetBkColor(0xFF444444);
    delay->SetFixedHeight(25);
    delay->SetPadding({0, 2, 0, 3});
    delay->SetNumberOnly(true);
    delay->SetMaxChar(6);
    delay->SetText(FromUtf8(row.delay));
    element->Add(delay);
    return element;
}

void CMacroControlUI::RefillRows()
{
    CListUI* list = ActionList();
    if (!list)
        return;
    list->RemoveAll();
    for (const SMacroRow& row : m_events.Rows())
        list->Add(MakeRow(row));
    SyncSelection();
}

void CMacroControlUI::SyncSelection()
{
    CListUI* list = ActionList();
    if (!list)
        return;
    // Selection mirrors m_events.Selected(); an index past the rows unselects all, yet the scroll
    // timer is still started for any non-negative index and the timer handler rechecks it.
    const int sel = m_events.Selected();
    if (sel >= 0 && sel < list->GetCount())
        list->SelectItem(sel, false);
    else
        list->UnSelectAll();
    if (sel >= 0)
        SetTimer(kTimerScroll, kScrollDelayMs);
}

void CMacroControlUI::SaveCurrentMacro()
{
    const int index = SelectedMacroIndex();
    // Nothing is saved when no macro is selected, so edits with no selection stay in memory only.
    if (index >= 0)
        m_docs.SaveEvents(index, m_events.Events());
}

void CMacroControlUI::Changed()
{
    // Rows are rebuilt before saving, so the list shows the change even when the save is skipped.
    RefillRows();
    SaveCurrentMacro();
}

uint32_t CMacroControlUI::ReadFixedDelay()
{
    CControlUI* edit = Child(L"macro_fixed_time_edit");
    if (!edit)
        return m_events.FixedDelay();
    const std::string text = ToUtf8(edit->GetText());
    // The edit is rewritten when the parsed value differs from the stored one or the text is not
    // its canonical decimal form, e.g. "007" becomes "7", with the caret moved to the end. Without
    // the edit the stored delay is returned.
    const uint32_t value = MacroEvent::DelayValue(text);
    if (value != m_events.FixedDelay() || std::to_string(value) != text) {
        m_events.SetFixedDelay(value);
        edit->SetText(std::to_wstring(value));
        if (auto* e = static_cast<CEditUI*>(edit->GetInterface(L"Edit")))
            e->SetSel(int(edit->GetText().size()), int(edit->GetText().size()));
    }
    return m_events.FixedDelay();
}

void CMacroControlUI::StartRecording(ETimeMode mode)
{
    // In fixed-time mode the edit is read first so recording starts with the delay currently
    // typed.
    if (mode == ETimeMode::FixedTime)
        ReadFixedDelay();
    m_events.StartRecording(mode, m_clock());
    // Tabs and the action list stop taking mouse input while recording; StopRecording restores
    // exactly these controls and swaps the buttons back.
    for (const wchar_t* name : {L"macro_name_tab", L"macro_tab_macroaction_edit", L"macro_tab_macrodelay_edit",
                                L"macro_action_list"})
        if (CControlUI* c = Child(name))
            c->SetMouseEnabled(false);
    if (CControlUI* c = Child(L"macro_btn_starredio"))
        c->SetVisible(false);
    if (CControlUI* c = Child(L"macro_btn_stopredio"))
        c->SetVisible(true);
    m_recording = true;
}

void CMacroControlUI::StopRecording()
{
    for (const wchar_t* name : {L"macro_name_tab", L"macro_tab_macroaction_edit", L"macro_tab_macrodelay_edit",
                                L"macro_action_list"})
        if (CControlUI* c = Child(name))
            c->SetMouseEnabled(true);
    if (CControlUI* c = Child(L"macro_btn_starredio"))
        c->SetVisible(true);
    if (CControlUI* c = Child(L"macro_btn_stopredio"))
        c->SetVisible(false);
    m_recording = false;
}

void CMacroControlUI::RecordKey(EForm form, uint32_t message, uint32_t vk, bool extended)
{
    // Rows are rebuilt only when the event list reports that an event was recorded; nothing is
    // saved here.
    if (m_events.RecordKey(form, IsPressMessage(message), static_cast<uint16_t>(vk), extended, m_clock()))
        RefillRows();
}

void CMacroControlUI::RecordMouse(EForm form, uint32_t message, uint32_t xButton, UiPoint point)
{
    // Capture sees the program's own windows only, so the point is in the
    // panel's window; the click that stops recording is not recorded.
    bool onStop = false;
    if (CControlUI* stop = Child(L"macro_btn_stopredio")) {
        // The hit test is half-open: a point on the right or bottom edge of the stop button is
        // outside it. A hidden stop button never counts.
        const UiRect rc = stop->GetPos();
        onStop = stop->IsVisible() && point.x >= rc.left && point.x < rc.right && point.y >= rc.top &&
                 point.y < rc.bottom;
    }
    if (m_events.RecordMouse(form, message, xButton, onStop, m_clock()))
        RefillRows();
}

bool CMacroControlUI::AddMenuItem(const std::wstring& item)
{
    // A refused item returns false without touching the rows or the file.
    if (!m_events.InsertMenuItem(ToUtf8(item)))
        return false;
    Changed();
    return true;
}

void CMacroControlUI::AddMove(int direction)
{
    // Directions 0..3 are left, right, up and down, in the order of these edits; anything else is
    // ignored.
    static const wchar_t* const kEdits[] = {L"mouse_x_left_edit", L"mouse_x_right_edit", L"mouse_y_up_edit",
                                            L"mouse_y_down_edit"};
    if (direction < 0 || direction > 3)
        return;
    CControlUI* edit = Child(kEdits[direction]);
    // wcstoul parses base 10; text that is not a number, or a missing edit, gives distance 0.
    const uint32_t distance = edit ? static_cast<uint32_t>(std::wcstoul(edit->GetText().c_str(), nullptr, 10)) : 0;
    m_events.InsertMove(direction, distance);
    Changed();
}

int CMacroControlUI::RecordCommand(const std::wstring& name, EForm* form)
{
    const bool fixed = [this] {
        CControlUI* c = Child(L"macro_check_time");
        auto* option = c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
        return option && option->IsSelected();
    }();
    // Entries with mode 0 take the checkbox choice: 2 when "macro_check_time" is selected,
    // otherwise 1. For "redio_later_record_time" with the box unchecked the result is 1 with form
    // Below; "macro_action_edit" always gives 3 with Replace.
    const int chosen = fixed ? 2 : 1;
    static const struct { const wchar_t* name; int mode; EForm form; } kCommands[] = {
        {L"macro_btn_starredio", 0, EForm::Append},
        {L"redio_previous_record_time", 0, EForm::Above},
        {L"redio_previous_constant_time", 2, EForm::Above},
        {L"redio_previous_ignore_time", 3, EForm::Above},
        {L"redio_later_record_time", 0, EForm::Below},
        {L"redio_later_constant_time", 2, EForm::Below},
        {L"redio_later_ignore_time", 3, EForm::Below},
        {L"macro_action_edit", 3, EForm::Replace},
    };
    for (const auto& c : kCommands) {
        if (NameEquals(name, c.name)) {
            if (form)
                *form = c.form;
            return c.mode == 0 ? chosen : c.mode;
        }
    }
    // An unknown name returns 0 and leaves *form untouched.
    return 0;
}

bool CMacroControlUI::HandleNotify(TNotifyUI& msg)
{
    if (!msg.pSender)
        return false;
    const std::wstring name = msg.pSender->GetName();
    if (msg.sType == L"itemselect") {
        // Selecting a macro reloads its events; selecting an action row only records the index in
        // m_events.
        if (NameEquals(name, L"macro_name_list")) {
            SelectMacro();
            return true;
        }
        if (NameEquals(name, L"macro_action_list")) {
            CListUI* list = ActionList();
            m_events.Select(list ? list->GetCurSel() : -1);
            return true;
        }
        return false;
    }
    if (msg.sType == L"killfocus" && NameEquals(name, L"macro_delay")) {
        CListUI* list = ActionList();
        // Walks up from the edit to its "macro_action" row to find the row index; SetDelay returns
        // the text to show, which is written back and saved at once. The notification is claimed
        // even when no row is found.
        for (CControlUI* p = msg.pSender->GetParent(); list && p; p = p->GetParent()) {
            if (NameEquals(p->GetName(), L"macro_action")) {
                const int row = list->GetItemIndex(p);
                msg.pSender->SetText(FromUtf8(m_events.SetDelay(row, ToUtf8(msg.pSender->GetText()))));
                SaveCurrentMacro();
                break;
            }
        }
        return true;
    }
    if (msg.sType != L"click")
        return false;
    bool changed = false;
    // Save, cancel and add return at once; cancel discards edits by reloading the selected macro.
    if (NameEquals(name, L"macro_btn_save")) {
        SaveCurrentMacro();
        return true;
    }
    if (NameEquals(name, L"macro_btn_cancel")) {
        SelectMacro();
        return true;
    }
    if (NameEquals(name, L"macro_btn_name_add")) {
        AddMacro();
        return true;
    }
    // Only list edits set changed, and only when m_events reports a change; the move buttons save
    // inside AddMove, so changed stays false to avoid a second save. Any other click returns false
    // for the main window to handle.
    if (NameEquals(name, L"macro_btn_delete"))
        changed = m_events.DeleteSelected();
    else if (NameEquals(name, L"macro_btn_deleteall"))
        changed = m_events.DeleteAll();
    else if (NameEquals(name, L"macro_btn_uptop"))
        changed = m_events.MoveToTop();
    else if (NameEquals(name, L"macro_btn_downbottom"))
        changed = m_events.MoveToBottom();
    else if (NameEquals(name, L"macro_btn_up"))
        changed = m_events.MoveUp();
    else if (NameEquals(name, L"macro_btn_down"))
        changed = m_events.MoveDown();
    else if (NameEquals(name, L"macro_inset_moveleftkey_btn"))
        AddMove(0);
    else if (NameEquals(name, L"macro_inset_moverightkey_btn"))
        AddMove(1);
    else if (NameEquals(name, L"macro_inset_moveupkey_btn"))
        AddMove(2);
    else if (NameEquals(name, L"macro_inset_movedownkey_btn"))
        AddMove(3);
    else
        return false;
    if (changed)
        Changed();
    return true;
}
