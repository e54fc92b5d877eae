// The main window's handlers for the keyboard page: the system settings
// area and "default_btn". Each acts on the selected device and does nothing
// unless it is a keyboard.
#include "app/KeyboardRoutes.h"

#include "app/MainWnd.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "devices/mouse/PelluxMouseDevice.h"
#include "profiles/JsonAccess.h"
#include "profiles/JsonFile.h"
#include "settings/MsgWnd.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"

#include <algorithm>
#include <cwctype>

namespace {

// Replaces only the low 16 bits of a settings word with the low 16 bits of v and keeps the high
// half. For example, WithLow(0x00030010, 5) gives 0x00030005. A negative v is masked, so -1
// becomes 0xFFFF.
uint32_t WithLow(uint32_t word, int v) { return (word & 0xFFFF0000u) | (static_cast<uint32_t>(v) & 0xFFFF); }
// Replaces only the high 16 bits and keeps the low half. For example, WithHigh(0x00030010, 2)
// gives 0x00020010. The shift binds tighter than the OR, so the masked value is moved up before it
// is combined.
uint32_t WithHigh(uint32_t word, int v) { return (word & 0x0000FFFFu) | (static_cast<uint32_t>(v) & 0xFFFF) << 16; }

}  // namespace

// Returns null when no device is selected or when the selected device does not answer to the
// keyboard interface name. Every handler below does nothing in those cases.
CPelluxKeyboardDevice* CKeyboardRoutes::SelectedKeyboard()
{
    CPelluxUSBDevice* d = m_wnd.FindSelectedDevice();
    return d ? static_cast<CPelluxKeyboardDevice*>(d->GetInterface(L"PelluxKeyboardDevice")) : nullptr;
}

void CKeyboardRoutes::Register()
{
    // Both features share one entry point, which tells the controls apart by name and notification
    // type.
    m_wnd.SetFeatureHandler(EFeature::KeyboardSystem, [this](TNotifyUI& msg) { OnNotify(msg); });
    m_wnd.SetFeatureHandler(EFeature::RestoreDefaults, [this](TNotifyUI& msg) { OnNotify(msg); });
}

// Returns false for anything it does not act on, so callers such as OnFeatureNotify can combine
// its result with other handlers.
bool CKeyboardRoutes::OnNotify(TNotifyUI& msg)
{
    if (!msg.pSender)
        return false;
    const std::wstring name = msg.pSender->GetName();
    const std::wstring& type = msg.sType;
    if (type == L"click") {
        if (NameEquals(name, L"default_btn"))
            return RestoreDefaults();
        if (NameEquals(name, L"reset_repeat_btn"))
            return ResetRepeat();
        return false;
    }
    if (type == L"selectchanged" || type == L"valuechanged" || type == L"killfocus" || type == L"return")
        return OnSystemSetting(name, msg);
    return false;
}

bool CKeyboardRoutes::OnSystemSetting(const std::wstring& name, TNotifyUI& msg)
{
    CPelluxKeyboardDevice* kb = SelectedKeyboard();
    if (!kb)
        return false;
    // Only controls of the keyboard's own page.
    bool mine = false;
    // Walks from the sender up through its ancestors and stops once the keyboard device itself is
    // reached. A control with a matching name on another device's page is therefore ignored.
    for (CControlUI* c = msg.pSender; c && !mine; c = c->GetParent())
        mine = c == kb;
    if (!mine)
        return false;

    // In the four words, word 0 holds the repeat rate (low) and repeat delay (high), word 1 the
    // 6-key flag (low) and polling rate (high), word 2 the W flag (low) and Win lock (high), and
    // word 3 the key shake (low).
    std::array<uint32_t, 4> w = kb->GetSystemSettings();
    bool toKeyboard = true;
    const int delay = NumberAfter(name, L"repeat_delay_check_");
    const int polling = NumberAfter(name, L"polling_rate_option_");
    if (msg.sType == L"selectchanged" && delay >= 0 && delay <= 3) {
        if (msg.wParam == 0)
            return true;  // the option that lost the selection
        w[0] = WithHigh(w[0], delay);
        kb->ShowRepeatDelayLabel(delay);
        // Repeat delay and repeat rate are stored and saved, but no configuration block is written
        // for them.
        toKeyboard = false;
    } else if (msg.sType == L"selectchanged" && polling >= 0 && polling <= 3) {
        if (msg.wParam == 0)
            return true;
        w[1] = WithHigh(w[1], polling);
    } else if (msg.sType == L"selectchanged" && NameEquals(name, L"6flag_option")) {
        w[1] = WithLow(w[1], kb->Is6KeyFlagOn() ? 1 : 0);
    } else if (msg.sType == L"selectchanged" && NameEquals(name, L"wflag_option")) {
        w[2] = WithLow(w[2], kb->IsWFlagOn() ? 1 : 0);
    } else if (msg.sType == L"selectchanged" && NameEquals(name, L"winlockflag_option")) {
        w[2] = WithHigh(w[2], kb->IsWinLockOn() ? 1 : 0);
    } else if (msg.sType == L"valuechanged" && NameEquals(name, L"repeat_rate_slider")) {
        w[0] = WithLow(w[0], kb->GetRepeatRate());
        toKeyboard = false;
    } else if (msg.sType == L"valuechanged" && NameEquals(name, L"key_shake_slider")) {
        // The slider's own value: its notification carries none.
        const auto* slider = static_cast<const CProgressUI*>(msg.pSender->GetInterface(L"Progress"));
        if (!slider)
            return false;
        // Clamping before masking keeps an out-of-range slider value from wrapping into the 16-bit
        // field. For example, -3 would otherwise become 0xFFFD.
        w[3] = WithLow(w[3], std::clamp(slider->GetValue(), 0, CPelluxKeyboardDevice::kDebounceMax));
        kb->ShowKeyShake(static_cast<int>(w[3] & 0xFFFF));
    } else if ((msg.sType == L"killfocus" || msg.sType == L"return") && NameEquals(name, L"key_shake_edit")) {
        const int v = kb->GetKeyShake();
        kb->ShowKeyShake(v);
        // Return and then leaving the field give the same value: one write.
        if (static_cast<int>(w[3] & 0xFFFF) == v)
            return true;
        w[3] = WithLow(w[3], v);
    } else {
        return false;
    }
    // The order is always store the words, then save the profile, then write the block, and the
    // write happens only for settings the keyboard keeps.
    kb->SetSystemSettings(w[0], w[1], w[2], w[3]);
    kb->SaveProfile();
    if (toKeyboard)
        kb->WriteConfigBlock(0, 0, 1, 0, 0);
    return true;
}

bool CKeyboardRoutes::ResetRepeat()
{
    CPelluxKeyboardDevice* kb = SelectedKeyboard();
    if (!kb)
        return false;
    // The shipped profile's repeat rate and delay.
    const Json::Value doc = CJsonFile().ReadJsonValue(kb->DefaultProfilePath());
    const Json::Value& stages = JsonMember(JsonElement(JsonMember(doc, "Device"), 0), "SystemStages");
    std::array<uint32_t, 4> w = kb->GetSystemSettings();
    // The inner WithLow puts the default repeat rate into the low half, and the outer WithHigh
    // puts the default delay into the high half. Words 1 to 3 are left as they were, and no block
    // is written.
    w[0] = WithHigh(WithLow(w[0], JsonToU16(JsonMember(stages, "Repeat"))), JsonToU16(JsonMember(stages, "RepeatDelay")));
    kb->SetSystemSettings(w[0], w[1], w[2], w[3]);
    kb->SaveProfile();
    kb->ShowRepeatRate(static_cast<int>(w[0] & 0xFFFF));
    kb->ShowRepeatDelay(static_cast<int>(w[0] >> 16));
    kb->ResetRepeatTest();
    return true;
}

bool CKeyboardRoutes::RestoreDefaults()
{
    CPelluxKeyboardDevice* kb = SelectedKeyboard();
    if (!kb)
        return false;
    const int dpi = m_wnd.GetPaintManager()->GetDPI();
    // Any answer other than 1 cancels the restore but still reports the click as handled.
    if (ShowMessageBox(&m_wnd, L"", L"message_text_22", dpi, 1, 1) != 1)
        return true;
    // The defaults are restored first, then the key map is written, then the configuration block.
    kb->RestoreDefaultSettings();
    kb->WriteCurrentKeyMap();
    kb->WriteConfigBlock(0, 0, 1, 0, 0);
    return true;
}

// The base handler always runs first. For MouseSettings the keyboard routes are also tried, and
// because their call sits on the left of the OR they run even when the base already handled the
// message. For FeatureTab the screen routes run, but their result is ignored.
bool CMainWnd::OnFeatureNotify(EFeature feature, TNotifyUI& msg)
{
    bool handled = CShellWnd::OnFeatureNotify(feature, msg);
    if (feature == EFeature::MouseSettings)
        handled = m_keyboardRoutes.OnNotify(msg) || handled;
    if (feature == EFeature::FeatureTab)
        m_screenRoutes.OnFeatureTab(msg);
    return handled;
}

void CMainWnd::RefreshDeviceTexts()
{
    // Refreshes the texts of each keyboard and each mouse device. Devices that lack the matching
    // interface are skipped.
    for (CPelluxUSBDevice* d : Devices(DeviceTables::kKindKeyboard))
        if (auto* kb = static_cast<CPelluxKeyboardDevice*>(d->GetInterface(L"PelluxKeyboardDevice")))
            kb->RefreshTexts();
    for (CPelluxUSBDevice* d : Devices(DeviceTables::kKindMouse))
        if (auto* mouse = static_cast<CPelluxMouseDevice*>(d->GetInterface(L"PelluxMouseDevice")))
            mouse->RefreshTexts();
}
