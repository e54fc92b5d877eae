#pragma once
// Control of the running program from outside (vantoli-cli, scripts): list
// the devices, read and change lighting and DPI stages, list, switch, export
// and import profiles. Every change goes the way a click goes: the control of
// the device's page takes the value and raises its notification, so the main
// window's routing runs the same handler (store, save, apply, write to the
// device) and the window shows the new value. Everything runs on the UI
// thread.
//
// Start() also exports it on the session bus as the versioned interface
// org.vantoli.Vantoli.Control1 at /org/vantoli/Vantoli/Control, beside the
// program's name org.vantoli.Vantoli. Files are read and written only inside
// the user data folder: a caller on the bus must not make the program write
// elsewhere.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CMainWnd;
class CPelluxUSBDevice;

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

class CControlBus {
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

    explicit CControlBus(CMainWnd& wnd);
    ~CControlBus();
    CControlBus(const CControlBus&) = delete;
    CControlBus& operator=(const CControlBus&) = delete;

    // Exports the interface on the session bus (busAddress empty: the bus of
    // the environment) and owns the program's name there unless this
    // connection owns it already. False without a bus.
    bool Start(const std::string& busAddress = {});
    void Stop();

    std::vector<SControlDevice> ListDevices();
    SControlError GetLighting(int device, SControlLighting& out);
    SControlError SetLighting(int device, const SControlLightingChange& change);
    SControlError GetDpi(int device, SControlDpi& out);
    // Makes stage active; with dpi > 0 the stage first takes that value.
    SControlError SetDpiStage(int device, int stage, int dpi);
    SControlError ListProfiles(int device, SControlProfiles& out);
    // The profile is bound after the drop-down's switch delay; done runs
    // then (on the UI thread), or at once when the call is refused.
    void SwitchProfile(int device, const std::string& profile, std::function<void(const SControlError&)> done);
    SControlError ExportProfile(int device, const std::string& profile, const std::string& path);
    SControlError ImportProfile(int device, const std::string& path, std::string& newName);

    // The absolute path inside the user data folder that path names, with
    // symbolic links resolved; refused when path is relative, has a ".."
    // part, or leads (through links too) outside the folder. For writing the
    // folder of the file must exist and the file must not be a link.
    static SControlError CheckDataPath(const std::string& path, bool forWriting, std::string& resolved);
    // "#12ab4F" or "12ab4F" -> 0x12AB4F.
    static std::optional<uint32_t> ParseColour(const std::string& text);
    static const char* KindName(int kindIndex);

private:
    CPelluxUSBDevice* Device(int index, SControlError& error);
    // The device's item selected as a click on it would; handlers that act on
    // the selected device need this.
    void SelectDevice(CPelluxUSBDevice& device);

    struct SBus;
    CMainWnd& m_wnd;
    std::unique_ptr<SBus> m_bus;
};
