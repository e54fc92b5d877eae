#pragma once
// What the program's control interface offers, in plain types: the program
// implements IControlHandler, CControlBusExport puts it on the session bus,
// and vantoli-cli speaks it from the other end (or calls it directly when it
// works alone).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A refused or failed call: a D-Bus error name and a message for people.
struct SControlError {
    std::string name;     // empty: no error
    std::string message;
    explicit operator bool() const { return !name.empty(); }
};

struct SControlDevice {
    int index = 0;             // the device list item; stable while the program runs
    std::string kind;          // "keyboard", "mouse", "mousepad", "headset"
    std::string connection;    // "cable" or "receiver"
    uint32_t model = 0;        // model code
    bool selected = false;     // the device shown in the window
};

struct SControlLighting {
    int mode = 0;
    int brightness = 0;
    int brightnessMax = 0;
    int speed = 0;
    bool multiColour = false;
    uint32_t colour = 0;                   // 0xRRGGBB
    // Index = mode number; empty for a mode the device does not offer.
    std::vector<std::string> modeNames;
};

struct SControlLightingChange {
    std::optional<int> mode;
    std::optional<int> brightness;
    std::optional<std::string> colour;     // "#RRGGBB" or "RRGGBB"
};

struct SControlDpi {
    int active = 0;                        // stage 0..4
    std::vector<int> dpi;                  // per stage
    std::vector<bool> enabled;
    int lowest = 0;
    int highest = 0;
};

struct SControlProfiles {
    std::vector<std::string> names;
    int selected = -1;                     // the bound profile
};

class IControlHandler {
public:
    static constexpr const char* kServiceName = "org.vantoli.Vantoli";
    static constexpr const char* kObjectPath = "/org/vantoli/Vantoli/Control";
    static constexpr const char* kInterface = "org.vantoli.Vantoli.Control1";
    static constexpr uint32_t kVersion = 1;

    // Error names.
    static constexpr const char* kErrNoSuchDevice = "org.vantoli.Vantoli.Control1.Error.NoSuchDevice";
    static constexpr const char* kErrInvalidArgument = "org.vantoli.Vantoli.Control1.Error.InvalidArgument";
    static constexpr const char* kErrNotSupported = "org.vantoli.Vantoli.Control1.Error.NotSupported";
    static constexpr const char* kErrNoSuchProfile = "org.vantoli.Vantoli.Control1.Error.NoSuchProfile";
    static constexpr const char* kErrPathRefused = "org.vantoli.Vantoli.Control1.Error.PathRefused";
    static constexpr const char* kErrFailed = "org.vantoli.Vantoli.Control1.Error.Failed";

    virtual ~IControlHandler() = default;

    virtual std::vector<SControlDevice> ListDevices() = 0;
    virtual SControlError GetLighting(int device, SControlLighting& out) = 0;
    virtual SControlError SetLighting(int device, const SControlLightingChange& change) = 0;
    virtual SControlError GetDpi(int device, SControlDpi& out) = 0;
    // Makes stage active; with dpi > 0 the stage first takes that value.
    virtual SControlError SetDpiStage(int device, int stage, int dpi) = 0;
    virtual SControlError ListProfiles(int device, SControlProfiles& out) = 0;
    // Starts a switch; the profile is bound after the drop-down's switch
    // delay, when IsProfileBound says so.
    virtual SControlError SwitchProfile(int device, const std::string& profile) = 0;
    virtual bool IsProfileBound(int device, const std::string& profile) = 0;
    virtual SControlError ExportProfile(int device, const std::string& profile, const std::string& path) = 0;
    virtual SControlError ImportProfile(int device, const std::string& path, std::string& newName) = 0;
};
