/*
 * Holds the window's notification routing table and its lookup. Each SRoute pairs a notification
 * type and a control name with the feature that handles it, and some rows add an action. A name
 * matches either exactly or as a prefix followed by digits. Find scans the table in order and
 * returns the first route whose type and name both match, or null. All exposes the whole table,
 * and FeatureName turns a feature into readable text. The table is static, so pointers from Find
 * stay valid for the whole program.
 */
#include "app/ShellRoutes.h"

#include "ui/UiTypes.h"

#include <cwctype>

namespace {

using M = ENameMatch;
using F = EFeature;
using A = EShellAction;

// These are the sType strings of the UI notifications, compared against each route's type; "timer"
// and "itemactivate" are written inline in their rows.
constexpr std::wstring_view kClick = L"click";
constexpr std::wstring_view kSelect = L"selectchanged";
constexpr std::wstring_view kValue = L"valuechanged";
constexpr std::wstring_view kMoveValue = L"movevaluechanged";
constexpr std::wstring_view kItemSelect = L"itemselect";
constexpr std::wstring_view kKillFocus = L"killfocus";
constexpr std::wstring_view kReturn = L"return";
constexpr std::wstring_view kTextChanged = L"textchanged";
constexpr std::wstring_view kSetFocus = L"setfocus";
constexpr std::wstring_view kColour = L"colorchanged";
// msenter and msleave arrive as the pointer enters and leaves a numbered picture key.
constexpr std::wstring_view kEnter = L"msenter";
constexpr std::wstring_view kLeave = L"msleave";
constexpr std::wstring_view kDragEnd = L"click_select_end";

// Rows read {type, name, match, feature, optional action}. A name may appear under several types,
// each as its own row: key_shake_edit on killfocus and return, the DPI sliders on valuechanged and
// movevaluechanged, the bullet edits on killfocus and textchanged. Numbered rows take only digits
// after the prefix, so "key_" catches key_5 but not key_butt_keysave, which has its own row. All
// rows use Exact or Numbered matching. Only the Shell rows and the three RGB sliders name an
// action.
constexpr SRoute kRoutes[] = {
    // Clicks.
    {kClick, L"closebtn", M::Exact, F::Shell, A::Close},
    {kClick, L"nodevice_ok_btn", M::Exact, F::Shell, A::NoDeviceOk},
    {kClick, L"minbtn", M::Exact, F::Shell, A::Minimize},
    {kClick, L"maxbtn", M::Exact, F::Shell, A::Maximize},
    {kClick, L"restorebtn", M::Exact, F::Shell, A::Restore},
    {kClick, L"control_light_status", M::Exact, F::Shell, A::LightStatus},
    {kClick, L"skinbtn", M::Exact, F::Skin},
    {kClick, L"setbtn", M::Exact, F::Settings},
    {kClick, L"key_", M::Numbered, F::KeyAssign},
    {kClick, L"color_option_", M::Numbered, F::Lighting},
    {kClick, L"audiocolor_option_", M::Numbered, F::Lighting},
    {kClick, L"DPI_color_option_", M::Numbered, F::MouseSettings},
    {kClick, L"windowdeviceset_", M::Numbered, F::DesktopSettings},
    {kClick, L"default_btn", M::Exact, F::RestoreDefaults},
    {kClick, L"reset_repeat_btn", M::Exact, F::KeyboardSystem},
    {kClick, L"device_add_btn", M::Exact, F::Profile},
    {kClick, L"device_sub_btn", M::Exact, F::Profile},
    {kClick, L"device_copy_btn", M::Exact, F::Profile},
    {kClick, L"device_export_btn", M::Exact, F::Profile},
    {kClick, L"device_import_btn", M::Exact, F::Profile},
    {kClick, L"device_reset_btn", M::Exact, F::Profile},
    {kClick, L"device_profile_edit_save_btn", M::Exact, F::Profile},
    {kClick, L"profile_fun_spread_btn", M::Exact, F::Profile},
    {kClick, L"key_butt_keysave", M::Exact, F::KeyAssign},
    {kClick, L"key_butt_keydefalut", M::Exact, F::KeyAssign},
    {kClick, L"key_butt_keycancel", M::Exact, F::KeyAssign},
    {kClick, L"key_butt_prosave", M::Exact, F::KeyAssign},
    {kClick, L"macro_btn_starredio", M::Exact, F::Macro},
    {kClick, L"macro_btn_stopredio", M::Exact, F::Macro},
    {kClick, L"macro_btn_name_add", M::Exact, F::Macro},
    {kClick, L"macro_btn_name_sub", M::Exact, F::Macro},
    {kClick, L"macro_btn_name_edit", M::Exact, F::Macro},
    {kClick, L"macro_btn_save", M::Exact, F::Macro},
    {kClick, L"macro_btn_cancel", M::Exact, F::Macro},
    {kClick, L"macro_btn_export", M::Exact, F::Macro},
    {kClick, L"macro_btn_import", M::Exact, F::Macro},
    {kClick, L"macro_btn_up", M::Exact, F::Macro},
    {kClick, L"macro_btn_down", M::Exact, F::Macro},
    {kClick, L"macro_btn_uptop", M::Exact, F::Macro},
    {kClick, L"macro_btn_downbottom", M::Exact, F::Macro},
    {kClick, L"macro_btn_delete", M::Exact, F::Macro},
    {kClick, L"macro_btn_deleteall", M::Exact, F::Macro},
    {kClick, L"macro_inset_moveupkey_btn", M::Exact, F::Macro},
    {kClick, L"macro_inset_movedownkey_btn", M::Exact, F::Macro},
    {kClick, L"macro_inset_moveleftkey_btn", M::Exact, F::Macro},
    {kClick, L"macro_inset_moverightkey_btn", M::Exact, F::Macro},
    {kClick, L"redio_previous_record_time", M::Exact, F::Macro},
    {kClick, L"redio_previous_constant_time", M::Exact, F::Macro},
    {kClick, L"redio_previous_ignore_time", M::Exact, F::Macro},
    {kClick, L"redio_later_record_time", M::Exact, F::Macro},
    {kClick, L"redio_later_constant_time", M::Exact, F::Macro},
    {kClick, L"redio_later_ignore_time", M::Exact, F::Macro},
    {kClick, L"macro_action_edit", M::Exact, F::Macro},
    {kClick, L"macro_action", M::Exact, F::Macro},
    {kClick, L"shootdate_save_btn", M::Exact, F::Shooting},
    {kClick, L"shootdate_reset_btn", M::Exact, F::Shooting},
    {kClick, L"shootdate_import_btn", M::Exact, F::Shooting},
    {kClick, L"shootdate_export_btn", M::Exact, F::Shooting},
    {kClick, L"bullet_selected_prev", M::Exact, F::Shooting},
    {kClick, L"bullet_selected_next", M::Exact, F::Shooting},
    {kClick, L"add_frame_btn", M::Exact, F::ScreenEditor},
    {kClick, L"clear_frame_btn", M::Exact, F::ScreenEditor},
    {kClick, L"clear_all_frame_btn", M::Exact, F::ScreenEditor},
    {kClick, L"reversal_frame_btn", M::Exact, F::ScreenEditor},
    {kClick, L"reversal_all_frame_btn", M::Exact, F::ScreenEditor},
    {kClick, L"save_frame_btn", M::Exact, F::ScreenEditor},
    {kClick, L"save_all_frame_btn", M::Exact, F::ScreenEditor},
    {kClick, L"uploading_frame_btn", M::Exact, F::ScreenEditor},
    {kClick, L"uploading_all_frame_btn", M::Exact, F::ScreenEditor},
    {kClick, L"import_pictrue_btn", M::Exact, F::ScreenEditor},
    {kClick, L"import_gif_btn", M::Exact, F::ScreenEditor},
    {kClick, L"import_cancel_btn", M::Exact, F::ScreenEditor},
    {kClick, L"save_pictrue_btn", M::Exact, F::ScreenEditor},
    {kClick, L"save_gif_btn", M::Exact, F::ScreenEditor},
    {kClick, L"delete_frame_btn", M::Exact, F::ScreenEditor},
    {kClick, L"screen_undo_btn", M::Exact, F::ScreenEditor},
    {kClick, L"frame_option", M::Exact, F::ScreenEditor},
    {kClick, L"uploading_option", M::Exact, F::ScreenEditor},
    {kClick, L"custom_bright_color_btn", M::Exact, F::Lighting},
    {kClick, L"custom_off_color_btn", M::Exact, F::Lighting},
    {kClick, L"Pen_Color_Opation", M::Exact, F::ScreenEditor},
    {kClick, L"Bkground_Color_Opation", M::Exact, F::ScreenEditor},
    {kClick, L"deng_same_mode", M::Exact, F::Lighting},
    {kClick, L"Close_bkColor_btn", M::Exact, F::Lighting},
    {kClick, L"hs_EQ_btn_save", M::Exact, F::Headset},
    {kClick, L"hs_EQ_btn_delete", M::Exact, F::Headset},
    {kClick, L"music_setting_btn", M::Exact, F::AudioLighting},

    // Option and check box selection changes.
    {kSelect, L"device_select", M::Exact, F::DeviceList},
    {kSelect, L"deng_Op_tab", M::Exact, F::FeatureTab},
    {kSelect, L"key_Op_tab", M::Exact, F::FeatureTab},
    {kSelect, L"macro_Op_tab", M::Exact, F::FeatureTab},
    {kSelect, L"system_Op_tab", M::Exact, F::FeatureTab},
    {kSelect, L"cursor_Op_tab", M::Exact, F::FeatureTab},
    {kSelect, L"7420_voice_Op_tab", M::Exact, F::FeatureTab},
    {kSelect, L"magic_Op_tab", M::Exact, F::FeatureTab},
    {kSelect, L"Virtual7.1_Op_tab", M::Exact, F::FeatureTab},
    {kSelect, L"screen_Op_tab", M::Exact, F::FeatureTab},
    {kSelect, L"deng_FXL_check", M::Exact, F::Lighting},
    {kSelect, L"deng_FXR_check", M::Exact, F::Lighting},
    {kSelect, L"deng_7color_check", M::Exact, F::Lighting},
    {kSelect, L"deng_7audiocolor_check", M::Exact, F::Lighting},
    {kSelect, L"audio_BkColor_check", M::Exact, F::Lighting},
    {kSelect, L"audio_FgColor_check", M::Exact, F::Lighting},
    {kSelect, L"bullet_x_check", M::Exact, F::Shooting},
    {kSelect, L"bullet_y_check", M::Exact, F::Shooting},
    {kSelect, L"bullet_op_", M::Numbered, F::Shooting},
    {kSelect, L"shoot_gun_op_", M::Numbered, F::Shooting},
    {kSelect, L"magic_enable_option", M::Exact, F::Headset},
    {kSelect, L"magic_option_", M::Numbered, F::Headset},
    {kSelect, L"7420_MicIn_option", M::Exact, F::Headset},
    {kSelect, L"7420_MicMoniter_option", M::Exact, F::Headset},
    {kSelect, L"7420_eq_option_", M::Numbered, F::Headset},
    {kSelect, L"DPI_enable_check_", M::Numbered, F::MouseSettings},
    {kSelect, L"DPI_select_check_", M::Numbered, F::MouseSettings},
    {kSelect, L"polling_rate_option_", M::Numbered, F::MouseSettings},
    {kSelect, L"mouse_device_seting_option_", M::Numbered, F::MouseSettings},
    {kSelect, L"pointer_precision_check", M::Exact, F::MouseSettings},
    {kSelect, L"scrolls_page_check", M::Exact, F::MouseSettings},
    {kSelect, L"repeat_delay_check_", M::Numbered, F::KeyboardSystem},
    {kSelect, L"6flag_option", M::Exact, F::KeyboardSystem},
    {kSelect, L"wflag_option", M::Exact, F::KeyboardSystem},
    {kSelect, L"winlockflag_option", M::Exact, F::KeyboardSystem},
    // No settings control of the keyboard page carries this name; the combination
    // checks belong with the key assignment's combination keys.
    {kSelect, L"key_ComBox_check_", M::Numbered, F::KeyAssign},
    {kSelect, L"frame_option_", M::Numbered, F::ScreenEditor},
    {kSelect, L"synchro_device_select", M::Exact, F::SyncLight},

    // Sliders.
    {kValue, L"deng_light_slider", M::Exact, F::Lighting},
    {kValue, L"deng_speed_slider", M::Exact, F::Lighting},
    {kValue, L"R_light_slider", M::Exact, F::AudioLighting, A::RgbSlider},
    {kValue, L"G_light_slider", M::Exact, F::AudioLighting, A::RgbSlider},
    {kValue, L"B_light_slider", M::Exact, F::AudioLighting, A::RgbSlider},
    {kValue, L"DPI_slider_", M::Numbered, F::MouseSettings},
    {kValue, L"halvo_DPI_slider_", M::Numbered, F::MouseSettings},
    {kValue, L"pointer_speed_slider", M::Exact, F::MouseSettings},
    {kValue, L"double_click_slider", M::Exact, F::MouseSettings},
    {kValue, L"scroll_speed_slider", M::Exact, F::MouseSettings},
    {kValue, L"repeat_rate_slider", M::Exact, F::KeyboardSystem},
    {kValue, L"key_shake_slider", M::Exact, F::KeyboardSystem},
    {kValue, L"7420_MicIn_slider", M::Exact, F::Headset},
    {kValue, L"7420_MicMoniter_slider", M::Exact, F::Headset},
    {kValue, L"7420_eq_hz_slider_", M::Numbered, F::Headset},

    // Sliders while they move.
    {kMoveValue, L"DPI_slider_", M::Numbered, F::MouseSettings},
    {kMoveValue, L"halvo_DPI_slider_", M::Numbered, F::MouseSettings},

    // Combo boxes.
    {kItemSelect, L"device_profile_combo", M::Exact, F::Profile},
    {kItemSelect, L"keyset_function_combo", M::Exact, F::KeyAssign},
    {kItemSelect, L"keyset_combokey_combo", M::Exact, F::KeyAssign},
    {kItemSelect, L"keyset_gunkey_combo", M::Exact, F::KeyAssign},
    {kItemSelect, L"keyset_macro_combo", M::Exact, F::KeyAssign},
    {kItemSelect, L"keyset_macro_over_combo", M::Exact, F::KeyAssign},
    {kItemSelect, L"keyset_media_combo", M::Exact, F::KeyAssign},
    {kItemSelect, L"keyset_mousedpi_combo", M::Exact, F::KeyAssign},
    {kItemSelect, L"keyset_mousekey_combo", M::Exact, F::KeyAssign},
    {kItemSelect, L"keyset_mouseswing_combo", M::Exact, F::KeyAssign},
    {kItemSelect, L"keyset_mousewheel_combo", M::Exact, F::KeyAssign},
    {kItemSelect, L"keyset_system_combo", M::Exact, F::KeyAssign},
    {kItemSelect, L"light_combo_modeSelect", M::Exact, F::Lighting},
    {kItemSelect, L"light_combo_custommodeSelect", M::Exact, F::Lighting},
    {kItemSelect, L"light_combo_audiomodeSelect", M::Exact, F::Lighting},
    {kItemSelect, L"light_combo_ZZCCmodeSelect", M::Exact, F::Lighting},
    {kItemSelect, L"macro_name_list", M::Exact, F::Macro},
    {kItemSelect, L"macro_action_list", M::Exact, F::Macro},
    {kItemSelect, L"custom_eq_name_combo", M::Exact, F::Headset},
    {kItemSelect, L"Pixel_size_combo_Select", M::Exact, F::ScreenEditor},
    {kItemSelect, L"Screen_tool_combo_Select", M::Exact, F::ScreenEditor},

    // Edits losing the focus.
    {kKillFocus, L"DPI_edit_", M::Numbered, F::MouseSettings},
    {kKillFocus, L"halvo_DPI_edit_", M::Numbered, F::MouseSettings},
    {kKillFocus, L"deng_edit_R", M::Exact, F::Lighting},
    {kKillFocus, L"deng_edit_G", M::Exact, F::Lighting},
    {kKillFocus, L"deng_edit_B", M::Exact, F::Lighting},
    {kKillFocus, L"deng_audioedit_R", M::Exact, F::Lighting},
    {kKillFocus, L"deng_audioedit_G", M::Exact, F::Lighting},
    {kKillFocus, L"deng_audioedit_B", M::Exact, F::Lighting},
    {kKillFocus, L"key_shake_edit", M::Exact, F::KeyboardSystem},
    {kReturn, L"key_shake_edit", M::Exact, F::KeyboardSystem},
    {kKillFocus, L"frame_interval_time_edit", M::Exact, F::ScreenEditor},
    {kKillFocus, L"bullet_delay_eidt", M::Exact, F::Shooting},
    {kKillFocus, L"bullet_x_eidt", M::Exact, F::Shooting},
    {kKillFocus, L"bullet_y_eidt", M::Exact, F::Shooting},
    // The bullet editor stores each change as it is typed.
    {kTextChanged, L"bullet_delay_eidt", M::Exact, F::Shooting},
    {kTextChanged, L"bullet_x_eidt", M::Exact, F::Shooting},
    {kTextChanged, L"bullet_y_eidt", M::Exact, F::Shooting},
    {kKillFocus, L"keyset_keyboard_text_edit", M::Exact, F::KeyAssign},
    {kSetFocus, L"keyset_keyboard_text_edit", M::Exact, F::KeyAssign},
    {kKillFocus, L"keyset_macro_cycle_edit", M::Exact, F::KeyAssign},
    {kKillFocus, L"keyset_mousefire_interval_edit", M::Exact, F::KeyAssign},
    {kKillFocus, L"keyset_mousefire_num_edit", M::Exact, F::KeyAssign},
    {kKillFocus, L"keyset_mouseswing_delay_edit", M::Exact, F::KeyAssign},
    {kKillFocus, L"keyset_mouseswing_num_edit", M::Exact, F::KeyAssign},
    {kKillFocus, L"keyset_mouseswing_speed_edit", M::Exact, F::KeyAssign},
    {kKillFocus, L"keyset_mousewheel_delay_edit", M::Exact, F::KeyAssign},
    {kKillFocus, L"keyset_mousewheel_num_edit", M::Exact, F::KeyAssign},
    {kKillFocus, L"keyset_mousewheel_speed_edit", M::Exact, F::KeyAssign},
    {kKillFocus, L"macro_delay", M::Exact, F::Macro},
    {L"itemactivate", L"macro_action", M::Exact, F::Macro},

    // Colour palettes, picture keys and drag selection.
    {kColour, L"deng_Color_Pallet", M::Exact, F::Lighting},
    {kColour, L"deng_audioColor_Pallet", M::Exact, F::Lighting},
    {kEnter, L"halvoms_key_", M::Numbered, F::DevicePicture},
    {kLeave, L"halvoms_key_", M::Numbered, F::DevicePicture},
    {kDragEnd, L"device_key_light", M::Exact, F::DevicePicture},
    {kDragEnd, L"mouse_device_key_light", M::Exact, F::DevicePicture},

    // The screen upload's progress bar follows the bytes sent.
    {L"timer", L"uploading_progress", M::Exact, F::ScreenEditor},
    // So does a picture import's, the file read.
    {L"timer", L"import_progress", M::Exact, F::ScreenEditor},
};

}  // namespace

namespace ShellRoutes {

// Returns the whole table in declaration order, which is also the order Find scans it in; the span
// refers to static storage.
std::span<const SRoute> All()
{
    return kRoutes;
}

// Tells whether one route's name rule accepts a control name; the notification type is not looked
// at here.
bool Matches(const SRoute& route, std::wstring_view name)
{
    switch (route.match) {
    // Exact: the whole name must equal the route name, compared by NameEquals.
    case ENameMatch::Exact:
        return NameEquals(name, route.name);
    // Prefix: a name is accepted when NameStartsWith finds the route name at its start.
    case ENameMatch::Prefix:
        return NameStartsWith(name, route.name);
    case ENameMatch::Numbered: {
        // Numbered needs at least one character after the prefix: "DPI_slider_" alone fails, while
        // "DPI_slider_3" and "DPI_slider_12" go on to the digit check. The number of digits is not
        // limited here.
        if (!NameStartsWith(name, route.name) || name.size() == route.name.size())
            return false;
        // Every remaining character must be a digit: "key_12" passes, but "key_1a" and
        // "key_butt_keysave" fail.
        for (wchar_t c : name.substr(route.name.size()))
            if (!std::iswdigit(c))
                return false;
        return true;
    }
    }
    // Reached only for a match value outside the three named ones, and such a route matches
    // nothing.
    return false;
}

// Linear search over the table in which the first match wins. The returned pointer points into the
// static table, and null means that no route covers this type and name.
const SRoute* Find(std::wstring_view type, std::wstring_view name)
{
    // Both must match: "DPI_slider_2" finds the MouseSettings row under valuechanged and under
    // movevaluechanged, but nothing under click.
    for (const SRoute& r : kRoutes)
        if (NameEquals(type, r.type) && Matches(r, name))
            return &r;
    // A type with no rows, or a name that no row of that type accepts, ends here with null.
    return nullptr;
}

// Gives the readable name of a feature, looked up by its enum value.
const char* FeatureName(EFeature feature)
{
    // Index i names the feature whose value is i, so the entries follow EFeature's order: index 0
    // is "shell" and index 12 is "screen editor".
    static const char* const kNames[] = {"shell", "device list", "feature tab", "profile", "restore defaults", "synchronised lighting",
        "lighting", "audio lighting", "key assignment", "device picture", "macro", "shooting", "screen editor",
        "keyboard system", "mouse settings", "headset", "settings", "skin", "desktop settings"};
    // The build stops if a feature is added without a name here, or a name without a feature,
    // because the counts must agree; the order is not checked.
    static_assert(std::size(kNames) == static_cast<size_t>(EFeature::Count));
    // Casting to size_t turns a negative value into a huge index, so that value falls to "?" just
    // as Count or any larger value does.
    const auto i = static_cast<size_t>(feature);
    return i < std::size(kNames) ? kNames[i] : "?";
}

}  // namespace ShellRoutes
