/*
 * Drives the lighting panel. It builds its controls from an XML layout the first time it gets a
 * paint manager, maps a device's model code to a kind, and fills the mode combo from a keyboard
 * device's own mode names or from the default_light.json list for that kind. Showing a light
 * record selects its mode, sliders, colour and direction, then enables or disables each control
 * group from a per-kind table of mode rows. The getters read the same controls back and return 0
 * or -1 when a control is missing, while the audio-light pair throws CMissingControl instead.
 */
#include "panels/LightControlUI.h"

#include "devices/PelluxUSBDevice.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonAccess.h"
#include "profiles/JsonFile.h"
#include "ui/CheckBox.h"
#include "ui/ColorPalette.h"
#include "ui/Combo.h"
#include "ui/DialogBuilder.h"
#include "ui/Edit.h"
#include "ui/ListLabelElement.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/Slider.h"
#include "ui/TabLayout.h"

#include <algorithm>
#include <cwctype>

namespace {

// Loaded by SetManager; the tree it builds is added as a child of the panel.
const wchar_t* const kLightLayout = L"XML\\CustomControlXML\\LightControl.xml";

// The groups of the tables, in the order of a row's letters.
enum EGroup { kEffect, kSeven, kColour, kPalette, kDirection, kLight, kSpeed, kGroupCount };
// Control names indexed by EGroup; ApplyModeGroups sets group g from letter g of a row, so this
// order and EGroup must stay matched.
const wchar_t* const kGroupNames[kGroupCount] = {L"lighteffect_layout", L"deng_7color_check", L"deng_color_layout",
                                                 L"colorpallet_layout", L"deng_fx_layout",    L"deng_light_layout",
                                                 L"deng_speed_layout"};

// One row of a group table: '+' enabled, '-' disabled, ' ' left as it is,
// for E, 7, C, P, F, L, S; same: the same-mode button is shown.
struct SGroups {
    // Exactly kGroupCount characters are read, one per EGroup. A space leaves that group as the
    // previous mode set it, except direction, which ApplyModeGroups re-enables first.
    const char* states;
    // Shows deng_same_mode only when SetSameModeAllowed has allowed it.
    bool same = false;
};

// The keyboard's rows carry more: the colour area, the speed, mode-17,
// custom and audio groups, the colour tab and the direction texts.
struct SKeyboardGroups {
    // The seven letters and same-mode flag, applied like any other kind's row.
    SGroups groups;
    // Enables or disables light_color_layout; false for modes such as 4, 11, 17 and 18.
    bool colourArea = true;
    // This and the next three show or hide deng_speed_layout, the ZZCC mode combo,
    // lightcustom_layout and the audio mode combo. Hiding the speed layout is separate from the S
    // letter, which only enables or disables it.
    bool speedShown = true;
    bool zzccShown = false;
    bool customShown = false;
    bool audioShown = false;
    // Page selected in light_color_tablayout: 1 for mode 29, 2 for mode 30, otherwise 0.
    int colourTab = 0;
    // Texts put on deng_FXL_check and deng_FXR_check; modes 3, 12, 18, 21 and 24 replace them.
    const wchar_t* left = L"light_set_right_to_left_text";
    const wchar_t* right = L"light_set_left_to_right_text";
};

// Mouse rows by mode number. Mode 3, "+-++-+-", enables effect, colour, palette and brightness and
// disables seven-colour, direction and speed. Mode 9 and up, and negative modes, get effect only
// plus the same-mode button.
SGroups MouseGroups(int mode)
{
    switch (mode) {
    case 0: case 5: return {"+++++++"};
    case 1: case 7: case 8: return {"+----++"};
    case 2: case 4: case 6: return {"++++-++"};
    case 3: return {"+-++-+-"};
    default: return {"+------", true};
    }
}

// The mousepad and the headsets.
SGroups PadGroups(int mode)
{
    // Matches the mouse rows except that mode 5 and up falls to the effect-only default with the
    // same-mode button.
    switch (mode) {
    case 0: return {"+++++++"};
    case 1: return {"+----++"};
    case 2: case 4: return {"++++-++"};
    case 3: return {"+-++-+-"};
    default: return {"+------", true};
    }
}

// Modes 0 to 4 have spaces at direction and speed. Direction therefore stays enabled and speed
// keeps the previous mode's state. No row of this kind shows the same-mode button.
SGroups KindFiveGroups(int mode)
{
    switch (mode) {
    case 0: case 2: case 3: return {"++++ + "};
    case 1: return {"+-++ + "};
    case 4: return {"+--- + "};
    default: return {"+------"};
    }
}

SKeyboardGroups KeyboardGroups(int mode)
{
    // Starts from the struct defaults: colour area enabled, speed shown, other layouts hidden, tab
    // 0, right-to-left and left-to-right texts. Each case changes only what differs, and modes 0
    // and 20, like any unlisted number, get effect only.
    SKeyboardGroups k;
    switch (mode) {
    case 1: case 2: k.groups = {"++++ ++"}; break;
    case 3: case 24:
        k.groups = {"++++ ++"};
        k.left = L"light_set_clockwise_text";
        k.right = L"light_set_anticlockwise_text";
        break;
    case 4: k.groups = {"+----++", true}; k.colourArea = false; break;
    case 5: case 23: k.groups = {"++++-++", true}; break;
    case 6: k.groups = {"++++-+-", true}; break;
    case 7: case 8: case 9: case 10: case 13: case 14: case 15: case 22: case 25: k.groups = {"++++-++"}; break;
    case 16: k.groups = {"++++-+-"}; break;
    case 11: case 26: k.groups = {"+----++"}; k.colourArea = false; break;
    case 12:
        k.groups = {"++++ ++"};
        k.left = L"light_set_down_to_up_text";
        k.right = L"light_set_up_to_down_text";
        break;
    case 17:
        k.groups = {"+----++"};
        k.colourArea = false;
        k.speedShown = false;
        k.zzccShown = true;
        break;
    case 18:
        k.groups = {"+---++-"};
        k.colourArea = false;
        k.left = L"light_set_outside_to_inside_text";
        k.right = L"light_set_inside_to_outside_text";
        break;
    case 19:
        k.groups = {"+-++-+-"};
        k.customShown = true;
        k.speedShown = false;
        break;
    case 21:
        k.groups = {"++++ ++"};
        k.left = L"light_set_up_to_down_text";
        k.right = L"light_set_down_to_up_text";
        break;
    case 27: k.groups = {"+----++"}; break;
    case 28: k.groups = {"+------", true}; break;
    case 29:
        k.groups = {"++++ +-"};
        k.speedShown = false;
        k.audioShown = true;
        k.colourTab = 1;
        break;
    case 30:
        k.groups = {"+----+-"};
        k.colourArea = false;
        k.colourTab = 2;  // the helper's live colour and the audio styles
        break;
    default: k.groups = {"+------"}; break;
    }
    return k;
}

// Decimal text to 0..255: above 255 is 255; empty or not a number is 0.
int ParseComponent(const std::wstring& text)
{
    if (text.empty())
        return 0;
    long v = 0;
    for (wchar_t c : text) {
        if (!std::iswdigit(c))
            return 0;
        v = v * 10 + (c - L'0');
        // Returning as soon as v passes 255 means long digit strings cannot grow v. For example
        // "300" gives 255, and "300x" also gives 255 because the cap returns before the x is seen,
        // while "12a" and "-5" give 0.
        if (v > 255)
            return 255;
    }
    return static_cast<int>(v);
}

// Edit names for red, green and blue, indexed by component 0 to 2.
const wchar_t* const kColourEdits[3] = {L"deng_edit_R", L"deng_edit_G", L"deng_edit_B"};
const wchar_t* const kAudioEdits[3] = {L"deng_audioedit_R", L"deng_audioedit_G", L"deng_audioedit_B"};

}  // namespace

void* CLightControlUI::GetInterface(std::wstring_view name)
{
    // Answering "LightControl" with this panel is how Of finds it.
    if (NameEquals(name, L"LightControl"))
        return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

void CLightControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    CHorizontalLayoutUI::SetManager(manager, parent, init);
    // The layout is built once, and only when a non-null manager arrives.
    if (manager && !m_built) {
        // Set before the build, so a missing layout is traced once and never retried.
        m_built = true;
        CDialogBuilder builder;
        if (CControlUI* root = builder.Create(kLightLayout))
            Add(root);
        else
            DebugTrace("light panel: layout missing");
    }
}

CLightControlUI* CLightControlUI::Of(CControlUI* page)
{
    if (!page)
        return nullptr;
    // Searches the page's whole subtree (UIFIND_ALL) for the first control answering LightControl;
    // null when there is none.
    CControlUI* c = page->FindControl(
        [](CControlUI* x) -> CControlUI* { return x->GetInterface(L"LightControl") ? x : nullptr; }, UIFIND_ALL);
    return c ? static_cast<CLightControlUI*>(c->GetInterface(L"LightControl")) : nullptr;
}

int CLightControlUI::KindOfModel(uint32_t modelCode)
{
    // Unknown codes give 0, and ShowDevice then returns without changing the panel.
    switch (modelCode) {
    case 1: case 9: return kKindKeyboard;
    case 2: case 6: return kKindMouse;
    case 3: return kKindMousePad;
    case 7: return kKindHeadset;
    default: return 0;
    }
}

int CLightControlUI::ModeListOfKind(int kind)
{
    // Index into the DefaultLightName array: keyboard 0, mouse 1, mousepad 2, and any other kind,
    // headsets included, 3.
    switch (kind) {
    case kKindKeyboard: return 0;
    case kKindMouse: return 1;
    case kKindMousePad: return 2;
    default: return 3;
    }
}

CControlUI* CLightControlUI::Child(const wchar_t* name)
{
    const std::wstring_view n(name);
    // First control in the subtree with this name. The helpers below skip their step or return 0
    // when it is null; the audio-light pair throws instead.
    return FindControl([n](CControlUI* x) { return NameEquals(x->GetName(), n) ? x : nullptr; }, UIFIND_ALL);
}

CComboUI* CLightControlUI::Combo(const wchar_t* name)
{
    CControlUI* c = Child(name);
    return c ? static_cast<CComboUI*>(c->GetInterface(L"Combo")) : nullptr;
}

void CLightControlUI::Enable(const wchar_t* name, bool on)
{
    if (CControlUI* c = Child(name))
        c->SetEnabled(on);
}

void CLightControlUI::Show(const wchar_t* name, bool on)
{
    if (CControlUI* c = Child(name))
        c->SetVisible(on);
}

void CLightControlUI::SetCheck(const wchar_t* name, bool on)
{
    if (CControlUI* c = Child(name))
        if (auto* o = static_cast<COptionUI*>(c->GetInterface(L"Option")))
            o->Selected(on, false);
}

bool CLightControlUI::IsChecked(const wchar_t* name)
{
    CControlUI* c = Child(name);
    auto* o = c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
    return o && o->IsSelected();
}

void CLightControlUI::SetSameModeAllowed(bool on)
{
    m_sameModeAllowed = on;
    // Turning it off hides the button at once. Turning it on shows nothing until ApplyModeGroups
    // meets a row with same set.
    if (!on)
        Show(L"deng_same_mode", false);
}

// ---- modes ----------------------------------------------------------------

void CLightControlUI::FillModes(const std::vector<std::wstring>& names, const std::vector<bool>& visible,
                                int brightnessMax, int speedMax)
{
    if (CComboUI* combo = Combo(L"light_combo_modeSelect")) {
        // The combo is rebuilt from scratch, so an item's index is its mode number.
        combo->RemoveAll();
        for (size_t i = 0; i < names.size(); ++i) {
            auto* item = new CListLabelElementUI;
            item->SetFixedHeight(kItemHeight);
            item->SetResourceText(true);
            item->SetText(names[i]);
            item->SetUserData(names[i]);
            combo->Add(item);
            // Hidden items keep their place, so indexes still match mode numbers; names beyond the
            // end of visible stay shown.
            if (i < visible.size() && !visible[i])
                item->SetVisible(false);
        }
    }
    // Both sliders get the range 0 to max; their values are set later by ShowLight.
    auto range = [this](const wchar_t* name, int max) {
        if (CControlUI* c = Child(name))
            if (auto* s = static_cast<CProgressUI*>(c->GetInterface(L"Progress"))) {
                s->SetMinValue(0);
                s->SetMaxValue(max);
            }
    };
    range(L"deng_light_slider", brightnessMax);
    range(L"deng_speed_slider", speedMax);
}

void CLightControlUI::FillModesOfKind(int kind, const std::wstring& defaultLightFile)
{
    const Json::Value doc = CJsonFile().ReadJsonValue(defaultLightFile);
    const Json::Value& lists = JsonMember(doc, "DefaultLightName");
    const auto m = static_cast<Json::ArrayIndex>(ModeListOfKind(kind));
    std::vector<std::wstring> names;
    std::vector<bool> visible;
    // A missing file, a missing list or a short array leaves names empty, and FillModes then
    // empties the combo.
    if (lists.isArray() && m < lists.size() && lists[m].isArray())
        for (const Json::Value& e : lists[m]) {
            names.push_back(FromUtf8(JsonToString(JsonMember(e, "LightName"))));
            visible.push_back(JsonToInt(JsonMember(e, "visible")) != 0);
        }
    FillModes(names, visible, kLevelMax, kLevelMax);
}

int CLightControlUI::ModeCount()
{
    CComboUI* combo = Combo(L"light_combo_modeSelect");
    return combo ? combo->GetCount() : 0;
}

void CLightControlUI::ShowDevice(CPelluxUSBDevice& device)
{
    const int kind = KindOfModel(device.ModelCode());
    // Unknown models leave the panel as it was.
    if (kind == 0)
        return;
    m_kind = kind;
    auto* kb = static_cast<CPelluxKeyboardDevice*>(device.GetInterface(L"PelluxKeyboardDevice"));
    if (kb && !kb->LightModeNames().empty()) {
        // Refilled only when the kind changed or the name count differs from the combo's, so
        // showing the same device again keeps the list.
        if (m_filledKind != kind || ModeCount() != static_cast<int>(kb->LightModeNames().size()))
            FillModes(kb->LightModeNames(), kb->LightModeVisible(), kLevelMax, kLevelMax);
        m_filledKind = kind;
    } else if (m_filledKind != kind || ModeCount() == 0) {
        FillModesOfKind(kind, GetDefaultDataPath() + L"default_light.json");
        m_filledKind = kind;
    }
    // Runs after the list is filled, so the record's mode index is checked against the current
    // item count.
    ShowLight(device.LightRecord());
    if (kb) {
        SelectCustomGroup(kb->Profile().LoadCustomGroup());
        // A missing audio control is traced, and the rest of the device is still shown.
        try {
            ShowAudioLight(kb->Profile().LoadAudioLightInfo());
        } catch (const CMissingControl& e) {
            DebugTrace(e.what());
        }
    }
}

void CLightControlUI::ShowLight(const LightRecord& light)
{
    // An out-of-range mode index leaves the previous selection; the ZZCC mode below works the same
    // way.
    if (CComboUI* combo = Combo(L"light_combo_modeSelect"); combo && light.SelectItem < combo->GetCount())
        combo->SelectItem(light.SelectItem, false);
    auto slider = [this](const wchar_t* name, int v) {
        if (CControlUI* c = Child(name))
            if (auto* s = static_cast<CProgressUI*>(c->GetInterface(L"Progress")))
                s->SetValue(v);
    };
    slider(L"deng_light_slider", light.Light);
    slider(L"deng_speed_slider", light.Speed);
    ShowColour(light.Red, light.Green, light.Blue);
    SetCheck(L"deng_7color_check", light.MultiColor != 0);
    if (CComboUI* combo = Combo(L"light_combo_ZZCCmodeSelect"); combo && light.ZZCCLedMode < combo->GetCount())
        combo->SelectItem(light.ZZCCLedMode, false);
    // A nonzero Fx ticks the left option and zero ticks the right one; the other option is not
    // unticked here.
    SetCheck(light.Fx != 0 ? L"deng_FXL_check" : L"deng_FXR_check", true);
    // Groups follow the record's mode rather than the combo's selection, and the two differ when
    // the index was out of range.
    ApplyModeGroups(light.SelectItem);
}

void CLightControlUI::ApplyModeGroups(int mode)
{
    // Each call first re-enables direction and hides the same-mode button, so a row only states
    // what differs. An unknown kind stops after this reset.
    Enable(L"deng_fx_layout", true);
    Show(L"deng_same_mode", false);
    SGroups groups;
    SKeyboardGroups keyboard;
    switch (m_kind) {
    case kKindKeyboard:
        keyboard = KeyboardGroups(mode);
        groups = keyboard.groups;
        break;
    case kKindMouse: groups = MouseGroups(mode); break;
    case kKindMousePad: case kKindHeadsetLike: case kKindHeadset: groups = PadGroups(mode); break;
    case kKindFive: groups = KindFiveGroups(mode); break;
    default: return;
    }
    // For example, keyboard mode 4 ("+----++", same set, colourArea false) enables effect,
    // brightness and speed. It disables seven-colour, colour, palette, direction, presets and the
    // colour area, and shows same-mode when allowed.
    if (m_kind == kKindKeyboard) {
        Show(L"lightcustom_layout", keyboard.customShown);
        Show(L"deng_speed_layout", keyboard.speedShown);
        Show(L"light_combo_ZZCCmodeSelectLayout", keyboard.zzccShown);
        Enable(L"light_color_layout", keyboard.colourArea);
        Show(L"light_combo_AudiomodeSelectLayout", keyboard.audioShown);
        if (CControlUI* c = Child(L"light_color_tablayout"))
            if (auto* tab = static_cast<CTabLayoutUI*>(c->GetInterface(L"TabLayout")))
                tab->SelectItem(keyboard.colourTab, false);
        SetDirectionTexts(keyboard.left, keyboard.right);
    }
    for (int g = 0; g < kGroupCount; ++g) {
        const char s = groups.states[g];
        // Space letters are skipped, so that group keeps its state from before.
        if (s == '+' || s == '-')
            Enable(kGroupNames[g], s == '+');
    }
    // The presets are part of the palette group.
    if (groups.states[kPalette] != ' ')
        Enable(L"light_preset_layout", groups.states[kPalette] == '+');
    if (groups.same && m_sameModeAllowed)
        Show(L"deng_same_mode", true);
}

void CLightControlUI::SetDirectionTexts(const wchar_t* left, const wchar_t* right)
{
    if (CControlUI* c = Child(L"deng_FXL_check"))
        c->SetText(left);
    if (CControlUI* c = Child(L"deng_FXR_check"))
        c->SetText(right);
}

// ---- values ---------------------------------------------------------------

int CLightControlUI::GetMode()
{
    CComboUI* combo = Combo(L"light_combo_modeSelect");
    // -1 when the combo is missing; otherwise the combo's own current selection.
    return combo ? combo->GetCurSel() : -1;
}

int CLightControlUI::GetBrightness()
{
    CControlUI* c = Child(L"deng_light_slider");
    auto* s = c ? static_cast<CProgressUI*>(c->GetInterface(L"Progress")) : nullptr;
    return s ? s->GetValue() : 0;
}

int CLightControlUI::GetSpeed()
{
    CControlUI* c = Child(L"deng_speed_slider");
    auto* s = c ? static_cast<CProgressUI*>(c->GetInterface(L"Progress")) : nullptr;
    return s ? s->GetValue() : 0;
}

bool CLightControlUI::IsSevenColour() { return IsChecked(L"deng_7color_check"); }
void CLightControlUI::SetSevenColour(bool on) { SetCheck(L"deng_7color_check", on); }

int CLightControlUI::GetCustomGroup()
{
    CComboUI* combo = Combo(L"light_combo_custommodeSelect");
    // A missing combo and no selection both read as group 0; GetZZCCMode does the same.
    return combo ? std::max(combo->GetCurSel(), 0) : 0;
}

void CLightControlUI::SelectCustomGroup(int group)
{
    if (CComboUI* combo = Combo(L"light_combo_custommodeSelect"); combo && group >= 0 && group < combo->GetCount())
        combo->SelectItem(group, false);
}

int CLightControlUI::GetZZCCMode()
{
    CComboUI* combo = Combo(L"light_combo_ZZCCmodeSelect");
    return combo ? std::max(combo->GetCurSel(), 0) : 0;
}

UiColor CLightControlUI::GetPaletteColour()
{
    CControlUI* c = Child(L"deng_Color_Pallet");
    auto* p = c ? static_cast<CColorPaletteUI*>(c->GetInterface(L"ColorPalette")) : nullptr;
    return p ? p->GetSelectColor() : 0;
}

UiColor CLightControlUI::GetPresetColour(int n)
{
    // Preset n is the background colour of the control named color_option_n; a missing one gives
    // 0.
    CControlUI* c = Child((L"color_option_" + std::to_wstring(n)).c_str());
    return c ? c->GetBkColor() : 0;
}

UiColor CLightControlUI::GetAudioPresetColour(int n)
{
    CControlUI* c = Child((L"audiocolor_option_" + std::to_wstring(n)).c_str());
    return c ? c->GetBkColor() : 0;
}

int CLightControlUI::ReadEdit(const wchar_t* name)
{
    CControlUI* c = Child(name);
    if (!c)
        return 0;
    // Reading also writes the clamped value back, so "0300" becomes "255" and "7a" becomes "0".
    const int v = ParseComponent(c->GetText());
    c->SetText(Decimal(v));
    return v;
}

int CLightControlUI::ReadColourEdit(int component)
{
    // A component outside 0 to 2 returns 0 without touching any edit.
    return component >= 0 && component < 3 ? ReadEdit(kColourEdits[component]) : 0;
}

int CLightControlUI::ReadAudioColourEdit(int component)
{
    return component >= 0 && component < 3 ? ReadEdit(kAudioEdits[component]) : 0;
}

void CLightControlUI::ShowColour(uint8_t red, uint8_t green, uint8_t blue)
{
    const uint8_t v[3] = {red, green, blue};
    for (int i = 0; i < 3; ++i)
        if (CControlUI* c = Child(kColourEdits[i]))
            c->SetText(Decimal(v[i]));
    // The edits, the palette selection and the swatch button all show the one colour.
    const UiColor argb = UiRgb(red, green, blue);
    if (CControlUI* c = Child(L"deng_Color_Pallet"))
        if (auto* p = static_cast<CColorPaletteUI*>(c->GetInterface(L"ColorPalette")))
            p->SetSelectColor(argb);
    if (CControlUI* c = Child(L"deng_colordp_btn"))
        c->SetBkColor(argb);
}

// ---- audio light ----------------------------------------------------------

UiColor CLightControlUI::GetAudioPaletteColour()
{
    CControlUI* c = Child(L"deng_audioColor_Pallet");
    auto* p = c ? static_cast<CColorPaletteUI*>(c->GetInterface(L"ColorPalette")) : nullptr;
    return p ? p->GetSelectColor() : 0;
}

void CLightControlUI::ShowAudioColour(uint8_t red, uint8_t green, uint8_t blue)
{
    const uint8_t v[3] = {red, green, blue};
    for (int i = 0; i < 3; ++i)
        if (CControlUI* c = Child(kAudioEdits[i]))
            c->SetText(Decimal(v[i]));
    const UiColor argb = UiRgb(red, green, blue);
    if (CControlUI* c = Child(L"deng_audioColor_Pallet"))
        if (auto* p = static_cast<CColorPaletteUI*>(c->GetInterface(L"ColorPalette")))
            p->SetSelectColor(argb);
    if (CControlUI* c = Child(L"deng_audiocolordp_btn"))
        c->SetBkColor(argb);
}

void CLightControlUI::ShowAudioLight(const AudioLightRecord& audio)
{
    CComboUI* mode = Combo(L"light_combo_audiomodeSelect");
    CControlUI* seven = Child(L"deng_7audiocolor_check");
    CControlUI* bk = Child(L"audio_BkColor_check");
    CControlUI* fg = Child(L"audio_FgColor_check");
    // All six controls are checked before anything changes, so a throw leaves the page untouched.
    if (!mode || !seven || !bk || !fg || !Child(L"deng_audioColor_Pallet") || !Child(L"deng_audiocolordp_btn"))
        throw CMissingControl(" SetAudioLightInfo control is NULL");
    if (audio.AudioMode < mode->GetCount())
        mode->SelectItem(audio.AudioMode, false);
    // Nonzero ColorTypeFlags shows and ticks the foreground colour and sets the seven-colour check
    // from SevenColorFlags. Zero shows the background colour and disables the seven-colour check,
    // leaving its tick as it was.
    if (audio.ColorTypeFlags != 0) {
        ShowAudioColour(audio.FgColorR, audio.FgColorG, audio.FgColorB);
        SetCheck(L"audio_FgColor_check", true);
        SetCheck(L"audio_BkColor_check", false);
        seven->SetEnabled(true);
        SetCheck(L"deng_7audiocolor_check", audio.SevenColorFlags != 0);
    } else {
        ShowAudioColour(audio.BkColorR, audio.BkColorG, audio.BkColorB);
        SetCheck(L"audio_BkColor_check", true);
        SetCheck(L"audio_FgColor_check", false);
        seven->SetEnabled(false);
    }
    // Audio mode 3 disables the colour edits, the palette and the presets; any other mode enables
    // them.
    const bool colours = audio.AudioMode != 3;
    Enable(L"light_audiocolor_layout", colours);
    Enable(L"audiocolorpallet_layout", colours);
    Enable(L"light_audiopreset_layout", colours);
}

AudioLightRecord CLightControlUI::ReadAudioLight(const AudioLightRecord& current, bool updateColour)
{
    CComboUI* mode = Combo(L"light_combo_audiomodeSelect");
    CControlUI* swatch = Child(L"deng_audiocolordp_btn");
    if (!mode || !swatch || !Child(L"deng_7audiocolor_check") || !Child(L"audio_BkColor_check") ||
        !Child(L"audio_FgColor_check"))
        throw CMissingControl("GetAudioLightInfo control is NULL");
    // Starts from current, so fields not read here survive, and an empty mode selection keeps the
    // old AudioMode.
    AudioLightRecord r = current;
    if (mode->GetCurSel() >= 0)
        r.AudioMode = static_cast<uint8_t>(mode->GetCurSel());
    r.SevenColorFlags = IsChecked(L"deng_7audiocolor_check") ? 1 : 0;
    const bool fg = IsChecked(L"audio_FgColor_check"), bk = IsChecked(L"audio_BkColor_check");
    // Foreground alone gives 1. With both ticked, the half that was not current wins, so current 0
    // becomes 1 and current 1 becomes 0. Background alone, or neither, gives 0.
    r.ColorTypeFlags = (fg && !bk) || (fg && bk && current.ColorTypeFlags == 0) ? 1 : 0;
    if (updateColour) {
        const UiColor c = swatch->GetBkColor();
        // The swatch colour is split as red from bits 16 to 23, green from 8 to 15 and blue from 0
        // to 7.
        const uint8_t red = static_cast<uint8_t>(c >> 16), green = static_cast<uint8_t>(c >> 8),
                      blue = static_cast<uint8_t>(c);
        // The colour goes to the half chosen by the new flag, so switching from background to
        // foreground writes the foreground fields.
        if (r.ColorTypeFlags != 0) {
            r.FgColorR = red;
            r.FgColorG = green;
            r.FgColorB = blue;
        } else {
            r.BkColorR = red;
            r.BkColorG = green;
            r.BkColorB = blue;
        }
    }
    return r;
}
