#pragma once
// Control of the running program from outside (vantoli-cli, scripts): list
// the devices, read and change lighting and DPI stages, list, switch, export
// and import profiles. Every change goes the way a click goes: the control of
// the device's page takes the value and raises its notification, so the main
// window's routing runs the same handler (store, save, apply, write to the
// device) and the window shows the new value. Everything runs on the UI
// thread.
//
// Changes from outside go through a coalescer: the newest value of each
// setting of each device wins and is applied (and so saved) at most once
// per kApplyIntervalMs, however fast a script calls; each call is answered
// when its value is in effect.
//
// Start() also exports it on the session bus (CControlBusExport) as the
// versioned interface org.vantoli.Vantoli.Control1. Files are read and
// written only inside the user data folder: a caller on the bus must not make
// the program write elsewhere.
#include "devices/ChangeCoalescer.h"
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

    static constexpr int kApplyIntervalMs = 50;

    // Exports the interface on the session bus (busAddress empty: the bus of
    // the environment). False without a bus. Nothing to do once attached.
    bool Start(const std::string& busAddress = {});
    // Serves an export made before the window (it was on the bus before the
    // program took its name); detached again by Stop.
    void Attach(CControlBusExport& external);
    void Stop();
    // Applies the changes still pending, before the devices go away.
    void FlushChanges() { m_changes.Flush(); }
    // The main window's timer kTimerControlChanges fired.
    void OnApplyTimer();

    // The first scan is done and every device it showed has been read.
    bool IsSettled() override;
    std::vector<SControlDevice> ListDevices() override;
    SControlError GetLighting(int device, SControlLighting& out) override;
    void SetLighting(int device, const SControlLightingChange& change, FDone done) override;
    SControlError GetDpi(int device, SControlDpi& out) override;
    void SetDpiStage(int device, int stage, int dpi, FDone done) override;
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
    // The settings the coalescer keeps apart; stage DPIs from kDpiOfStage0 on.
    enum ESetting : int { kMode, kBrightness, kColour, kActiveStage, kDpiOfStage0 };
    using SValues = CChangeCoalescer::SValues;

    SControlError CheckLighting(int index, const SControlLightingChange& change, std::vector<std::pair<int, int64_t>>& values);
    SControlError CheckDpiStage(int index, int stage, int dpi);
    // One device's newest values, as the user would give them.
    SControlError Apply(int index, const SValues& values);
    SControlError ApplyLighting(CPelluxUSBDevice& device, const SValues& values);
    SControlError ApplyDpi(int index, const SValues& values);
    CPelluxUSBDevice* Device(int index, SControlError& error);
    // The mouse at index, or null with the error (no such device, or not a mouse).
    CPelluxMouseDevice* Mouse(int index, SControlError& error);
    // The device's item selected as a click on it would; handlers that act on
    // the selected device need this.
    void SelectDevice(CPelluxUSBDevice& device);

    CMainWnd& m_wnd;
    std::unique_ptr<CControlBusExport> m_export;
    CControlBusExport* m_attached = nullptr;
    bool m_settled = false;
    CChangeCoalescer m_changes;
};
