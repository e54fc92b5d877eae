#pragma once
// One item of the device list: the device's icon, its selection button, its
// synchronised-lighting mark and name, and the timers that drive the device
// on the UI thread (connect, light frames, notifications, status, link watch).
#include "ui/HorizontalLayout.h"
#include "ui/UiInterfaces.h"

#include <string>

class CPelluxUSBDevice;
class COptionUI;
class CLabelUI;

class CDeviceOptionUI : public CHorizontalLayoutUI {
public:
    enum : uint32_t {
        kTimerFrame = 1000, kTimerConnect = 1001, kTimerNotify = 1002, kTimerSpare1 = 1003,
        kTimerSpare2 = 1004, kTimerStatus = 1005, kTimerLinkWatch = 1007,
    };
    static constexpr UINT kMsgLinkState = 0xD03;
    static constexpr uint32_t kConnectDelayMs = 500;
    static constexpr uint32_t kWiredFrameMs = 5;
    static constexpr uint32_t kReceiverFrameMs = 50;
    static constexpr uint32_t kLinkRetryMs = 3000;
    static constexpr uint32_t kStatusFirstMs = 50;
    static constexpr uint32_t kStatusMs = 5000;
    static constexpr uint32_t kLinkWatchMs = 3000;
    static constexpr uint32_t kLinkQueryRetryMs = 50;

    CDeviceOptionUI();
    ~CDeviceOptionUI() override;
    std::wstring GetClass() const override { return L"DeviceOption"; }
    void* GetInterface(std::wstring_view name) override;

    void SetDevice(CPelluxUSBDevice* device);
    CPelluxUSBDevice* GetDevice() const { return m_device; }
    void SetPicture(CControlUI* picture) { m_picture = picture; }
    CControlUI* GetPicture() const { return m_picture; }
    // Chooses the icons and the name text key.
    void SetDeviceType(int type, int variant);
    int GetDeviceType() const { return m_type; }
    int GetVariant() const { return m_variant; }
    void SetSynchronised(bool on);
    bool IsSynchronised();
    void Select(bool on);
    bool IsSelected();
    // The page of the tab layout that shows the device; the main window
    // selects it (and the power page) when "device_select" is selected.
    void BindDevicePage(const std::wstring& tabLayoutName, int pageIndex);
    int GetDevicePage() const { return m_devicePage; }
    void SetPowerPage(const std::wstring& layoutName, int index);
    int GetPowerIndex() const { return m_powerIndex; }
    const std::wstring& GetPowerLayout() const { return m_powerLayout; }
    void SetGroup(const std::wstring& group);
    void SetVisible(bool visible = true) override;
    bool IsShown() const { return m_shown; }
    void StartConnect();
    void StartLinkWatch(uint32_t ms);
    // From any thread (a device's notification thread): timer 1002 starts on
    // the UI thread and calls OnDeviceNotify there.
    void PostDeviceNotify(uint32_t delayMs);
    int LinkRetryCount() const { return m_linkRetries; }
    // The frame timer (1000) sleeps while the device's frames do not change;
    // this runs it again at once (UI thread). A change of the frame does it
    // by itself through the window's task queue.
    void WakeFrames();
    bool IsFrameTimerRunning() const { return m_frameTimer; }
    // The first connect is done (its page is filled): the frame timer runs
    // or has run; it sleeps while nothing changes.
    bool HasConnected() const { return m_frameTimer || m_framesSeen != ~0ull; }

    // The four icons in use: synchronised-and-selected, synchronised, selected, normal.
    const std::wstring& Image(int which) const { return m_images[which]; }

    bool Activate() override;
    void DoEvent(TEventUI& event) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;

    COptionUI* SelectButton();
    COptionUI* SynchroButton();
    CLabelUI* NameLabel();

private:
    CControlUI* Child(const wchar_t* name);
    void ApplyImages();
    void OnTimer(uint32_t id);
    void SendLinkState(bool linked);
    void StartFrameTimer(uint32_t ms);
    void OnFrameTimer();

    CPelluxUSBDevice* m_device = nullptr;
    CControlUI* m_picture = nullptr;
    COptionUI* m_select = nullptr;
    COptionUI* m_synchro = nullptr;
    CLabelUI* m_name = nullptr;
    std::wstring m_images[4];
    int m_type = 0;
    int m_variant = 0;
    bool m_shown = false;
    bool m_pressed = false;  // the button went down on the item beside its picture
    std::wstring m_pageLayout;
    int m_devicePage = -1;
    std::wstring m_powerLayout;
    int m_powerIndex = -1;
    int m_linkRetries = 0;
    bool m_pictureLive = false;  // the picture was shown in an active window at the last frame
    bool m_frameTimer = false;   // timer 1000 is set
    uint64_t m_framesSeen = ~0ull;  // the device's change count at the last frame
    uint32_t m_pictureTurnMs = 0;   // when the picture last took a changed frame
    bool m_pictureTurnTaken = false;
    bool m_pictureOwed = false;     // the last tick held a changed picture
};
