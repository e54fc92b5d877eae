// The routing of the main window: notifications by their row in the routing
// tables (ShellRoutes), window messages and timers.
#include "app/AppMessages.h"
#include "app/ShellRoutes.h"
#include "app/ShellWnd.h"
#include "platform/DebugTrace.h"
#include "platform/DesktopMessenger.h"
#include "platform/StringConv.h"
#include "ui/Progress.h"

#include <cwctype>

// Stores the handler in the slot indexed by the feature's enum value, replacing any earlier one.
// An empty handler clears the slot, so HasFeatureHandler then reports false and OnFeatureNotify
// skips that feature.
void CShellWnd::SetFeatureHandler(EFeature feature, FeatureHandler handler)
{
    m_featureHandlers[static_cast<size_t>(feature)] = std::move(handler);
}

bool CShellWnd::HasFeatureHandler(EFeature feature) const
{
    return static_cast<bool>(m_featureHandlers[static_cast<size_t>(feature)]);
}

// Returns false without calling anything when the feature's slot is empty, which lets Notify and
// OnMenuCommand trace the unhandled notification. It returns true only after the handler has run.
bool CShellWnd::OnFeatureNotify(EFeature feature, TNotifyUI& msg)
{
    const FeatureHandler& handler = m_featureHandlers[static_cast<size_t>(feature)];
    if (!handler)
        return false;
    handler(msg);
    return true;
}

void CShellWnd::Notify(TNotifyUI& msg)
{
    const std::wstring name = msg.pSender ? msg.pSender->GetName() : std::wstring();
    const std::wstring& type = msg.sType;
    if (type != L"timer")
        DebugTraceF("notify %s %s", ToUtf8(type).c_str(), ToUtf8(name).c_str());
    // These two types return before routing and before the base window, so no feature handler and
    // no toolkit code ever sees them.
    if (type == L"click_wpremove" || type == L"click_wpedit")
        return;

    if (type == L"windowinit") {
        OnWindowInit();
    } else if (type == L"windowsize") {
        // Only the root's first size notification requests an update. The kTimerFirstLayout timer
        // sets the same flag, and whichever comes first makes this branch inert.
        if (msg.pSender == m_pm.GetRoot() && !m_firstLayoutDone) {
            m_firstLayoutDone = true;
            m_pm.NeedUpdate();
        }
    }

    // Controls without a name are never looked up and go only to the base window.
    const SRoute* route = name.empty() ? nullptr : ShellRoutes::Find(type, name);
    // The title-bar buttons are handled here, not by the base window as well.
    const bool passToBase = !route || route->feature != EFeature::Shell;
    if (route) {
        // The shell action runs first. Then, for a row of any feature other than Shell, that
        // feature's handler runs, so one notification can do both.
        switch (route->action) {
        case EShellAction::None:
            break;
        case EShellAction::Close:
            OnCloseButton();
            break;
        case EShellAction::NoDeviceOk:
            ShowWindow(false);
            break;
        case EShellAction::Minimize:
            SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
            break;
        case EShellAction::Maximize:
            SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            break;
        case EShellAction::Restore:
            SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
            break;
        case EShellAction::LightStatus:
            // Flips the current state and announces the change to other programs, unlike
            // OnLightingMessage, which follows silently.
            SetLightingControl(!m_controlsLighting, true);
            break;
        case EShellAction::RgbSlider: {
            // "valuechanged" carries no value: the slider holds it.
            const auto* slider = msg.pSender ? static_cast<CProgressUI*>(msg.pSender->GetInterface(L"Progress")) : nullptr;
            // Falls back to wParam when the sender exposes no Progress interface.
            const int value = slider ? slider->GetValue() : static_cast<int>(msg.wParam);
            // The label is named after the control's first letter in upper case. A name starting
            // with "g" at value 128 sets "G_light_label" to "G 128". The name is never empty here,
            // because routes are looked up only for named controls.
            const wchar_t channel = static_cast<wchar_t>(towupper(name[0]));
            if (auto* l = FindControl(std::wstring(1, channel) + L"_light_label"))
                l->SetText(std::wstring(1, channel) + L" " + std::to_wstring(value));
            break;
        }
        }
        // A missing handler is only traced. The notification still reaches the base window, since
        // passToBase is true for every non-Shell row.
        if (route->feature != EFeature::Shell && !OnFeatureNotify(route->feature, msg))
            DebugTraceF("notify %s %s: no %s handler", ToUtf8(type).c_str(), ToUtf8(name).c_str(),
                        ShellRoutes::FeatureName(route->feature));
    }
    if (passToBase)
        WindowImplBase::Notify(msg);
}

LRESULT CShellWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled)
{
    // Every path returns 0. Only the handled flag differs, and it stays true unless a branch below
    // clears it.
    handled = true;
    // Registered messages: the program's own, the handshake, hooks and games.
    if (auto it = m_registeredById.find(msg); it != m_registeredById.end()) {
        const std::string& name = it->second;
        if (name == kMsgNameProgram) {
            BringToFront();
        } else if (name == kMsgNameLightingRequest) {
            OnLightingMessage({name, {}, static_cast<int64_t>(wParam), static_cast<int64_t>(lParam), {}});
        } else if (name == kMsgNameDeviceReport) {
            SendDeviceReport();
        } else if (name == kMsgNameRelaySettings) {
            // Goes on to the settings window while it is open.
        } else if (name.rfind("Game_", 0) == 0) {
            // Game and hook messages are dropped while m_systemAwake is false, which
            // OnPowerBroadcast sets on suspend.
            if (m_systemAwake)
                OnGameMessage(name, wParam, lParam);
        } else if (name.rfind("WM_HOOK_", 0) == 0 || name.rfind("UWM_", 0) == 0) {
            if (m_systemAwake && name != "WM_HOOK_KEY_HITKEY_MSG")
                OnHookMessage(name, wParam, lParam);
        } else {
            // A registered name with no branch is left unhandled so default processing sees it.
            handled = false;
        }
        return 0;
    }

    switch (msg) {
    case WM_TIMER:
        OnTimer(static_cast<uint32_t>(wParam));
        return 0;
    case WM_ACTIVATE:
        m_active = wParam != 0;
        SetDevicesWindowActive(m_active);
        // Cleared so that default processing of activation still runs after the devices window is
        // told.
        handled = false;
        return 0;
    case WM_MOUSELEAVE:
        DebugTrace("鼠标移出");
        return 0;
    case WM_MOUSEHOVER:
        DebugTrace("鼠标移入");
        return 0;
    case WM_POWERBROADCAST:
        OnPowerBroadcast(wParam);
        return 0;
    case kMsgTrayIcon:
        // The right button defers the menu through a 10 ms timer, which OnTimer turns into
        // ShowTrayMenu. Other mouse events on the icon are ignored.
        if (lParam == WM_LBUTTONUP)
            OnTrayClick();
        else if (lParam == WM_RBUTTONUP)
            SetTimer(kTimerTrayMenu, 10);
        return 0;
    case kMsgMenuCommand:
        // wParam is read as a pointer to a std::wstring in this process; zero is ignored.
        if (wParam)
            OnMenuCommand(*reinterpret_cast<const std::wstring*>(wParam));
        return 0;
    case kMsgKeyHook:
        // 1 installs the single-key hook and 0 removes it; any other value does nothing.
        if (wParam == 1)
            m_hook.Install(CDeviceHook::kModeSingleKey, this, true, true);
        else if (wParam == 0)
            m_hook.Uninstall();
        return 0;
    case kMsgDpiNotice:
        DebugTrace("界面 DPI 1发生变化");
        return 0;
    case kMsgShowSettingProgress:
        if (auto* p = FindControl(L"setting_progress"))
            p->SetVisible(true);
        return 0;
    case WM_DISPLAYCHANGE:
        DebugTrace("显示器分辨率发生变化");
        m_displayChanged = true;
        m_pm.NeedUpdate();
        return 0;
    case WM_DPICHANGED:
        // Only the low word of wParam is taken as the new DPI.
        m_pm.SetDPI(static_cast<int>(wParam & 0xFFFF));
        // The suggested rectangle when the desktop gives one, else the
        // layout's size at the new DPI.
        if (lParam)
            MoveWindow(*reinterpret_cast<const UiRect*>(lParam));
        else
            ResizeClient(m_pm.ScaleInt(800), m_pm.ScaleInt(572));
        CenterWindow();
        m_pm.NeedUpdate();
        DebugTrace("界面 DPI 发生变化");
        return 0;
    case kMsgDeviceStatus:
        // Left unhandled so the message continues to default processing.
        handled = false;
        return 0;
    default:
        break;
    }

    // The device messages count only while the system is awake.
    switch (msg) {
    case kMsgLanguage:
    case kMsgInterfaceArrived:
    case kMsgInterfaceLost:
    case kMsgOpenSettings:
    case kMsgClearSetBtnImage:
    case kMsgIgnoredD02:
    case kMsgDeviceLinkState:
        // While asleep, the listed messages are swallowed as handled. Messages not listed leave as
        // unhandled through the default case.
        if (!m_systemAwake)
            return 0;
        break;
    default:
        handled = false;
        return 0;
    }
    switch (msg) {
    case kMsgLanguage:
        // Device texts are refreshed even when SwitchLanguage returns false for an unchanged or
        // out-of-range index.
        SwitchLanguage(static_cast<int>(wParam));
        RefreshDeviceTexts();
        break;
    case kMsgInterfaceArrived:
        OnInterfaceArrived(static_cast<int>(wParam));
        break;
    case kMsgInterfaceLost:
        OnInterfaceLost(static_cast<int>(wParam));
        break;
    case kMsgClearSetBtnImage:
        if (m_setBtn)
            m_setBtn->SetForeImage(L"");
        break;
    case kMsgDeviceLinkState:
        // The link state is lParam reduced to a boolean: any nonzero value counts as true.
        OnDeviceLinkState(static_cast<int>(wParam), lParam != 0);
        break;
    default:
        break;
    }
    return 0;
}
