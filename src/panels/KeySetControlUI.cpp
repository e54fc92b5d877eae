/*
 * Edits one key's KeyRecord, a type and two value bytes plus a default half. Load stores the
 * record, and ShowHalf decodes a half into the function drop-down, its page and that page's
 * controls. Each change a user makes reaches HandleNotify, which calls Save. Save has Build encode
 * the controls back into a record, then hands it to the nearest ancestor device object, saves the
 * profile and refreshes the key labels. Download also writes the used macros and the key map to
 * the device.
 */
#include "panels/KeySetControlUI.h"

#include "app/DeviceHook.h"
#include "devices/DeviceTables.h"
#include "devices/PelluxUSBDevice.h"
#include "devices/keyboard/KeyMap.h"
#include "devices/keyboard/KeyTables.h"
#include "macros/MacroDocuments.h"
#include "macros/RecordKeyTable.h"
#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "settings/MsgWnd.h"
#include "ui/Combo.h"
#include "ui/DialogBuilder.h"
#include "ui/Edit.h"
#include "ui/ListLabelElement.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"
#include "ui/TabLayout.h"

#include <cwctype>
#include <span>

using namespace KeyboardKeys;

namespace {

const wchar_t* const kKeySetLayout = L"XML\\CustomControlXML\\KeySetControl.xml";
constexpr int kRowHeight = 30;
// Number of items in the macro play-mode drop-down; the item at kRepeatItem stores a cycle count
// instead of a mode.
constexpr int kPlayModes = 5;
constexpr int kGunCount = 4;  // the guns of the recoil data

// Picks in these drop-downs are saved at once by HandleNotify.
const wchar_t* const kCombos[] = {
    L"keyset_function_combo", L"keyset_mousekey_combo", L"keyset_mouseswing_combo", L"keyset_mousewheel_combo",
    L"keyset_mousedpi_combo", L"keyset_media_combo", L"keyset_system_combo", L"keyset_macro_combo",
    L"keyset_macro_over_combo", L"keyset_gunkey_combo", L"keyset_combokey_combo",
};
// Leaving any of these edits saves the assignment.
const wchar_t* const kEdits[] = {
    L"keyset_keyboard_text_edit", L"keyset_macro_cycle_edit", L"keyset_mousefire_interval_edit",
    L"keyset_mousefire_num_edit", L"keyset_mouseswing_delay_edit", L"keyset_mouseswing_num_edit",
    L"keyset_mouseswing_speed_edit", L"keyset_mousewheel_delay_edit", L"keyset_mousewheel_num_edit",
    L"keyset_mousewheel_speed_edit",
};

bool IsOneOf(const std::wstring& name, std::span<const wchar_t* const> names)
{
    for (const wchar_t* n : names)
        if (NameEquals(name, n))
            return true;
    return false;
}

// "key_ComBox_check_3" -> 3; -1 for any other name.
int CheckNumber(const std::wstring& name)
{
    constexpr std::wstring_view prefix = L"key_ComBox_check_";
    // Exactly one digit must follow the prefix, so key_ComBox_check_12 gives -1.
    if (!NameStartsWith(name, prefix) || name.size() != prefix.size() + 1 || !iswdigit(name.back()))
        return -1;
    return name.back() - L'0';
}

// resourceText goes to SetResourceText. Table, mode and gun items pass true with key strings,
// while macro names and the names from FillGunKeys pass false.
CListLabelElementUI* MakeItem(const std::wstring& text, bool resourceText, const std::wstring& userData = {})
{
    auto* item = new CListLabelElementUI;
    item->SetFixedHeight(kRowHeight);
    item->SetResourceText(resourceText);
    item->SetText(text);
    item->SetUserData(userData);
    return item;
}

// Index of the first row whose code equals type, a and b, or -1. SelectCombo turns -1 into no
// selection.
template <size_t N>
int RowOf(const std::array<SFunctionRow, N>& table, uint8_t type, uint8_t a, uint8_t b)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i].code == SKeyCode{type, a, b})
            return static_cast<int>(i);
    return -1;
}

// Check 1..4 (Ctrl, Shift, Alt, Win) of a HID modifier bit, left or right.
int CheckOfModifier(uint8_t bit)
{
    // A byte with several bits set, such as 0x03, gives 0.
    switch (bit) {
    case 0x01: case 0x10: return 1;
    case 0x02: case 0x20: return 2;
    case 0x04: case 0x40: return 3;
    case 0x08: case 0x80: return 4;
    default: return 0;
    }
}

}  // namespace

void* CKeySetControlUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"KeySetControl"))
        return this;
    return CVerticalLayoutUI::GetInterface(name);
}

void CKeySetControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    CVerticalLayoutUI::SetManager(manager, parent, init);
    // Children are added before FillTables because its lookups search the built subtree.
    if (manager && !m_built) {
        m_built = true;
        CDialogBuilder builder;
        if (CControlUI* root = builder.Create(kKeySetLayout))
            Add(root);
        else
            DebugTrace("key assignment panel: layout missing");
        FillTables();
        if (CControlUI* text = Child(L"keyset_keyboard_text_edit"))
            if (auto* edit = static_cast<CEditUI*>(text->GetInterface(L"Edit")))
                edit->SetReadOnly(true);  // filled by key capture only
    }
}

CControlUI* CKeySetControlUI::Child(const wchar_t* name) const
{
    return m_pManager ? m_pManager->FindSubControlByName(const_cast<CKeySetControlUI*>(this), name) : nullptr;
}

CComboUI* CKeySetControlUI::Combo(const wchar_t* name) const
{
    CControlUI* c = Child(name);
    return c ? static_cast<CComboUI*>(c->GetInterface(L"Combo")) : nullptr;
}

int CKeySetControlUI::ComboSel(const wchar_t* name) const
{
    CComboUI* c = Combo(name);
    return c ? c->GetCurSel() : -1;
}

// An index outside the items, including -1, clears the selection.
void CKeySetControlUI::SelectCombo(const wchar_t* name, int index)
{
    if (CComboUI* c = Combo(name))
        c->SelectItem(index >= 0 && index < c->GetCount() ? index : -1, false);
}

// Reading stops at the first non-digit, so 12a5 gives 12. The value is capped at 65535 after each
// digit, so a long entry cannot overflow. A missing edit also gives 0.
int CKeySetControlUI::EditNumber(const wchar_t* name) const
{
    CControlUI* c = Child(name);
    if (!c)
        return 0;
    // Decimal digits; an empty edit is 0.
    long long v = 0;
    for (wchar_t ch : c->GetText()) {
        if (!iswdigit(ch))
            break;
        v = v * 10 + (ch - L'0');
        if (v > 0xFFFF)
            v = 0xFFFF;
    }
    return static_cast<int>(v);
}

void CKeySetControlUI::SetEditNumber(const wchar_t* name, int value)
{
    if (CControlUI* c = Child(name))
        c->SetText(std::to_wstring(value));
}

// The nearest ancestor that exposes the PelluxUSBDevice interface. When there is none, Save and
// Download change nothing on a device.
CPelluxUSBDevice* CKeySetControlUI::Device() const
{
    for (CControlUI* p = GetParent(); p; p = p->GetParent())
        if (auto* d = static_cast<CPelluxUSBDevice*>(p->GetInterface(L"PelluxUSBDevice")))
            return d;
    return nullptr;
}

// ---- tables -----------------------------------------------------------------

void CKeySetControlUI::FillTables()
{
    // Each table row adds one item with its UTF-8 name, so an item's index is its row in the
    // table.
    auto fill = [this](const wchar_t* name, auto&& table) {
        CComboUI* c = Combo(name);
        if (!c)
            return;
        c->RemoveAll();
        for (const SFunctionRow& row : table)
            c->Add(MakeItem(FromUtf8(row.name), true));
    };
    fill(L"keyset_mousekey_combo", MouseButtonTable);
    fill(L"keyset_mousedpi_combo", DpiTable);
    fill(L"keyset_media_combo", MediaTable);
    fill(L"keyset_system_combo", SystemTable);
    fill(L"keyset_combokey_combo", CombinationTable);
    if (CComboUI* c = Combo(L"keyset_mouseswing_combo")) {
        c->RemoveAll();
        c->Add(MakeItem(L"mouse_key_right_Swing", true));
        c->Add(MakeItem(L"mouse_key_left_Swing", true));
    }
    if (CComboUI* c = Combo(L"keyset_mousewheel_combo")) {
        c->RemoveAll();
        c->Add(MakeItem(L"mouse_key_down_Swing", true));
        c->Add(MakeItem(L"mouse_key_up_Swing", true));
    }
    // A gun key picks one of the four guns of the recoil data, by its number.
    if (CComboUI* c = Combo(L"keyset_gunkey_combo")) {
        c->RemoveAll();
        for (int gun = 0; gun < kGunCount; ++gun)
            c->Add(MakeItem(L"shoot_gun_" + std::to_wstring(gun), true));
    }
    if (CComboUI* c = Combo(L"keyset_macro_over_combo")) {
        c->RemoveAll();
        for (int i = 0; i < kPlayModes; ++i)
            c->Add(MakeItem(L"keyset_macro_mode_" + std::to_wstring(i), true));
    }
    // On the first call the function drop-down is empty, so Bind fills it even though the kind is
    // unchanged.
    Bind(m_kind);
}

// Refills only when the kind changes or the drop-down is empty. Each item keeps its function
// number as user data, so for a keyboard the skipped kDpi and kGunKey make indices differ from
// function numbers. That is why SelectedFunction and SelectFunction go by user data.
void CKeySetControlUI::Bind(int kind)
{
    CComboUI* c = Combo(L"keyset_function_combo");
    if (!c || (kind == m_kind && c->GetCount() > 0))
        return;
    m_kind = kind;
    c->RemoveAll();
    for (int f = kDefault; f <= kOther; ++f) {
        // A keyboard has no DPI steps and no gun keys.
        if (kind == DeviceTables::kKindKeyboard && (f == kDpi || f == kGunKey))
            continue;
        c->Add(MakeItem(L"keyset_function_" + std::to_wstring(f), true, std::to_wstring(f)));
    }
}

// Leaves nothing selected; ShowHalf selects the record's macro afterwards.
void CKeySetControlUI::FillMacros(const std::vector<std::wstring>& names)
{
    CComboUI* c = Combo(L"keyset_macro_combo");
    if (!c)
        return;
    c->RemoveAll();
    for (const std::wstring& n : names)
        c->Add(MakeItem(n, false));
    c->SelectItem(-1, false);
}

void CKeySetControlUI::ReloadMacros()
{
    // The macro documents are read again from the user data folder on every call.
    CMacroDocuments docs(GetUserDataPath());
    docs.Load();
    FillMacros(docs.Names());
}

void CKeySetControlUI::SetMacroName(int index, const std::wstring& name)
{
    // Indices outside the drop-down are ignored.
    CComboUI* c = Combo(L"keyset_macro_combo");
    if (c && index >= 0 && index < c->GetCount())
        c->GetItemAt(index)->SetText(name);
}

void CKeySetControlUI::FillGunKeys(const std::vector<std::wstring>& names)
{
    CComboUI* c = Combo(L"keyset_gunkey_combo");
    if (!c)
        return;
    c->RemoveAll();
    for (const std::wstring& n : names)
        c->Add(MakeItem(n, false));
}

// Bounds the macro index in ShowHalf and Build.
int CKeySetControlUI::MacroCount() const
{
    CComboUI* c = Combo(L"keyset_macro_combo");
    return c ? c->GetCount() : 0;
}

// ---- showing ------------------------------------------------------------------

void CKeySetControlUI::Load(const KeyRecord& record)
{
    // Binding to the device kind first makes the function drop-down match the device. The macros
    // are reloaded before ShowHalf so the record's macro index can be selected.
    if (CPelluxUSBDevice* d = Device())
        Bind(d->KindIndex());
    ReloadMacros();
    m_record = record;
    ShowHalf(false);
}

void CKeySetControlUI::ShowPage(int function)
{
    // A function outside the pages shows page 0; otherwise the page index is the function number.
    if (CControlUI* c = Child(L"function_switch_tablayout"))
        if (auto* tab = static_cast<CTabLayoutUI*>(c->GetInterface(L"TabLayout")))
            tab->SelectItem(function >= 0 && function < tab->GetCount() ? function : 0, false);
}

// Reads the function number from the selected item's user data; -1 when nothing is selected or the
// data is empty.
int CKeySetControlUI::SelectedFunction() const
{
    CComboUI* c = Combo(L"keyset_function_combo");
    if (!c || c->GetCurSel() < 0)
        return -1;
    const std::wstring data = c->GetItemAt(c->GetCurSel())->GetUserData();
    return data.empty() ? -1 : static_cast<int>(std::wcstol(data.c_str(), nullptr, 10));
}

// The last item whose user data matches is selected. No match clears the drop-down and hides the
// assignment body.
void CKeySetControlUI::SelectFunction(int function)
{
    CComboUI* c = Combo(L"keyset_function_combo");
    int index = -1;
    for (int i = 0; c && i < c->GetCount(); ++i)
        if (c->GetItemAt(i)->GetUserData() == std::to_wstring(function))
            index = i;
    if (c)
        c->SelectItem(index, false);
    if (CControlUI* body = Child(L"keyset_layout"))
        body->SetVisible(index >= 0);
}

// Selects only check number check among 0..4, so -1 clears all of them.
void CKeySetControlUI::TickModifier(int check)
{
    for (int i = 0; i <= 4; ++i)
        if (CControlUI* c = Child((L"key_ComBox_check_" + std::to_wstring(i)).c_str()))
            if (auto* o = static_cast<COptionUI*>(c->GetInterface(L"Option")))
                o->Selected(i == check, false);
}

// Check 0 is never reported; the first selected of 1..4 is, and 0 when none of them is.
int CKeySetControlUI::TickedModifier() const
{
    for (int i = 1; i <= 4; ++i)
        if (CControlUI* c = Child((L"key_ComBox_check_" + std::to_wstring(i)).c_str()))
            if (auto* o = static_cast<COptionUI*>(c->GetInterface(L"Option")); o && o->IsSelected())
                return i;
    return 0;
}

// m_keyUsage keeps the usage only when the table knows it. The edit shows the translated key name,
// or nothing.
void CKeySetControlUI::SetKeyText(uint8_t usage)
{
    const SRecordKey* key = usage ? RecordKeyTable::FindEvent(10, usage) : nullptr;
    m_keyUsage = key ? usage : 0;
    CControlUI* edit = Child(L"keyset_keyboard_text_edit");
    if (!edit)
        return;
    std::wstring text;
    if (key)
        text = CResourceManager::Instance().GetText(FromUtf8(key->nameKey));
    edit->SetText(text);
}

void CKeySetControlUI::ShowHalf(bool defaultHalf)
{
    const KeyRecord& r = m_record;
    int t = defaultHalf ? r.DefaultType : r.Type;
    const uint8_t x = defaultHalf ? r.DefaultValue1 : r.Value1;
    const uint8_t y = defaultHalf ? r.DefaultValue2 : r.Value2;
    // A half equal to the default half is shown as the Default function, so ShowHalf(true) always
    // shows the Default page.
    if (t == r.DefaultType && x == r.DefaultValue1 && y == r.DefaultValue2)
        t = kTypeNone;

    int page = -1;  // a function the panel does not offer
    switch (t) {
    case kTypeNone:
        page = kDefault;
        break;
    case kTypeMouseButton:
        page = kMouseButton;
        SelectCombo(L"keyset_mousekey_combo", RowOf(MouseButtonTable, kTypeMouseButton, x, y));
        break;
    case kTypeMouseSwing:
        page = kSwing;
        // x holds the delay in its high nibble and the speed in its low nibble, so 0x35 shows 3
        // and 5. y holds the count in bits 0..6 and the direction item in bit 7.
        SetEditNumber(L"keyset_mouseswing_delay_edit", x >> 4);
        SetEditNumber(L"keyset_mouseswing_speed_edit", x & 0x0F);
        SetEditNumber(L"keyset_mouseswing_num_edit", y & 0x7F);
        SelectCombo(L"keyset_mouseswing_combo", (y & 0x80) ? 1 : 0);
        break;
    case kTypeMouseWheel:
        page = kWheel;
        SetEditNumber(L"keyset_mousewheel_delay_edit", x >> 4);
        SetEditNumber(L"keyset_mousewheel_speed_edit", x & 0x0F);
        // A set bit 7 stores 128 minus the count. y 0x85 shows 123 with item 1, and Build turns
        // 123 back into (128-123)|0x80, which is 0x85.
        SetEditNumber(L"keyset_mousewheel_num_edit", (y & 0x80) ? 128 - (y & 0x7F) : y);
        SelectCombo(L"keyset_mousewheel_combo", (y & 0x80) ? 1 : 0);
        break;
    case kTypeDpi:
        page = kDpi;
        SelectCombo(L"keyset_mousedpi_combo", RowOf(DpiTable, kTypeDpi, x, y));
        break;
    case kTypeRapidFire:
        page = kFire;
        SetEditNumber(L"keyset_mousefire_interval_edit", x);
        SetEditNumber(L"keyset_mousefire_num_edit", y);
        break;
    case kTypeKey:
        // x above 8 is a shortcut from the combination table. Otherwise x is the modifier byte; a
        // byte with more than one bit, such as 3, ticks check 0.
        if (x > 8) {
            page = kShortcut;
            SelectCombo(L"keyset_combokey_combo", RowOf(CombinationTable, kTypeKey, x, y));
            break;
        }
        page = kKey;
        if (x == 0 && !RecordKeyTable::FindEvent(10, y)) {
            // A key the table does not name: nothing shown, and the current
            // half is an empty key from now on.
            SetKeyText(0);
            TickModifier(-1);
            m_record.Value1 = 0;
            m_record.Value2 = 0;
            break;
        }
        SetKeyText(y);
        TickModifier(x == 1 || x == 2 || x == 4 || x == 8 ? CheckOfModifier(x) : 0);
        break;
    case kTypeMedia:
        page = kMedia;
        SelectCombo(L"keyset_media_combo", RowOf(MediaTable, kTypeMedia, x, y));
        break;
    case kTypeSystem:
        page = kSystem;
        SelectCombo(L"keyset_system_combo", RowOf(SystemTable, kTypeSystem, x, y));
        break;
    case kTypeMacro:
    case kTypeMacroRepeat: {
        page = kMacro;
        // A macro index at or past the macro count selects nothing. Without repeat, y is the
        // play-mode item; with repeat, y is the cycle count.
        SelectCombo(L"keyset_macro_combo", x < MacroCount() ? x : -1);
        const bool repeat = t == kTypeMacroRepeat;
        SelectCombo(L"keyset_macro_over_combo", repeat ? kRepeatItem : y);
        if (repeat)
            SetEditNumber(L"keyset_macro_cycle_edit", y);
        if (CControlUI* c = Child(L"keyset_macro_cycle_layout"))
            c->SetVisible(repeat);
        break;
    }
    case kTypeGunKey:
        page = kGunKey;
        SelectCombo(L"keyset_gunkey_combo", x);
        break;
    // This type shows the Other page with no controls filled.
    case 0xB0:
        page = kOther;
        break;
    default:
        break;
    }
    // An unknown type leaves the page unchanged but clears the function drop-down and hides the
    // body.
    if (page >= 0)
        ShowPage(page);
    SelectFunction(page);
}

// ---- building -----------------------------------------------------------------

KeyRecord CKeySetControlUI::Build() const
{
    // Starting from m_record keeps the default half and any field the chosen function does not
    // set. A function with no valid selection leaves the type and values as they were.
    KeyRecord r = m_record;
    auto set = [&r](uint8_t type, int a, int b) {
        r.Type = type;
        r.Value1 = static_cast<uint8_t>(a);
        r.Value2 = static_cast<uint8_t>(b);
    };
    auto fromTable = [&](const wchar_t* combo, auto&& table) {
        const int sel = ComboSel(combo);
        if (sel >= 0 && sel < static_cast<int>(table.size()))
            set(table[static_cast<size_t>(sel)].code.type, table[static_cast<size_t>(sel)].code.a,
                table[static_cast<size_t>(sel)].code.b);
    };
    switch (SelectedFunction()) {
    case kDefault:
        set(r.DefaultType, r.DefaultValue1, r.DefaultValue2);
        break;
    case kMouseButton:
        fromTable(L"keyset_mousekey_combo", MouseButtonTable);
        break;
    case kSwing: {
        const int delay = EditNumber(L"keyset_mouseswing_delay_edit"), speed = EditNumber(L"keyset_mouseswing_speed_edit");
        // Delay and speed are masked to four bits each, so a delay of 20 stores 4. A delay of 3, a
        // speed of 5, a count of 10 and item 1 give 0x35 and 0x8A.
        const int count = EditNumber(L"keyset_mouseswing_num_edit");
        set(kTypeMouseSwing, (delay & 0x0F) << 4 | (speed & 0x0F),
            ComboSel(L"keyset_mouseswing_combo") == 1 ? (count | 0x80) : (count & 0x7F));
        break;
    }
    case kWheel: {
        const int delay = EditNumber(L"keyset_mousewheel_delay_edit"), speed = EditNumber(L"keyset_mousewheel_speed_edit");
        const int count = EditNumber(L"keyset_mousewheel_num_edit");
        set(kTypeMouseWheel, (delay & 0x0F) << 4 | (speed & 0x0F),
            ComboSel(L"keyset_mousewheel_combo") == 1 ? ((128 - count) | 0x80) : (count & 0x7F));
        break;
    }
    case kDpi:
        fromTable(L"keyset_mousedpi_combo", DpiTable);
        break;
    case kFire:
        set(kTypeRapidFire, EditNumber(L"keyset_mousefire_interval_edit"), EditNumber(L"keyset_mousefire_num_edit"));
        break;
    case kKey: {
        // Check m becomes the bit 1 << (m-1), so check 3 stores 0x04. The usage is 0 when the key
        // edit is empty.
        const int m = TickedModifier();
        const CControlUI* text = Child(L"keyset_keyboard_text_edit");
        const bool empty = !text || text->GetText().empty();
        set(kTypeKey, m > 0 ? 1 << (m - 1) : 0, empty ? 0 : m_keyUsage);
        break;
    }
    case kMedia:
        fromTable(L"keyset_media_combo", MediaTable);
        break;
    case kSystem:
        fromTable(L"keyset_system_combo", SystemTable);
        break;
    case kMacro: {
        const int index = ComboSel(L"keyset_macro_combo");
        if (index < 0 || index >= MacroCount())
            break;  // no macro chosen: the record stays as it is
        // A play mode of -1 is stored as 0.
        const int mode = ComboSel(L"keyset_macro_over_combo");
        if (mode == kRepeatItem)
            set(kTypeMacroRepeat, index, EditNumber(L"keyset_macro_cycle_edit"));
        else
            set(kTypeMacro, index, mode < 0 ? 0 : mode);
        break;
    }
    case kGunKey: {
        // With no gun selected, gun 0 is stored.
        const int gun = ComboSel(L"keyset_gunkey_combo");
        set(kTypeGunKey, gun < 0 ? 0 : gun, 0);
        break;
    }
    case kShortcut:
        fromTable(L"keyset_combokey_combo", CombinationTable);
        break;
    default:
        break;
    }
    return r;
}

// ---- actions --------------------------------------------------------------------

void CKeySetControlUI::Save()
{
    // m_record is updated even without a device. The record is written to the device before
    // SaveProfile, so the saved profile holds it.
    m_record = Build();
    CPelluxUSBDevice* d = Device();
    if (!d)
        return;
    const std::array<uint32_t, 3> w = KeyMap::ToWords(m_record);
    d->SetSelectedKeyRecord(w[0], w[1], w[2]);
    d->SaveProfile();
    d->UpdateKeyLabels();
}

// The numbered text comes from resources. When the window has a control named str_test, that
// control's text after setting the key is used instead, and FormatMessageNumber inserts the
// number.
void CKeySetControlUI::ShowMessage(const std::wstring& key, int number, bool numbered)
{
    CPelluxUSBDevice* d = Device();
    const int dpi = m_pManager ? m_pManager->GetDPI() : 96;
    CWindowWnd* owner = d ? d->MainWindow() : nullptr;
    if (!numbered) {
        ShowMessageBox(owner, L"", key, dpi, 1, 0);
        return;
    }
    // The text with its number, translated through the window's hidden label.
    std::wstring format = CResourceManager::Instance().GetText(key);
    if (m_pManager)
        if (CControlUI* label = m_pManager->TryFindControl(L"str_test")) {
            label->SetText(key);
            format = label->GetText();
        }
    ShowMessageBox(owner, L"", FormatMessageNumber(format, number), dpi, 0, 0);
}

int CKeySetControlUI::Download()
{
    CPelluxUSBDevice* d = Device();
    if (!d)
        return 0;
    const int r = d->WriteMacros(d->GetUsedMacros());
    // 0 and -1 both go on to write the key map and save; -1 shows message_text_7 first. Any other
    // result is treated as a count in message_text_16; the current key is then reset to its
    // default half and saved, and the key map is not written.
    if (r == 0 || r == -1) {
        if (r == -1)
            ShowMessage(L"message_text_7", 0, false);
        d->WriteCurrentKeyMap();
        d->SaveProfile();
        return r;
    }
    // The macros do not fit: the key map would name macros the device lacks.
    ShowMessage(L"message_text_16", r, true);
    ShowHalf(true);
    Save();
    return r;
}

void CKeySetControlUI::OnCapturedKey(uint32_t vk, bool extended)
{
    // Keys the table does not know are ignored.
    const SRecordKey* key = RecordKeyTable::Find(static_cast<uint16_t>(vk), extended);
    if (!key)
        return;
    // A modifier ticks its check and clears the key. Any other key keeps the ticked modifier,
    // ticks check 0 when there is none, and sets the key's usage. The change is saved either way.
    if (key->modifier) {
        TickModifier(CheckOfModifier(key->modifier));
        SetKeyText(0);
    } else {
        if (TickedModifier() == 0)
            TickModifier(0);
        SetKeyText(key->usage);
    }
    Save();
}

bool CKeySetControlUI::HandleNotify(TNotifyUI& msg)
{
    if (!msg.pSender)
        return false;
    // Each device page has a panel of its own: only this one's controls.
    bool mine = false;
    for (CControlUI* c = msg.pSender; c && !mine; c = c->GetParent())
        mine = c == this;
    if (!mine)
        return false;
    const std::wstring name = msg.pSender->GetName();
    if (msg.sType == L"itemselect" && IsOneOf(name, kCombos)) {
        // Choosing the key function starts from an empty key with no modifier ticked.
        if (NameEquals(name, L"keyset_function_combo")) {
            const int f = SelectedFunction();
            ShowPage(f);
            if (f == kKey) {
                SetKeyText(0);
                TickModifier(-1);
            }
        } else if (NameEquals(name, L"keyset_macro_over_combo")) {
            if (CControlUI* c = Child(L"keyset_macro_cycle_layout"))
                c->SetVisible(ComboSel(L"keyset_macro_over_combo") == kRepeatItem);
        }
        // Every pick in a listed drop-down saves, including the function drop-down itself.
        Save();
        return true;
    }
    if (msg.sType == L"killfocus" && IsOneOf(name, kEdits)) {
        Save();
        return true;
    }
    if (msg.sType == L"selectchanged" && CheckNumber(name) >= 0) {
        // Saves only for the option that became selected, not for one that lost its selection, but
        // either one counts as handled.
        if (auto* o = static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option")); o && o->IsSelected())
            Save();
        return true;
    }
    if (msg.sType != L"click")
        return false;
    // Default and cancel only show a half again without saving; the profile button downloads to
    // the device.
    if (NameEquals(name, L"key_butt_keysave"))
        Save();
    else if (NameEquals(name, L"key_butt_keydefalut"))
        ShowHalf(true);
    else if (NameEquals(name, L"key_butt_keycancel"))
        ShowHalf(false);
    else if (NameEquals(name, L"key_butt_prosave"))
        Download();
    else
        return false;
    return true;
}
