#pragma once
// Control of the running program from outside (vantoli-cli, scripts): list
// the devices, read and change lighting and DPI stages, list, switch, export
// and import profiles. Every change goes the way a click goes: the control of
// the device's page takes the value and raises its notification, so the main
// window's routing runs the same handler (store, save, apply, write to the
// device) and the window shows the new value. Everything runs on the UI
// thread.
//
// Start() also exports it on the session bus (CControlBusExport) as the
// versioned interface org.vantoli.Vantoli.Control1. Files are read and
// written only inside the user data folder: a caller on the bus must not make
// the program write elsewhere.
#include "platform/ControlInterface.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CMainWnd;
class CPelluxMouseDevice;
class CPelluxUSBDevice;
class CControlBusExport;

class CControlBus : public IControlHandler {
public:
    explicit CControlBus(CMainWnd& wnd);
    ~CControlBus() override;
    CControlBus(const CControlBus&) = delete;
    CControlBus& operator=(const CControlBus&) = delete;

    // Exports the interface on the session bus (busAddress empty: the bus of
    // the environment). False without a bus.
    bool Start(const std::string& busAddress = {});
    void Stop();

    std::vector<SControlDevice> ListDevices() override;
    SControlError GetLighting(int device, SControlLighting& out) override;
    SControlError SetLighting(int device, const SControlLightingChange& change) override;
    SControlError GetDpi(int device, SControlDpi& out) override;
    SControlError SetDpiStage(int device, int stage, int dpi) override;
    SControlError ListProfiles(int device, SControlProfiles& out) override;
    SControlError SwitchProfile(int device, const std::string& profile) override;
    bool IsProfileBound(int device, const std::string& profile) override;
    SControlError ExportProfile(int device, const std::string& profile, const std::string& path) override;
    SControlError ImportProfile(int device, const std::string& path, std::string& newName) override;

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
    // The mouse at index, or null with the error (no such device, or not a mouse).
    CPelluxMouseDevice* Mouse(int index, SControlError& error);
    // The device's item selected as a click on it would; handlers that act on
    // the selected device need this.
    void SelectDevice(CPelluxUSBDevice& device);

    CMainWnd& m_wnd;
    std::unique_ptr<CControlBusExport> m_export;
};
