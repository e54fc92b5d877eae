#pragma once
// What the program's control interface offers, in plain types: the program
// implements IControlHandler, CControlBusExport puts it on the session bus,
// and vantoli-cli speaks it from the other end (or calls it directly when it
// works alone).
#include <cstdint>
#include <functional>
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
    // Stable English names, whatever the window's language.
    std::vector<std::string> modeNames;
    // The same modes as the window shows them.
    std::vector<std::string> modeLabels;
};

// Integers as the caller gave them, so that a refusal can quote them.
struct SControlLightingChange {
    std::optional<int64_t> mode;
    std::optional<std::string> modeName;   // a name of modeNames, any letter case
    std::optional<int64_t> brightness;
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
    // Arguments of the wrong D-Bus type (the bus's own name for it).
    static constexpr const char* kErrInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

    // Text from a caller as a refusal quotes it: in double quotes, at most
    // the first kQuoteMax characters (UTF-8), "..." after a cut. An error
    // must not hand a huge argument back.
    static constexpr size_t kQuoteMax = 64;
    static std::string Quote(const std::string& text)
    {
        size_t end = 0;
        // A character is a lead byte and at most three continuation bytes,
        // also in text that is not UTF-8.
        for (size_t chars = 0; end < text.size() && chars < kQuoteMax; ++chars) {
            ++end;
            for (int more = 0; more < 3 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++more)
                ++end;
        }
        return "\"" + text.substr(0, end) + (end < text.size() ? "...\"" : "\"");
    }

    // A change is answered once: on the UI thread, when it is in effect (or
    // replaced by a newer value of the same setting), or with why not.
    using FDone = std::function<void(const SControlError&)>;

    virtual ~IControlHandler() = default;

    // False while the devices present at start are still connecting: a call
    // that needs them may wait a little instead of missing them.
    virtual bool IsSettled() = 0;
    virtual std::vector<SControlDevice> ListDevices() = 0;
    virtual SControlError GetLighting(int device, SControlLighting& out) = 0;
    virtual void SetLighting(int device, const SControlLightingChange& change, FDone done) = 0;
    virtual SControlError GetDpi(int device, SControlDpi& out) = 0;
    // Makes stage active; with dpi > 0 the stage first takes that value.
    virtual void SetDpiStage(int device, int stage, int dpi, FDone done) = 0;
    virtual SControlError ListProfiles(int device, SControlProfiles& out) = 0;
    // Starts a switch; the profile is bound after the drop-down's switch
    // delay, when IsProfileBound says so.
    virtual SControlError SwitchProfile(int device, const std::string& profile) = 0;
    virtual bool IsProfileBound(int device, const std::string& profile) = 0;
    virtual SControlError ExportProfile(int device, const std::string& profile, const std::string& path) = 0;
    virtual SControlError ImportProfile(int device, const std::string& path, std::string& newName) = 0;
};
