#pragma once
// The main window: the application shell (CShellWnd: start-up, routing,
// tray, language) plus the device layer: the device list kept by the
// discovery thread, one device object per kind and connection with its list
// item and power control, and the UI-thread handling of arrivals, losses and
// link changes, through the shell's device hooks.
#include "app/AudioRoutes.h"
#include "app/HostLightResume.h"
#include "app/ControlBus.h"
#include "app/KeySetRoutes.h"
#include "app/MacroRoutes.h"
#include "app/KeyboardRoutes.h"
#include "app/ShootRoutes.h"
#include "app/LightingRoutes.h"
#include "app/MouseRoutes.h"
#include "app/ScreenRoutes.h"
#include "app/ShellWnd.h"
#include "app/SyncLightRoutes.h"
#include "devices/DeviceDiscovery.h"
#include "devices/DeviceTables.h"

#include <array>
#include <string>
#include <vector>

class CPelluxUSBDevice;
class CDeviceOptionUI;
class CDeviceProfileUI;
class CMpDevicePowerUI;

class CMainWnd : public CShellWnd {
public:
    static constexpr UINT kMsgInterfaceArrived = CDeviceDiscovery::kMsgInterfaceArrived;  // 0xC12
    static constexpr UINT kMsgInterfaceLost = CDeviceDiscovery::kMsgInterfaceLost;        // 0xC13
    static constexpr UINT kMsgLinkState = 0xD03;

    explicit CMainWnd(SShellOptions options = {}, std::wstring skinFile = L"XML_MAIN");
    ~CMainWnd() override;

    std::wstring GetSkinFile() override { return m_skinFile; }
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    LRESULT OnDestroy(bool& handled) override;
    // The builder callback: the device classes and the custom controls.
    CControlUI* CreateControl(const std::wstring& className) override;

    // Device layer start and stop. The shell's "windowinit" creates the mouse
    // and keyboard objects and starts discovery (useUdev: wake on hidraw events).
    void SetUseUdev(bool on) { m_useUdev = on; }
    void StopDeviceLayer();

    // The shell's device hooks.
    void OnWindowInitDevices() override;
    void StartDiscoveryThread() override;
    void OnInterfaceArrived(int row) override;
    void OnInterfaceLost(int row) override;
    CPelluxUSBDevice* CreateDeviceObject(int kind, int row);
    void ShowDeviceItem(int index, bool shown, bool select);
    void HideDeviceItem(int index);
    CPelluxUSBDevice* FindSelectedDevice();
    // 0xD03: the item of that kind's device shows (linked) or hides.
    void OnDeviceLinkState(int kind, bool linked) override;
    // "No_device_Link" is shown when no item is shown.
    void RefreshNoDeviceLink();
    // On resume: closes what went and opens what came while the system slept.
    void ReconcileDevices();
    bool HasShownDevice() const override { return ShownCount() > 0; }
    // Every keyboard and mouse (the devices with a power display).
    void SetPollPaused(bool paused) override;
    void SetDevicesWindowActive(bool active) override;
    void SetHostLightingAll(bool on) override;
    std::vector<SDeviceKindReport> SupportedDeviceKinds() const override;

    // The profile panel of a device's view, or null.
    static CDeviceProfileUI* ProfilePanelOf(CPelluxUSBDevice* device);

    const std::vector<CPelluxUSBDevice*>& Devices(int kind) const { return m_devices[static_cast<size_t>(kind)]; }
    const std::vector<CMpDevicePowerUI*>& PowerControls() const { return m_powerControls; }
    const std::vector<CDeviceOptionUI*>& DeviceItems() const { return m_items; }
    CScreenRoutes& ScreenRoutes() { return m_screenRoutes; }
    int ItemIndexOf(const CPelluxUSBDevice* device) const;
    CDeviceDiscovery& Discovery() { return m_discovery; }
    bool IsMoreThanOneDeviceShown() const { return m_moreThanOneShown; }
    bool IsFirstScanDone() const { return m_firstScanDone; }
    // The control interface the bus and vantoli-cli use.
    CControlBus& ControlBus() { return m_controlBus; }
    CSyncLightRoutes& SyncLightRoutes() { return m_syncRoutes; }
    // Host-only lighting back after a resume or a re-enumeration.
    CHostLightResume& HostLightResume() { return m_hostLightResume; }
    // The base name of the profile files handed to new device objects.
    void SetProfileBaseName(const std::wstring& name) { m_profileBaseName = name; }

    // The settings window ("setbtn", menu "setwnd_menu") and the about
    // window (menu "about_menu").
    void OnSettingsNotify(TNotifyUI& msg);
    // The firmware versions of the first three device list items (0: none there).
    std::array<uint32_t, 3> DeviceFirmwareVersions();
    // The audio helper link (started by the program, not by tests).
    CAudioRoutes& AudioRoutes() { return m_audioRoutes; }

protected:
    // The keyboard page's polling-rate options share their names with the
    // mouse settings and so their routing row: the keyboard takes those of
    // its own page after the row's handler has run.
    bool OnFeatureNotify(EFeature feature, TNotifyUI& msg) override;
    void RefreshDeviceTexts() override;
    // Captured keys and mouse buttons: key assignment and the macro recorder.
    void OnHookMessage(const std::string& name, WPARAM wParam, LPARAM lParam) override;
    // The four game messages: game event lighting.
    void OnGameMessage(const std::string& name, WPARAM wParam, LPARAM lParam) override;

    // The shell's extra windows (settings, colour picker, ...) follow the
    // device list: shown while an item is shown, closed when the selected one goes.
    virtual void ShowExtraWindows(bool show) { (void)show; }
    virtual void CloseExtraWindows() { CloseChildWindows(); }

private:
    // Feature handlers of the device list, the feature tabs and the profile
    // panel, reached from the routing tables.
    void OnDeviceListNotify(TNotifyUI& msg);
    void OnFeatureTabNotify(TNotifyUI& msg);
    void OnProfileNotify(TNotifyUI& msg);
    // Shows the device page and the power page of a device-list item.
    void ShowItemPages(CDeviceOptionUI* item);

    // The row a device object is known by: the cable row for a receiver row,
    // the vendor row for a consumer-control row.
    static int IdentityRowOf(int row);
    static int VendorRowOf(int row);
    static int KindOfModel(uint16_t model);
    CPelluxUSBDevice* FindDeviceByIdentity(int kind, int identityRow) const;
    void OpenVendor(int row, CPelluxUSBDevice* device);
    void SwitchConnection(CPelluxUSBDevice* device, int cableRow, int receiverRow);
    void CloseDevice(CPelluxUSBDevice* device);
    // The device's command channel is open on this row's interface.
    static bool IsRowInUse(int row, CPelluxUSBDevice* device);
    CControlUI* Find(const wchar_t* name) const { return m_pm.TryFindControl(name); }
    int ShownCount() const;

    std::wstring m_skinFile;
    std::wstring m_profileBaseName;
    CDeviceDiscovery m_discovery;
    std::array<std::vector<CPelluxUSBDevice*>, DeviceTables::kKindCount> m_devices;
    std::vector<CMpDevicePowerUI*> m_powerControls;
    std::vector<CDeviceOptionUI*> m_items;
    bool m_useUdev = true;
    bool m_moreThanOneShown = false;
    bool m_firstScanDone = false;
    bool m_devicesCreated = false;
    CKeyboardRoutes m_keyboardRoutes{*this};
    CShootRoutes m_shootRoutes{*this};
    CLightingRoutes m_lightingRoutes{*this};
    CAudioRoutes m_audioRoutes{*this};
    CMouseRoutes m_mouseRoutes{*this};
    CSyncLightRoutes m_syncRoutes{*this};
    CScreenRoutes m_screenRoutes{*this};
    CKeySetRoutes m_keySetRoutes{*this};
    CMacroRoutes m_macroRoutes{*this};
    CHostLightResume m_hostLightResume{*this};
    CControlBus m_controlBus{*this};  // outside control on the session bus
};
