#pragma once
// The main window's routing tables: for each notification type, the control
// names (or name prefixes) that lead somewhere, and where. A row leads either
// to an action of the shell itself or to a feature; the main window calls the
// handler registered for that feature (CShellWnd::SetFeatureHandler). A
// notification whose name is in no row goes on to the toolkit only.
#include <span>
#include <string_view>

enum class EFeature {
    Shell,           // title bar, lighting-control status: handled by the shell
    DeviceList,      // the device list: selecting a device
    FeatureTab,      // the nine feature tabs of a device view
    Profile,         // the profile panel's commands and drop-down
    RestoreDefaults, // the selected device's settings back to the shipped ones
    SyncLight,       // a device joins or leaves synchronised lighting
    Lighting,        // the lighting panel, its audio-light controls included
    AudioLighting,   // the audio recorder's sliders and the audio style window
    KeyAssign,
    DevicePicture,   // hover and drag selection on a device picture
    Macro,
    Shooting,
    ScreenEditor,
    KeyboardSystem,
    MouseSettings,
    Headset,
    Settings,
    Skin,
    DesktopSettings, // the desktop's own keyboard and mouse settings
    Count
};

// What the shell does itself for rows of EFeature::Shell.
enum class EShellAction { None, Close, NoDeviceOk, Minimize, Maximize, Restore, LightStatus, RgbSlider };

enum class ENameMatch {
    Exact,     // the whole name
    Numbered,  // the prefix followed by a decimal number only ("key_12")
    Prefix,    // the prefix followed by anything
};

struct SRoute {
    std::wstring_view type;  // notification type
    std::wstring_view name;  // name or prefix
    ENameMatch match;
    EFeature feature;
    EShellAction action = EShellAction::None;
};

namespace ShellRoutes {

// Every row, all notification types.
std::span<const SRoute> All();
// Whether a row takes a control name (letter case ignored).
bool Matches(const SRoute& route, std::wstring_view name);
// The row of a notification, or null. Rows of one type never overlap on a
// shipped name (the routing test checks that).
const SRoute* Find(std::wstring_view type, std::wstring_view name);
const char* FeatureName(EFeature feature);

}  // namespace ShellRoutes
