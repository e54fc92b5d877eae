#pragma once
// The mouse's settings pages: five DPI stages (value, colour, enabled,
// active), the polling rate and the pointer options of the bound profile.
// A thin view over the mouse device object: it finds its controls in the
// mouse's page by name, shows the device's values and turns each user
// action into a profile change, a save and, for the DPI stages and the
// polling rate, a configuration write to the mouse.
#include "ui/UiTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CPelluxMouseDevice;
class CControlUI;
class CWindowWnd;

// DPI of slider positions: lowest + position x step; the sensor 0x3325 takes
// 200 DPI per position above position 48.
struct SDpiScale {
    static constexpr int kTwoSlopeSensor = 0x3325;
    static constexpr int kKnee = 48;
    static constexpr int kUpperStep = 200;
    int step = 0;
    int lowest = 0;
    int highest = 0;  // highest slider position
    int sensor = 0;

    int DpiOf(int position) const;
    // The position of a typed DPI value: below the lowest DPI counts as the
    // lowest; above the knee of the two-slope sensor the upper slope is
    // inverted from the knee's own DPI, so that every shown value types back
    // to its position. Never above the highest position.
    int PositionOf(int dpi) const;
    int HighestDpi() const { return DpiOf(highest); }
};

class CMouseSettingPanel {
public:
    static constexpr int kStages = 5;
    static constexpr int kPollingRates = 5;
    static constexpr const wchar_t* kActiveThumb = L"Control/SliderBar1_Thumb.png";
    static constexpr const wchar_t* kThumb = L"Control/SliderBar2_Thumb.png";

    explicit CMouseSettingPanel(CPelluxMouseDevice& mouse) : m_mouse(mouse) {}

    SDpiScale Scale() const;
    // Every stage, the polling rate and the pointer options, from the device.
    void Show();
    void ShowStage(int n);
    // Stage n's row and enable check follow on; the last enabled check left
    // cannot be cleared. Stores the stage's flag (no save, no write).
    void EnableStage(int n, bool on);
    // One user action of the settings pages; false when it is not one.
    bool OnNotify(const std::wstring& type, const std::wstring& name, uintptr_t wParam);

    // Opens the colour picker: the colour (0xAARRGGBB) in and out; true on OK.
    using ColourPicker = std::function<bool(CWindowWnd* owner, uint32_t& colour)>;
    static void SetColourPicker(ColourPicker picker);
    // The desktop's mouse settings program as argv (absolute path first), or
    // empty when none is installed. path: the search path ($PATH when empty).
    static std::vector<std::string> FindDesktopMouseSettings(const std::string& path = {});
    // Starts it without a shell, detached; false when there is none or it
    // could not be started.
    static bool OpenDesktopMouseSettings(const std::string& path = {});

private:
    CControlUI* Find(const std::wstring& name) const;
    void StoreStagePosition(int n, int position);
    void Commit(bool toMouse);
    int SliderValue(const wchar_t* name) const;

    CPelluxMouseDevice& m_mouse;
};
