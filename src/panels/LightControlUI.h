#pragma once
// The lighting panel of a device page ("LightControlItem"): effect mode,
// brightness, speed, direction, colour or seven-colour cycling and, on the
// keyboard, the custom colour group, the mode-17 option and the audio light.
// The panel only shows values and enables, disables, shows or hides its
// groups per device kind and mode; the main window routes every change,
// reads the new value here and writes it into the device.
#include "profiles/ProfileRecords.h"
#include "ui/HorizontalLayout.h"
#include "ui/UiTypes.h"

#include <stdexcept>
#include <string>
#include <vector>

class CComboUI;
class CEditUI;
class CPelluxUSBDevice;

class CLightControlUI : public CHorizontalLayoutUI {
public:
    // Device kinds as the panel knows them.
    static constexpr int kKindKeyboard = 1;
    static constexpr int kKindMouse = 2;
    static constexpr int kKindMousePad = 3;
    static constexpr int kKindHeadsetLike = 4;
    static constexpr int kKindFive = 5;
    static constexpr int kKindHeadset = 7;
    static constexpr int kItemHeight = 30;
    static constexpr int kPresetCount = 12;
    static constexpr int kLevelMax = 4;

    // Raised by the audio-light show and read when a control is missing.
    class CMissingControl : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    std::wstring GetClass() const override { return L"LightControl"; }
    void* GetInterface(std::wstring_view name) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;

    // The panel inside a device page, or null.
    static CLightControlUI* Of(CControlUI* page);
    // The panel's kind for a device's model code (0 when it has no light).
    static int KindOfModel(uint32_t modelCode);
    // The shipped mode list number of a kind in "default_light.json".
    static int ModeListOfKind(int kind);

    void SetDeviceKind(int kind) { m_kind = kind; }
    int DeviceKind() const { return m_kind; }
    // Whether "deng_same_mode" may show (more than one device shown).
    void SetSameModeAllowed(bool on);
    bool IsSameModeAllowed() const { return m_sameModeAllowed; }

    // Rebuilds the mode combo: one 30-pixel item per mode, text and user data
    // the mode's language key, hidden when not visible; slider ranges 0..max.
    void FillModes(const std::vector<std::wstring>& names, const std::vector<bool>& visible, int brightnessMax,
                   int speedMax);
    // The mode list of kind's shipped list (from the default data folder).
    void FillModesOfKind(int kind, const std::wstring& defaultLightFile);
    int ModeCount();

    // The record into the controls, then the mode's control groups.
    void ShowLight(const LightRecord& light);
    // Everything a device page shows: kind, modes, light record and, for a
    // keyboard, the audio light and the custom group.
    void ShowDevice(CPelluxUSBDevice& device);
    // The control groups of a mode for the panel's kind.
    void ApplyModeGroups(int mode);

    // Values of the controls.
    int GetMode();
    int GetBrightness();
    int GetSpeed();
    bool IsSevenColour();
    void SetSevenColour(bool on);
    int GetCustomGroup();
    void SelectCustomGroup(int group);
    int GetZZCCMode();
    UiColor GetPaletteColour();
    // The background colour of "color_option_" + n; 0 when there is none.
    UiColor GetPresetColour(int n);
    UiColor GetAudioPresetColour(int n);
    // The decimal text of a colour edit (0 red, 1 green, 2 blue): above 255
    // becomes 255, empty or not a number 0; the edit is rewritten with it.
    int ReadColourEdit(int component);
    // Edits, palette and swatch show the colour.
    void ShowColour(uint8_t red, uint8_t green, uint8_t blue);

    // The audio light: show it, or read it back from the controls. With
    // updateColour the swatch's colour becomes the foreground or background
    // colour by the colour-type flag that was read.
    void ShowAudioLight(const AudioLightRecord& audio);
    AudioLightRecord ReadAudioLight(const AudioLightRecord& current, bool updateColour);
    int ReadAudioColourEdit(int component);
    UiColor GetAudioPaletteColour();
    void ShowAudioColour(uint8_t red, uint8_t green, uint8_t blue);

    CControlUI* Child(const wchar_t* name);

private:
    CComboUI* Combo(const wchar_t* name);
    void Enable(const wchar_t* name, bool on);
    void Show(const wchar_t* name, bool on);
    void SetCheck(const wchar_t* name, bool on);
    bool IsChecked(const wchar_t* name);
    void SetDirectionTexts(const wchar_t* left, const wchar_t* right);
    int ReadEdit(const wchar_t* name);
    static std::wstring Decimal(int v) { return std::to_wstring(v); }

    int m_kind = kKindKeyboard;
    bool m_sameModeAllowed = false;
    int m_filledKind = 0;
    bool m_built = false;
};
