/*
 * Routes the main window's key-assignment notifications. A click on a numbered key control opens
 * that key in the editor of the device whose page holds the control, and focus changes of the key
 * text field are signalled to the main window with kMsgKeyHook. Every other notification goes to
 * the selected device's key-set panel. Captured single-key hook messages are fed to that panel as
 * key presses. CMainWnd::OnHookMessage offers each hook message to these routes before the macro
 * routes.
 */
#include "app/KeySetRoutes.h"

#include "app/AppMessages.h"
#include "app/DeviceHook.h"
#include "app/MainWnd.h"
#include "devices/PelluxUSBDevice.h"
#include "panels/DeviceProfileUI.h"
#include "panels/KeySetControlUI.h"
#include "platform/DebugTrace.h"

#include <cwctype>

namespace {

// "key_12" -> 12; -1 for anything else ("key_Op_tab", "key_butt_...").
int KeyIdOf(const std::wstring& name)
{
    constexpr std::wstring_view prefix = L"key_";
    // At most four digits are allowed, so the value stays at 9999 or below. For example, "key_07"
    // gives 7, while "key_12345", "key_" and "key_Op_tab" give -1.
    if (!NameStartsWith(name, prefix) || name.size() == prefix.size() || name.size() > prefix.size() + 4)
        return -1;
    int id = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (!iswdigit(name[i]))
            return -1;
        id = id * 10 + (name[i] - L'0');
    }
    return id;
}

CPelluxUSBDevice* DeviceOf(CControlUI* control)
{
    // Walks up from the control to the first ancestor that exposes the PelluxUSBDevice interface.
    for (CControlUI* c = control; c; c = c->GetParent())
        if (auto* d = static_cast<CPelluxUSBDevice*>(c->GetInterface(L"PelluxUSBDevice")))
            return d;
    return nullptr;
}

}  // namespace

void CKeySetRoutes::Register()
{
    m_wnd.SetFeatureHandler(EFeature::KeyAssign, [this](TNotifyUI& msg) { OnNotify(msg); });
}

CKeySetControlUI* CKeySetRoutes::SelectedPanel()
{
    CPelluxUSBDevice* d = m_wnd.FindSelectedDevice();
    return d ? d->KeySetPanel() : nullptr;
}

void CKeySetRoutes::OnNotify(TNotifyUI& msg)
{
    if (!msg.pSender)
        return;
    const std::wstring name = msg.pSender->GetName();
    if (msg.sType == L"click") {
        const int id = KeyIdOf(name);
        if (id >= 0) {
            // The key's own device: each device page has its picture.
            CPelluxUSBDevice* d = DeviceOf(msg.pSender);
            // A key outside any device page falls back to the selected device.
            if (!d)
                d = m_wnd.FindSelectedDevice();
            if (!d)
                return;
            d->EditKey(id);
            // The tabs follow the page the key opened.
            if (CDeviceProfileUI* tabs = CMainWnd::ProfilePanelOf(d))
                tabs->SelectTab(d->GetFunctionPage());
            return;
        }
    }
    const bool keyText = NameEquals(name, L"keyset_keyboard_text_edit");
    // On focus, the message goes with wParam 1 and the panel is not told. Losing focus sends 0 and
    // then continues to the panel.
    if (keyText && msg.sType == L"setfocus") {
        m_wnd.SendMessage(kMsgKeyHook, 1, 0);
        return;
    }
    if (keyText && msg.sType == L"killfocus")
        m_wnd.SendMessage(kMsgKeyHook, 0, 0);
    // This is reached by every other notification, including clicks on names that are not key ids.
    CKeySetControlUI* panel = SelectedPanel();
    if (!panel || !panel->HandleNotify(msg))
        DebugTrace("key assignment: no panel of the selected device took the notification");
}

bool CKeySetRoutes::OnHookMessage(const std::string& name, WPARAM wParam, LPARAM lParam)
{
    // Only the single-key mode's message is taken here. Any other name returns false so the macro
    // routes can take it.
    if (name != CDeviceHook::MessageNameForMode(CDeviceHook::kModeSingleKey))
        return false;
    CKeySetControlUI* panel = SelectedPanel();
    // The key goes in on its press; its release brings nothing new.
    if (panel && lParam && (wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN)) {
        const auto* key = reinterpret_cast<const SHookKey*>(lParam);
        panel->OnCapturedKey(key->vkCode, (key->flags & kHookFlagExtended) != 0);
    }
    // True even when no panel took the key, so a single-key message never reaches the macro
    // routes.
    return true;
}

void CMainWnd::OnHookMessage(const std::string& name, WPARAM wParam, LPARAM lParam)
{
    // The base window sees every hook message first, then the key-set routes, and then the macro
    // routes.
    CShellWnd::OnHookMessage(name, wParam, lParam);
    if (!m_keySetRoutes.OnHookMessage(name, wParam, lParam))
        m_macroRoutes.OnHookMessage(name, wParam, lParam);
}
