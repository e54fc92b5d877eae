#pragma once
// The device object of the RGB mousepad (model 3), by cable only. It has
// lighting and nothing else: the light record of its profile, the onboard
// light page (21 bytes at page x 64) and a lighting preview on the picture's
// LEDs, streamed to the pad while host lighting is on.
//
// Threads: everything runs on the UI thread except the preview (the base's
// lighting thread, stepping CMousePadPreview) and the notification thread,
// which only traces and asks the device list item for a re-read.
#include "devices/OnboardLightPage.h"
#include "devices/PelluxUSBDevice.h"
#include "devices/mousepad/MousePadPreview.h"
#include "profiles/BasicProfiledata.h"

#include <array>
#include <string>
#include <vector>

class CDeviceProfileUI;

class CPelluxMousePadDevice : public CPelluxUSBDevice {
public:
    static constexpr uint32_t kModelCode = DeviceTables::kModelMousePad;
    static constexpr int kKindRow = DeviceTables::kKindMousePad;
    // How long the owner waits for one of the device's threads to end.
    static constexpr uint32_t kThreadStopWaitMs = 1000;
    // A synchronisation request is followed by a re-read after this long.
    static constexpr uint32_t kNotifyDelayMs = 500;
    static constexpr uint16_t kUsageSyncRequest = 0x0401;
    // The device kind the profile list and the lighting panel know it by.
    static constexpr int kProfileKind = 3;
    static constexpr const wchar_t* kPictureName = L"mousepad_device_key_light";

    CPelluxMousePadDevice();
    ~CPelluxMousePadDevice() override;
    std::wstring GetClass() const override { return L"PelluxMousePadDevice"; }
    void* GetInterface(std::wstring_view name) override;
    static int DefaultLightCount() { return DeviceTables::DeviceLayoutTable[kKindRow].lightCount; }
    static int DefaultKeyCount() { return DeviceTables::DeviceLayoutTable[kKindRow].keyCount; }

    // ---- the device contract ----
    void OnAttach() override;
    int ApplyProfile() override;
    void OnConnected() override;
    void OnDeviceNotify() override;
    void PollStatus() override { PollPowerStatus(false, true); }
    int LoadProfile() override;
    void RefreshView() override;
    void RestoreDefaultSettings() override;
    // Writes the onboard light page; the other four values are not used.
    int WriteConfigBlock(int page, int b, int c, int d, int e) override;
    // The re-arm of the flows takes every LED of the pad.
    void TriggerReactiveLights() override;
    void SetLightInfo(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4) override;
    void StopThreads() override;

    // The picture "mousepad_device_key_light" and the feature panels.
    void BuildDeviceView();
    // The live light record as the four words SetLightInfo takes.
    std::array<uint32_t, 4> GetLightInfo() const { return m_lightRecord.ToWords(); }

    // ---- onboard light page ----
    // Reads the active page and adopts it; 1 when read whole, else the
    // channel's status (0 while the channel is closed).
    int ReadLightPage();
    const OnboardLightPage::Page& LightPage() const { return m_page; }
    bool IsLightPageRead() const { return m_pageRead; }

    // ---- profile and names ----
    CBasicProfiledata& Profile() { return m_profile; }
    // Binds the profile the panel selects and writes its light to the pad.
    void BindSelectedProfile() override;

    // ---- preview and notifications ----
    CMousePadPreview& Preview() { return m_preview; }
    bool IsPreviewRunning() { return LightingThread().IsRunning(); }
    // A usage from the notification thread.
    void HandleNotification(uint16_t usage);

protected:
    void LoadBoundRecords() override;
    void NotificationLoop(const CEvent& stop, bool receiver) override;
    void LightingRound() override;

private:
    CControlUI* Find(const wchar_t* name) { return FindOnPage(name); }

    CBasicProfiledata m_profile;

    OnboardLightPage::Page m_page{};
    bool m_pageRead = false;

    CMousePadPreview m_preview{m_engine, m_sequenceLocks[0]};
};
