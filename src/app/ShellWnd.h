#pragma once
// The application shell of the main window: title bar, tray icon, thread
// slots and their shutdown, the routing of notifications, window messages
// and timers, the lighting-control handshake with other programs, suspend
// and resume, key capture and the UI language. The device side of the main
// window (discovery, the device lists and pages) derives from this class and
// fills in the device hooks below; each does nothing here.
#include "app/DeviceHook.h"
#include "app/ShellRoutes.h"
#include "app/SkinObserver.h"
#include "app/SyncLight.h"
#include "app/ThreadSlots.h"
#include "ui/TrayIcon.h"
#include "ui/WindowImplBase.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CDesktopMessenger;
class CSleepWatcher;
class CMenuWnd;
struct SDesktopMessage;

// Where the shell listens; empty addresses mean the buses of the session.
struct SShellOptions {
    std::string sessionBus;
    std::string systemBus;
    bool useSessionBus = true;   // lighting handshake and device report
    bool useSystemBus = true;    // suspend and resume from logind
    bool startThreads = true;    // the worker threads of "windowinit"
};

// One device kind of the report to "DadoVeze".
struct SDeviceKindReport {
    uint32_t vendorId = 0;
    uint32_t productId = 0;
    uint32_t modelCode = 0;
};

class CShellWnd : public WindowImplBase, public IQueryControlText, public CSkinReceiver {
public:
    explicit CShellWnd(SShellOptions options = {});
    ~CShellWnd() override;

    std::wstring GetWindowClassName() const override { return L"MainWnd"; }
    std::wstring GetSkinFile() override { return L"XML_MAIN"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    CControlUI* CreateControl(const std::wstring& className) override;
    LRESULT HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) override;
    LRESULT OnDestroy(bool& handled) override;
    std::wstring QueryControlText(const std::wstring& key, const std::wstring& type) override;
    // A new background from the skin picker: shown on "root". 1 when taken.
    int OnSkinChanged(SkinChangedParam param) override;

    // Creates the main window (800 x 572, centred). False without a platform.
    bool CreateMainWindow();

    // Replaces every font of the window with the fixed set of one family.
    void SetUiFontFamily(const std::wstring& family);
    // The face the font set uses: "Source Sans 3" where installed, else a
    // face that has the CJK glyphs.
    static std::wstring PickUiFontFamily();
    // False when nothing changed (same index, or no such entry).
    bool SwitchLanguage(int index);
    int GetLanguageIndex() const { return m_languageIndex; }
    // The translation of a key through the hidden label "str_test".
    std::wstring TranslateKey(const std::wstring& key);

    // The lighting-control flag and its toggle ("control_light_status").
    bool ControlsLighting() const { return m_controlsLighting; }
    void SetLightingControl(bool on, bool announce);
    bool IsSystemAwake() const { return m_systemAwake; }
    // The primary screen's full size in pixels, taken at "windowinit".
    int ScreenWidth() const { return m_screenWidth; }
    int ScreenHeight() const { return m_screenHeight; }

    // Registered message numbers, for the device side and tests.
    UINT RegisteredMessage(const std::string& name) const;
    CThreadSlots& Threads() { return m_threads; }
    CDeviceHook& Hook() { return m_hook; }
    CSyncLight& SyncLight() { return m_syncLight; }
    // Synchronised lighting, called on its thread (slot 8): whether any device
    // takes part, and the value for every light of every taking-part device.
    // Set before "windowinit"; a derived window that sets them stops the
    // thread slots (StopShellThreads) before its own members go, or lets the
    // functions own what they use. The thread sleeps while no device takes
    // part: SyncLight().Wake() makes it look again at once.
    void SetSyncLightSink(std::function<bool()> active, std::function<void(uint32_t)> write)
    {
        m_syncActive = std::move(active);
        m_syncWrite = std::move(write);
    }
    void StopShellThreads() { m_threads.StopAll(1000); }
    void SyncLightThread(const CEvent& stop);
    CTrayIcon& Tray() { return m_tray; }
    // The tray icon's picture: logo.png of the skin folder, as a full path.
    static std::wstring TrayIconFile();
    // Feature code takes the notifications of its routing rows here (one
    // handler per feature; a second replaces the first). The handler runs on
    // the UI thread and finds the selected device itself.
    using FeatureHandler = std::function<void(TNotifyUI&)>;
    void SetFeatureHandler(EFeature feature, FeatureHandler handler);
    bool HasFeatureHandler(EFeature feature) const;

    // Makes the window visible and brings it to the front (second start).
    void BringToFront();
    // Messages from other programs refused so far.
    int RefusedMessageCount() const { return m_refusedMessages; }
    // Shuts the program down as the tray menu's "exit" does.
    void Exit();
    // Runs when the window is destroyed (the program's entry ends its loop here).
    std::function<void()> onDestroyed;

protected:
    // Device hooks for the device side of the main window.
    virtual void OnWindowInitDevices() {}                 // fill the device list, create device objects
    virtual void StartDiscoveryThread() {}                // thread slot 0
    virtual void SetHostLightingAll(bool on) { (void)on; }
    virtual void OnInterfaceArrived(int row) { (void)row; }
    virtual void OnInterfaceLost(int row) { (void)row; }
    virtual void OnDeviceLinkState(int kind, bool linked) { (void)kind; (void)linked; }
    virtual void SetPollPaused(bool paused) { (void)paused; }
    virtual void SetDevicesWindowActive(bool active) { (void)active; }
    virtual bool HasShownDevice() const { return false; }
    virtual void RefreshDeviceTexts() {}
    virtual std::vector<SDeviceKindReport> SupportedDeviceKinds() const { return {}; }
    // A notification whose routing row leads to a feature: calls the
    // handler registered for it; false when there is none.
    virtual bool OnFeatureNotify(EFeature feature, TNotifyUI& msg);
    // "closebtn".
    virtual void OnCloseButton();
    // Registered hook and game messages (already filtered by the awake flag).
    virtual void OnHookMessage(const std::string& name, WPARAM wParam, LPARAM lParam);
    virtual void OnGameMessage(const std::string& name, WPARAM wParam, LPARAM lParam) { (void)name; (void)wParam; (void)lParam; }

    void OnWindowInit();
    void OnTrayClick();
    bool CreateTrayIcon();
    void FillVersionLabel();
    void ShowTrayMenu();
    void OnMenuCommand(const std::wstring& item);
    void OnLightingMessage(const SDesktopMessage& m);
    // A message from another program on the desktop bus: only those meant
    // for other programs to send, with checked parameters, reach the window.
    void OnDesktopMessage(const SDesktopMessage& m);
    void SendDeviceReport();
    void OnPowerBroadcast(WPARAM event);
    void OnTimer(uint32_t id);
    void ShutdownThreads();
    void UpdateLightStatusText();
    // The settings and about windows, which are modal over this one.
    void CloseChildWindows();

    SShellOptions m_options;
    CThreadSlots m_threads;
    CDeviceHook m_hook;
    CSyncLight m_syncLight;
    std::function<bool()> m_syncActive;
    std::function<void(uint32_t)> m_syncWrite;
    CTrayIcon m_tray;
    std::unique_ptr<CDesktopMessenger> m_messenger;
    std::unique_ptr<CSleepWatcher> m_sleep;
    std::array<FeatureHandler, static_cast<size_t>(EFeature::Count)> m_featureHandlers;
    std::map<std::string, UINT> m_registered;   // name -> number
    std::map<UINT, std::string> m_registeredById;
    CControlUI* m_closeBtn = nullptr;
    CControlUI* m_minBtn = nullptr;
    CControlUI* m_maxBtn = nullptr;
    CControlUI* m_restoreBtn = nullptr;
    CControlUI* m_skinBtn = nullptr;
    CControlUI* m_setBtn = nullptr;
    int m_refusedMessages = 0;
    int m_languageIndex = -1;
    bool m_controlsLighting = true;
    bool m_systemAwake = true;
    bool m_active = false;
    bool m_displayChanged = false;
    bool m_firstLayoutDone = false;
    bool m_shutDown = false;
    int m_screenWidth = 0;
    int m_screenHeight = 0;
};
