// The lighting panel's handlers: one light-record field per control, then
// the fixed order store, save, apply, write.
#include "app/LightingRoutes.h"

#include "app/MainWnd.h"
#include "devices/PelluxUSBDevice.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "panels/LightControlUI.h"
#include "platform/DebugTrace.h"
#include "platform/StringConv.h"

#include <array>
#include <cwctype>

namespace {

// The live record as the device keeps it (the base's light state).
LightRecord GetLightInfo(CPelluxUSBDevice& device) { return device.LightRecord(); }

// Unpacks a colour with red in bits 16 to 23, green in bits 8 to 15 and blue in bits 0 to 7. For
// example, 0xFF8000 gives R 255, G 128, B 0. Clearing MultiColor makes a picked single colour end
// the multicolour effect.
void TakeColour(LightRecord& r, UiColor colour)
{
    r.Red = static_cast<uint8_t>(colour >> 16);
    r.Green = static_cast<uint8_t>(colour >> 8);
    r.Blue = static_cast<uint8_t>(colour);
    r.MultiColor = 0;
}

// Modes of the common effects (breathing, steady, blinking, colour cycle,
// off) by panel kind.
constexpr std::array<int, 5> kKeyboardModes = {5, 6, 23, 4, 28};
// The mouse and pad tables differ only in their last entry, the mode for "off".
constexpr std::array<int, 5> kMouseModes = {2, 3, 4, 1, 9};
constexpr std::array<int, 5> kPadModes = {2, 3, 4, 1, 8};

// All three headset-like kinds share the pad table. Any other kind gets null, so both lookups
// below return -1 for it.
const std::array<int, 5>* CommonModes(int kind)
{
    switch (kind) {
    case CLightControlUI::kKindKeyboard: return &kKeyboardModes;
    case CLightControlUI::kKindMouse: return &kMouseModes;
    case CLightControlUI::kKindMousePad:
    case CLightControlUI::kKindHeadsetLike:
    case CLightControlUI::kKindHeadset: return &kPadModes;
    default: return nullptr;
    }
}

}  // namespace

void CLightingRoutes::Register()
{
    m_wnd.SetFeatureHandler(EFeature::Lighting, [this](TNotifyUI& msg) { OnNotify(msg); });
}

// Returns the nearest ancestor of the sender that answers to the USB device interface. If none
// does, it falls back to the selected device, which may itself be null.
CPelluxUSBDevice* CLightingRoutes::DeviceOf(CControlUI* sender)
{
    for (CControlUI* c = sender; c; c = c->GetParent())
        if (auto* d = static_cast<CPelluxUSBDevice*>(c->GetInterface(L"PelluxUSBDevice")))
            return d;
    return m_wnd.FindSelectedDevice();
}

// The index of the mode in the kind's table is the effect. For example, keyboard mode 23 is at
// index 2, which means blinking. A mode that is not in the table, or a kind with no table, gives
// -1.
int CLightingRoutes::CommonEffectOf(int kind, int mode)
{
    if (const auto* modes = CommonModes(kind))
        for (size_t e = 0; e < modes->size(); ++e)
            if ((*modes)[e] == mode)
                return static_cast<int>(e);
    return -1;
}

int CLightingRoutes::ModeOfCommonEffect(int kind, int effect)
{
    const auto* modes = CommonModes(kind);
    // The reverse lookup. For example, effect 2 for a mouse gives mode 4. An effect outside 0 to 4
    // gives -1.
    return modes && effect >= 0 && effect < static_cast<int>(modes->size()) ? (*modes)[static_cast<size_t>(effect)] : -1;
}

// The steps are store the four words, save the profile, apply it, and then either write the block
// or mark it as owed. A device inside a change batch defers the write so that several changes cost
// one write.
void CLightingRoutes::Commit(CPelluxUSBDevice& device, const LightRecord& light)
{
    const auto w = light.ToWords();
    device.SetLightInfo(w[0], w[1], w[2], w[3]);
    device.SaveProfile();
    device.ApplyProfile();
    // Changes made together write the block once, at the end.
    if (device.InChangeBatch())
        device.OweLightingBlock();
    else
        device.WriteConfigBlock(0, 0, 1, 0, 0);
}

void CLightingRoutes::Changed(CPelluxUSBDevice& device)
{
    // The hook is optional, and an empty one is skipped.
    if (m_changed)
        m_changed(device);
}

// Checks run in a fixed order: device, light panel, the same-mode button, the custom-colour
// buttons, the audio-light controls, and finally the ordinary light controls.
bool CLightingRoutes::OnNotify(TNotifyUI& msg)
{
    if (!msg.pSender)
        return false;
    CPelluxUSBDevice* device = DeviceOf(msg.pSender);
    if (!device) {
        DebugTrace("lighting: no device selected");
        return false;
    }
    CLightControlUI* panel = CLightControlUI::Of(device);
    if (!panel) {
        DebugTrace("lighting: the device has no light panel");
        return false;
    }
    const std::wstring name = msg.pSender->GetName();
    if (msg.sType == L"click" && NameEquals(name, L"deng_same_mode"))
        return ApplySameMode(*device) >= 0;
    if (msg.sType == L"click" && (NameEquals(name, L"custom_bright_color_btn") || NameEquals(name, L"custom_off_color_btn")))
        return OnCustomColours(NameEquals(name, L"custom_bright_color_btn"), *device);
    if (OnAudioControl(name, msg, *device, *panel))
        return true;
    return OnLightControl(name, msg, *device, *panel);
}

bool CLightingRoutes::OnLightControl(const std::wstring& name, TNotifyUI& msg, CPelluxUSBDevice& device,
                                     CLightControlUI& panel)
{
    // Works on a copy of the live record, so each notification changes one field and keeps all the
    // others.
    LightRecord r = GetLightInfo(device);
    const std::wstring& type = msg.sType;
    bool showColour = false;
    static const wchar_t* const kEdits[3] = {L"deng_edit_R", L"deng_edit_G", L"deng_edit_B"};
    if (type == L"itemselect" && NameEquals(name, L"light_combo_modeSelect")) {
        const int mode = panel.GetMode();
        // A negative mode means nothing is selected. It is reported as handled but nothing is
        // written.
        if (mode < 0)
            return true;
        r.SelectItem = static_cast<uint8_t>(mode);
        panel.ApplyModeGroups(mode);
    } else if (type == L"itemselect" && NameEquals(name, L"light_combo_ZZCCmodeSelect")) {
        r.ZZCCLedMode = static_cast<uint8_t>(panel.GetZZCCMode());
    } else if (type == L"itemselect" && NameEquals(name, L"light_combo_custommodeSelect")) {
        auto* kb = static_cast<CPelluxKeyboardDevice*>(device.GetInterface(L"PelluxKeyboardDevice"));
        if (!kb)
            return false;
        // The custom group goes both into the keyboard's profile and into the light record that is
        // committed below.
        const int group = panel.GetCustomGroup();
        kb->Profile().StoreCustomGroup(group);
        r.CustomGroup = static_cast<uint8_t>(group);
    } else if (type == L"valuechanged" && NameEquals(name, L"deng_light_slider")) {
        r.Light = static_cast<uint8_t>(panel.GetBrightness());
    } else if (type == L"valuechanged" && NameEquals(name, L"deng_speed_slider")) {
        r.Speed = static_cast<uint8_t>(panel.GetSpeed());
    } else if (type == L"selectchanged" && NameEquals(name, L"deng_7color_check")) {
        r.MultiColor = panel.IsSevenColour() ? 1 : 0;
    } else if (type == L"selectchanged" && (NameEquals(name, L"deng_FXL_check") || NameEquals(name, L"deng_FXR_check"))) {
        if (msg.wParam == 0)
            return true;  // the option that lost the selection
        r.Fx = NameEquals(name, L"deng_FXL_check") ? 1 : 0;
    } else if (type == L"killfocus" && (NameEquals(name, kEdits[0]) || NameEquals(name, kEdits[1]) || NameEquals(name, kEdits[2]))) {
        const int c = NameEquals(name, kEdits[0]) ? 0 : NameEquals(name, kEdits[1]) ? 1 : 2;
        const auto v = static_cast<uint8_t>(panel.ReadColourEdit(c));
        (c == 0 ? r.Red : c == 1 ? r.Green : r.Blue) = v;
        r.MultiColor = 0;
        showColour = true;
    } else if (type == L"colorchanged" && NameEquals(name, L"deng_Color_Pallet")) {
        TakeColour(r, panel.GetPaletteColour());
        showColour = true;
    } else if (type == L"click" && NumberAfter(name, L"color_option_") >= 0) {
        const int n = NumberAfter(name, L"color_option_");
        // A name with the swatch prefix that is not a child of this panel is left unhandled.
        if (!panel.Child(name.c_str()))
            return false;
        TakeColour(r, panel.GetPresetColour(n));
        showColour = true;
    } else {
        return false;
    }
    // Every colour change unticks the seven-colour box and shows the new RGB values before the
    // record is committed.
    if (showColour) {
        panel.SetSevenColour(false);
        panel.ShowColour(r.Red, r.Green, r.Blue);
    }
    // The hook runs only after the record has been committed to the device.
    Commit(device, r);
    Changed(device);
    return true;
}

// The on argument is true for the bright button and false for the off button. All custom colours
// are set first. Only the selected group is then stored and saved, and only when its index is
// valid. An invalid group still returns true, without saving.
bool CLightingRoutes::OnCustomColours(bool on, CPelluxUSBDevice& device)
{
    auto* kb = static_cast<CPelluxKeyboardDevice*>(device.GetInterface(L"PelluxKeyboardDevice"));
    if (!kb)
        return false;
    kb->Lighting().SetAllCustomColours(on);
    const int group = kb->Lighting().SelectedGroup();
    const auto groups = kb->Lighting().CustomGroups();
    if (group >= 0 && static_cast<size_t>(group) < groups.size()) {
        const auto& g = groups[static_cast<size_t>(group)];
        kb->Profile().StoreCustomColors(std::vector<CustomColour>(g.begin(), g.end()), group);
        kb->SaveProfile();
    }
    return true;
}

// Translates the source's mode into a common effect and then into each device's own mode. For
// example, keyboard mode 6 is effect 1, which becomes mode 3 on a mouse or pad. Only brightness,
// speed, direction, multicolour and RGB are copied, and every other field of each target record is
// kept.
int CLightingRoutes::ApplySameMode(CPelluxUSBDevice& source)
{
    const LightRecord from = GetLightInfo(source);
    const int effect = CommonEffectOf(CLightControlUI::KindOfModel(source.ModelCode()), from.SelectItem);
    if (effect < 0) {
        DebugTraceF("lighting: mode %d has no common effect", from.SelectItem);
        return 0;
    }
    int changed = 0;
    for (int kind = 0; kind < DeviceTables::kKindCount; ++kind)
        for (CPelluxUSBDevice* d : m_wnd.Devices(kind)) {
            // Devices whose channel is closed are skipped and not counted.
            if (!d->Channel().IsOpen())
                continue;
            const int mode = ModeOfCommonEffect(CLightControlUI::KindOfModel(d->ModelCode()), effect);
            if (mode < 0)
                continue;
            LightRecord r = GetLightInfo(*d);
            r.SelectItem = static_cast<uint8_t>(mode);
            r.Light = from.Light;
            r.Speed = from.Speed;
            r.Fx = from.Fx;
            r.MultiColor = from.MultiColor;
            r.Red = from.Red;
            r.Green = from.Green;
            r.Blue = from.Blue;
            Commit(*d, r);
            if (CLightControlUI* panel = CLightControlUI::Of(d))
                panel->ShowLight(GetLightInfo(*d));
            Changed(*d);
            ++changed;
        }
    return changed;
}

void CLightingRoutes::RefreshPanels()
{
    const bool allowed = m_wnd.IsMoreThanOneDeviceShown();
    for (int kind = 0; kind < DeviceTables::kKindCount; ++kind)
        for (CPelluxUSBDevice* d : m_wnd.Devices(kind))
            if (CLightControlUI* panel = CLightControlUI::Of(d)) {
                panel->SetSameModeAllowed(allowed);
                // A KindOfModel result of 0 leaves the panel's current kind unchanged.
                if (const int k = CLightControlUI::KindOfModel(d->ModelCode()))
                    panel->SetDeviceKind(k);
                panel->ApplyModeGroups(GetLightInfo(*d).SelectItem);
            }
}

// ---- audio light (keyboard) -------------------------------------------------

bool CLightingRoutes::ChangeAudio(CPelluxUSBDevice& device, CLightControlUI& panel, bool updateColour,
                                  const std::function<void(AudioLightRecord&)>& change)
{
    // Builds the record from the three stored words (the third truncated to 8 bits), lets the
    // panel overlay its control values, and then applies the change. The result is stored in the
    // device and in the profile, saved and applied. Unlike Commit, this writes no configuration
    // block and does not call the light-change hook.
    auto* kb = static_cast<CPelluxKeyboardDevice*>(device.GetInterface(L"PelluxKeyboardDevice"));
    if (!kb)
        return false;
    uint32_t a = 0, b = 0, c = 0;
    kb->GetAudioLightInfo(a, b, c);
    try {
        AudioLightRecord r = panel.ReadAudioLight(AudioLightRecord::FromWords(a, b, static_cast<uint8_t>(c)), updateColour);
        change(r);
        const auto w = r.ToWords();
        kb->SetAudioLightInfo(w[0], w[1], r.ColorTypeFlags);
        kb->Profile().StoreAudioLightInfo(w[0], w[1], r.ColorTypeFlags);
        kb->SaveProfile();
        kb->ApplyProfile();
        panel.ShowAudioLight(r);
    } catch (const CLightControlUI::CMissingControl& e) {
        DebugTrace(e.what());
        return false;
    }
    return true;
}

bool CLightingRoutes::OnAudioControl(const std::wstring& name, TNotifyUI& msg, CPelluxUSBDevice& device,
                                     CLightControlUI& panel)
{
    const std::wstring& type = msg.sType;
    // A colour goes to the foreground or the background by the record's
    // colour type; edits and swatches also end the foreground's colour cycle.
    auto setColour = [](AudioLightRecord& r, UiColor colour, bool endCycle) {
        const auto red = static_cast<uint8_t>(colour >> 16), green = static_cast<uint8_t>(colour >> 8),
                   blue = static_cast<uint8_t>(colour);
        // A non-zero colour type sends the colour to the foreground, and zero sends it to the
        // background.
        if (r.ColorTypeFlags != 0) {
            r.FgColorR = red;
            r.FgColorG = green;
            r.FgColorB = blue;
            if (endCycle)
                r.SevenColorFlags = 0;
        } else {
            r.BkColorR = red;
            r.BkColorG = green;
            r.BkColorB = blue;
        }
    };
    // For mode, seven-colour and colour-type changes, the panel's read alone carries the change.
    const auto nothing = [](AudioLightRecord&) {};
    if (type == L"itemselect" && NameEquals(name, L"light_combo_audiomodeSelect"))
        return ChangeAudio(device, panel, true, nothing);
    if (type == L"selectchanged" && NameEquals(name, L"deng_7audiocolor_check"))
        return ChangeAudio(device, panel, true, nothing);
    if (type == L"selectchanged" && (NameEquals(name, L"audio_BkColor_check") || NameEquals(name, L"audio_FgColor_check")))
        return ChangeAudio(device, panel, false, nothing);
    if (type == L"colorchanged" && NameEquals(name, L"deng_audioColor_Pallet")) {
        const UiColor colour = panel.GetAudioPaletteColour();
        return ChangeAudio(device, panel, true, [&](AudioLightRecord& r) { setColour(r, colour, false); });
    }
    // A killfocus from any other control falls through the later checks and ends with false.
    if (type == L"killfocus") {
        static const wchar_t* const kEdits[3] = {L"deng_audioedit_R", L"deng_audioedit_G", L"deng_audioedit_B"};
        for (int i = 0; i < 3; ++i)
            if (NameEquals(name, kEdits[i])) {
                const auto v = static_cast<uint8_t>(panel.ReadAudioColourEdit(i));
                // The lambda captures i and v by reference. That is sound because ChangeAudio
                // calls it before this loop iteration ends.
                return ChangeAudio(device, panel, false, [&](AudioLightRecord& r) {
                    if (r.ColorTypeFlags != 0) {
                        (i == 0 ? r.FgColorR : i == 1 ? r.FgColorG : r.FgColorB) = v;
                        r.SevenColorFlags = 0;
                    } else {
                        (i == 0 ? r.BkColorR : i == 1 ? r.BkColorG : r.BkColorB) = v;
                    }
                });
            }
    }
    if (type == L"click" && NumberAfter(name, L"audiocolor_option_") >= 0) {
        const UiColor colour = panel.GetAudioPresetColour(NumberAfter(name, L"audiocolor_option_"));
        return ChangeAudio(device, panel, true, [&](AudioLightRecord& r) { setColour(r, colour, true); });
    }
    // Turns the background off by zeroing all three background channels.
    if (type == L"click" && NameEquals(name, L"Close_bkColor_btn"))
        return ChangeAudio(device, panel, true, [](AudioLightRecord& r) { r.BkColorR = r.BkColorG = r.BkColorB = 0; });
    return false;
}
