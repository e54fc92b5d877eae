// The routing of the main window: notifications by event type and control
// name (or name prefix), window messages and timers.
#include "app/AppMessages.h"
#include "app/ShellWnd.h"
#include "platform/DebugTrace.h"
#include "platform/DesktopMessenger.h"
#include "platform/StringConv.h"

#include <string_view>

namespace {

// Where a route leads. Shell routes are handled here; feature routes go to
// the feature's handler (OnFeatureNotify), which does nothing until the
// feature exists.
enum class ERoute { Feature, Close, NoDeviceOk, SysMinimize, SysMaximize, SysRestore, LightStatus, RgbSlider };

struct SRoute {
    std::wstring_view name;
    bool prefix;
    ERoute route;
};

constexpr SRoute kClickRoutes[] = {
    {L"closebtn", false, ERoute::Close}, {L"nodevice_ok_btn", false, ERoute::NoDeviceOk},
    {L"minbtn", false, ERoute::SysMinimize}, {L"maxbtn", false, ERoute::SysMaximize},
    {L"restorebtn", false, ERoute::SysRestore}, {L"control_light_status", false, ERoute::LightStatus},
    {L"skinbtn", false, ERoute::Feature}, {L"setbtn", false, ERoute::Feature},
    {L"key_", true, ERoute::Feature}, {L"color_option_", true, ERoute::Feature},
    {L"audiocolor_option_", true, ERoute::Feature}, {L"DPI_color_option_", true, ERoute::Feature},
    {L"windowdeviceset_", true, ERoute::Feature}, {L"default_btn", false, ERoute::Feature},
    {L"reset_repeat_btn", false, ERoute::Feature}, {L"device_add_btn", false, ERoute::Feature},
    {L"device_sub_btn", false, ERoute::Feature}, {L"device_copy_btn", false, ERoute::Feature},
    {L"device_export_btn", false, ERoute::Feature}, {L"device_import_btn", false, ERoute::Feature},
    {L"device_reset_btn", false, ERoute::Feature}, {L"device_profile_edit_save_btn", false, ERoute::Feature},
    {L"profile_fun_spread_btn", false, ERoute::Feature}, {L"key_butt_", true, ERoute::Feature},
    {L"macro_btn_", true, ERoute::Feature}, {L"macro_inset_", true, ERoute::Feature},
    {L"shootdate_", true, ERoute::Feature}, {L"bullet_selected_", true, ERoute::Feature},
    {L"add_frame_btn", false, ERoute::Feature}, {L"clear_frame_btn", false, ERoute::Feature},
    {L"clear_all_frame_btn", false, ERoute::Feature}, {L"reversal_frame_btn", false, ERoute::Feature},
    {L"reversal_all_frame_btn", false, ERoute::Feature}, {L"save_frame_btn", false, ERoute::Feature},
    {L"save_all_frame_btn", false, ERoute::Feature}, {L"uploading_frame_btn", false, ERoute::Feature},
    {L"uploading_all_frame_btn", false, ERoute::Feature}, {L"import_pictrue_btn", false, ERoute::Feature},
    {L"import_gif_btn", false, ERoute::Feature}, {L"save_pictrue_btn", false, ERoute::Feature},
    {L"save_gif_btn", false, ERoute::Feature}, {L"screen_undo_btn", false, ERoute::Feature},
    {L"frame_option", false, ERoute::Feature}, {L"uploading_option", false, ERoute::Feature},
    {L"custom_bright_color_btn", false, ERoute::Feature}, {L"custom_off_color_btn", false, ERoute::Feature},
    {L"Pen_Color_Opation", false, ERoute::Feature}, {L"Bkground_Color_Opation", false, ERoute::Feature},
    {L"deng_same_mode", false, ERoute::Feature}, {L"Close_bkColor_btn", false, ERoute::Feature},
    {L"hs_EQ_btn_save", false, ERoute::Feature}, {L"hs_EQ_btn_delete", false, ERoute::Feature},
    {L"music_setting_btn", false, ERoute::Feature}, {L"device_select_prev", false, ERoute::Feature},
    {L"device_select_next", false, ERoute::Feature},
};

constexpr SRoute kSelectRoutes[] = {
    {L"device_select", false, ERoute::Feature}, {L"synchro_device_select", false, ERoute::Feature},
    {L"deng_Op_tab", false, ERoute::Feature}, {L"key_Op_tab", false, ERoute::Feature},
    {L"macro_Op_tab", false, ERoute::Feature}, {L"system_Op_tab", false, ERoute::Feature},
    {L"cursor_Op_tab", false, ERoute::Feature}, {L"7420_voice_Op_tab", false, ERoute::Feature},
    {L"magic_Op_tab", false, ERoute::Feature}, {L"Virtual7.1_Op_tab", false, ERoute::Feature},
    {L"screen_Op_tab", false, ERoute::Feature}, {L"deng_FXL_check", false, ERoute::Feature},
    {L"deng_FXR_check", false, ERoute::Feature}, {L"deng_7color_check", false, ERoute::Feature},
    {L"deng_7audiocolor_check", false, ERoute::Feature}, {L"audio_BkColor_check", false, ERoute::Feature},
    {L"audio_FgColor_check", false, ERoute::Feature}, {L"bullet_x_check", false, ERoute::Feature},
    {L"bullet_y_check", false, ERoute::Feature}, {L"bullet_op_", true, ERoute::Feature},
    {L"shoot_gun_op_", true, ERoute::Feature}, {L"magic_enable_option", false, ERoute::Feature},
    {L"magic_option_", true, ERoute::Feature}, {L"7420_MicIn_option", false, ERoute::Feature},
    {L"7420_MicMoniter_option", false, ERoute::Feature}, {L"7420_eq_option_", true, ERoute::Feature},
    {L"DPI_enable_check_", true, ERoute::Feature}, {L"DPI_select_check_", true, ERoute::Feature},
    {L"polling_rate_option_", true, ERoute::Feature}, {L"mouse_device_seting_option_", true, ERoute::Feature},
    {L"pointer_precision_check", false, ERoute::Feature}, {L"scrolls_page_check", false, ERoute::Feature},
    {L"repeat_delay_check_", true, ERoute::Feature}, {L"6flag_option", false, ERoute::Feature},
    {L"wflag_option", false, ERoute::Feature}, {L"winlockflag_option", false, ERoute::Feature},
    {L"key_ComBox_check_", true, ERoute::Feature}, {L"frame_option_", true, ERoute::Feature},
};

constexpr SRoute kValueRoutes[] = {
    {L"deng_light_slider", false, ERoute::Feature}, {L"deng_speed_slider", false, ERoute::Feature},
    {L"R_light_slider", false, ERoute::RgbSlider}, {L"G_light_slider", false, ERoute::RgbSlider},
    {L"B_light_slider", false, ERoute::RgbSlider}, {L"DPI_slider_", true, ERoute::Feature},
    {L"pointer_speed_slider", false, ERoute::Feature}, {L"double_click_slider", false, ERoute::Feature},
    {L"scroll_speed_slider", false, ERoute::Feature}, {L"repeat_rate_slider", false, ERoute::Feature},
    {L"key_shake_slider", false, ERoute::Feature}, {L"7420_MicIn_slider", false, ERoute::Feature},
    {L"7420_MicMoniter_slider", false, ERoute::Feature}, {L"7420_eq_hz_slider_", true, ERoute::Feature},
};

constexpr SRoute kMoveValueRoutes[] = {
    {L"DPI_slider_", true, ERoute::Feature}, {L"halvo_DPI_slider_", true, ERoute::Feature},
};

constexpr SRoute kItemSelectRoutes[] = {
    {L"device_profile_combo", false, ERoute::Feature}, {L"keyset_", true, ERoute::Feature},
    {L"light_combo_modeSelect", false, ERoute::Feature}, {L"light_combo_custommodeSelect", false, ERoute::Feature},
    {L"light_combo_audiomodeSelect", false, ERoute::Feature}, {L"light_combo_ZZCCmodeSelect", false, ERoute::Feature},
    {L"macro_name_list", false, ERoute::Feature}, {L"custom_eq_name_combo", false, ERoute::Feature},
    {L"Pixel_size_combo_Select", false, ERoute::Feature}, {L"Screen_tool_combo_Select", false, ERoute::Feature},
};

constexpr SRoute kKillFocusRoutes[] = {
    {L"DPI_edit_", true, ERoute::Feature}, {L"halvo_DPI_edit_", true, ERoute::Feature},
    {L"deng_edit_", true, ERoute::Feature}, {L"deng_audioedit_", true, ERoute::Feature},
    {L"key_shake_edit", false, ERoute::Feature}, {L"frame_interval_time_edit", false, ERoute::Feature},
    {L"bullet_delay_eidt", false, ERoute::Feature}, {L"bullet_x_eidt", false, ERoute::Feature},
    {L"bullet_y_eidt", false, ERoute::Feature}, {L"keyset_", true, ERoute::Feature},
    {L"macro_delay", false, ERoute::Feature},
};

template <size_t N>
const SRoute* FindRoute(const SRoute (&table)[N], const std::wstring& name)
{
    // Exact names first, so that "key_Op_tab" is not taken by the prefix "key_".
    for (const SRoute& r : table)
        if (!r.prefix && NameEquals(name, r.name))
            return &r;
    for (const SRoute& r : table)
        if (r.prefix && NameStartsWith(name, r.name))
            return &r;
    return nullptr;
}

}  // namespace

void CShellWnd::Notify(TNotifyUI& msg)
{
    const std::wstring name = msg.pSender ? msg.pSender->GetName() : std::wstring();
    const std::wstring& type = msg.sType;
    if (type != L"timer")
        DebugTraceF("notify %s %s", ToUtf8(type).c_str(), ToUtf8(name).c_str());
    if (type == L"click_wpremove" || type == L"click_wpedit")
        return;

    const SRoute* route = nullptr;
    bool passToBase = true;
    if (type == L"windowinit") {
        OnWindowInit();
    } else if (type == L"windowsize") {
        if (msg.pSender == m_pm.GetRoot() && !m_firstLayoutDone) {
            m_firstLayoutDone = true;
            m_pm.NeedUpdate();
        }
    } else if (type == L"click") {
        route = FindRoute(kClickRoutes, name);
        // The title-bar buttons are handled here, not by the base window.
        passToBase = !route || route->route == ERoute::Feature;
    } else if (type == L"selectchanged") {
        route = FindRoute(kSelectRoutes, name);
    } else if (type == L"valuechanged") {
        route = FindRoute(kValueRoutes, name);
    } else if (type == L"movevaluechanged") {
        route = FindRoute(kMoveValueRoutes, name);
    } else if (type == L"itemselect") {
        route = FindRoute(kItemSelectRoutes, name);
    } else if (type == L"killfocus") {
        route = FindRoute(kKillFocusRoutes, name);
    } else if (type == L"colorchanged" || type == L"msleave" || type == L"msenter" || type == L"click_select_end") {
        OnFeatureNotify(msg);
    }

    if (route) {
        switch (route->route) {
        case ERoute::Feature:
            OnFeatureNotify(msg);
            break;
        case ERoute::Close:
            CloseChildWindows();
            ShowWindow(false);
            SetPollPaused(true);
            break;
        case ERoute::NoDeviceOk:
            ShowWindow(false);
            break;
        case ERoute::SysMinimize:
            SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
            break;
        case ERoute::SysMaximize:
            SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            break;
        case ERoute::SysRestore:
            SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
            break;
        case ERoute::LightStatus:
            SetLightingControl(!m_controlsLighting, true);
            break;
        case ERoute::RgbSlider: {
            const int value = static_cast<int>(msg.wParam);
            const wchar_t channel = name.empty() ? L'R' : static_cast<wchar_t>(towupper(name[0]));
            std::wstring label = std::wstring(1, channel) + L"_light_label";
            if (auto* l = FindControl(label))
                l->SetText(std::wstring(1, channel) + L" " + std::to_wstring(value));
            OnFeatureNotify(msg);
            break;
        }
        }
    }
    if (passToBase)
        WindowImplBase::Notify(msg);
}

LRESULT CShellWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled)
{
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
            if (m_systemAwake)
                OnGameMessage(name, wParam, lParam);
        } else if (name.rfind("WM_HOOK_", 0) == 0 || name.rfind("UWM_", 0) == 0) {
            if (m_systemAwake && name != "WM_HOOK_KEY_HITKEY_MSG")
                OnHookMessage(name, wParam, lParam);
        } else {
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
        if (lParam == WM_LBUTTONUP)
            OnTrayClick();
        else if (lParam == WM_RBUTTONUP)
            SetTimer(kTimerTrayMenu, 10);
        return 0;
    case kMsgMenuCommand:
        if (wParam)
            OnMenuCommand(*reinterpret_cast<const std::wstring*>(wParam));
        return 0;
    case kMsgKeyHook:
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
        if (!m_systemAwake)
            return 0;
        break;
    default:
        handled = false;
        return 0;
    }
    switch (msg) {
    case kMsgLanguage:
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
        OnDeviceLinkState(static_cast<int>(wParam), lParam != 0);
        break;
    default:
        break;
    }
    return 0;
}
