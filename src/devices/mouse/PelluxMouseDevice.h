#pragma once
// The device object of a gaming mouse, by cable (model 2) or through its
// receiver (6). After connecting it reads the information block and the key
// slots, finds the slot of each of the picture's eleven buttons, binds the
// profile and starts the preview of the light effect on the picture's LEDs.
// Every settings change goes to the profile and to onboard page 0 (command
// 0x06), the button map with command 0x09 and the macros with 0x15.
//
// Threads: the UI thread does all device work. The preview thread steps the
// effect into the light frame; two notification threads (cable, receiver)
// read the mouse's notifications and hand the follow-up to the UI thread.
#include "devices/PelluxUSBDevice.h"
#include "devices/mouse/MouseButtons.h"
#include "devices/mouse/MouseConfigPage.h"
#include "devices/mouse/MousePreview.h"
#include "panels/MouseSettingPanel.h"
#include "profiles/MouseProfiledata.h"

#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

class CDeviceProfileUI;

class CPelluxMouseDevice : public CPelluxUSBDevice {
public:
    static constexpr uint32_t kModelCode = DeviceTables::kModelMouse;
    static constexpr int kKindRow = DeviceTables::kKindMouse;
    // How long the owner waits for the preview thread and for a notification thread.
    static constexpr uint32_t kThreadStopWaitMs = 1000;
    static constexpr uint32_t kNotifyStopWaitMs = 500;
    static constexpr uint32_t kNotifyDelayMs = 50;
    static constexpr int kButtonCount = MouseButtons::kButtonCount;
    static constexpr int kLedCount = CMousePreview::kLeds;
    static constexpr int kStageCount = 5;
    static constexpr int kNoLogoLed = -1;

    CPelluxMouseDevice();
    ~CPelluxMouseDevice() override;
    std::wstring GetClass() const override { return L"PelluxMouseDevice"; }
    void* GetInterface(std::wstring_view name) override;
    static int DefaultLightCount() { return DeviceTables::DeviceLayoutTable[kKindRow].lightCount; }
    static int DefaultKeyCount() { return DeviceTables::DeviceLayoutTable[kKindRow].keyCount; }

    // ---- the device contract ----
    void OnAttach() override;
    int ApplyProfile() override;
    void PushLightFrame() override;
    void OnConnected() override;
    void OnDeviceNotify() override;
    void PollStatus() override { PollPowerStatus(true, false); }
    int IsLinkUp() override { return ReceiverLinkUp(); }
    int LoadProfile() override;
    void RefreshView() override;
    void RepairMacroKeys() override;
    void RestoreDefaultSettings() override;
    // The macro numbers the button map refers to, in decimal, in order of first use.
    std::vector<std::wstring> GetUsedMacros() override;
    int WriteKeyMap(const std::vector<int>& keys) override;  // assignments by button over the current ones
    int WriteCurrentKeyMap() override;
    int WriteMacros(const std::vector<std::wstring>& macros) override { return WriteMacroImage(macros); }
    // The recoil data of the four guns to the mouse (command 0x17); the
    // status of the write. Defined with the recoil data (ShootData.cpp).
    int DownloadShootData();
    // Page, byte 0, byte 59, screen width and height; 1 when command 0x02 was sent.
    int WriteConfigBlock(int page, int firstByte, int byte59, int width, int height) override;
    void SelectFunctionPage(int page) override;
    void SetLightInfo(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4) override;
    void EditKey(int key) override { EditKeyBelow(key, kButtonCount); }
    void StopThreads() override;

    // ---- connection ----
    // Command 3, the slots (command 7) and the slot map; false when a step failed.
    bool ReadKeySlots();
    const MouseButtons::SlotMap& ButtonSlots() const { return m_slots; }
    const std::array<uint8_t, MouseButtons::kRawSize>& RawKeyMap() const { return m_rawKeyMap; }
    int SlotCount() const { return m_slotCount; }
    // Re-read: the active page and its 71 bytes, adopted into the profile.
    int ReadOnboardPage();
    int ActivePage() const { return m_activePage.load(); }
    const MouseConfigPage::Page& LastPage() const { return m_lastPage; }
    // The configuration write every setting uses: page 0, byte 0 = 0,
    // byte 59 = 1 and the screen size taken once.
    int WriteCurrentConfig();
    // The primary screen's size, taken the first time it is needed; a caller
    // that knows it (the main window) may set it first.
    void SetScreenSize(int width, int height);
    int ScreenWidth();
    int ScreenHeight();

    // ---- notifications ----
    // A usage from a notification thread; wired: read on the cable's interface.
    void HandleNotification(uint16_t usage, bool wired);

    // ---- settings the panels change (each also stored into the profile) ----
    CMouseProfiledata& Profile() { return m_profile; }
    ::LightRecord GetLightInfo() const { return m_lightRecord; }
    const std::vector<DpiStage>& DpiStages() const { return m_stages; }
    void SetDpiStages(const std::vector<DpiStage>& stages);
    int ActiveDpiStage() const { return m_activeStage.load(); }
    // Also ticks "DPI_select_check_" + stage and clears the other four.
    void SetActiveDpiStage(int stage);
    std::array<uint32_t, 3> SystemWords() const { return m_system; }
    void SetSystemWords(uint32_t w0, uint32_t w1, uint32_t w2);
    int PollingRateIndex() const;
    // The buttons' hints and marks after an assignment changed.
    void UpdateKeyLabels() override { UpdateButtonHints(); }
    // DPI scale of the information block: step, lowest DPI, highest position, sensor.
    int DpiStep() const { return m_deviceInfo[11]; }
    int LowestDpi() const { return m_deviceInfo[14] | m_deviceInfo[15] << 8; }
    int HighestPosition() const { return m_deviceInfo[12] | m_deviceInfo[13] << 8; }
    int SensorId() const { return m_deviceInfo[9] | m_deviceInfo[10] << 8; }
    // Binds the profile the panel selects and writes it to the mouse.
    void BindSelectedProfile() override;
    // The macros of the button map, then the button map.
    void WriteMacrosAndKeyMap();

    // ---- lighting preview ----
    CMousePreview& Preview() { return m_preview; }
    // The LED the logo light shows (-1: none); chosen by the lighting panel.
    void SetLogoLed(int led) { m_logoLed = led; }
    int LogoLed() const { return m_logoLed; }
    CDeviceKeyButtonUI* LogoLight() const { return m_logo; }
    CDeviceKeyButtonUI* StripLight(int led) const;
    CControlUI* StripPanel() const { return m_stripPanel; }
    bool IsPreviewRunning() { return LightingThread().IsRunning(); }

    // ---- names and hints ----
    // Button b's hint: its title and functionText, and row b of the hint list.
    void SetButtonHint(int button, const std::wstring& functionText);
    void UpdateButtonHints();
    void UpdateLogoHint();
    // The texts made from language keys, again (after a language switch).
    void RefreshTexts();
    void HideHint();
    CMouseSettingPanel& SettingPanel() { return m_settingPanel; }
    // The steps of the user's light a mode index of 10 or more names.
    std::vector<EffectStep> LoadUserLightSteps(int mode);

protected:
    void NotificationLoop(const CEvent& stop, bool receiver) override;
    void LightingRound() override;

private:
    CControlUI* Find(const wchar_t* name) { return FindOnPage(name); }
    void BindPicture();
    void BindPanels();
    void LoadStagesAndWords();
    std::wstring SlotFileName() const;
    MouseButtons::SlotMap LoadRememberedSlots(int slotCount) const;
    void SaveRememberedSlots() const;
    bool LinkReady();

    CMouseProfiledata m_profile;
    bool m_shootBound = false;

    std::array<uint8_t, MouseButtons::kRawSize> m_rawKeyMap{};
    int m_slotCount = -1;  // slots of the raw map last read whole; -1: none
    MouseButtons::SlotMap m_slots{};

    std::atomic<int> m_activePage{0};
    std::atomic<int> m_activeStage{0};
    MouseConfigPage::Page m_lastPage{};
    std::vector<DpiStage> m_stages;
    std::array<uint32_t, 3> m_system{};
    int m_screenWidth = 0;
    int m_screenHeight = 0;


    std::array<CDeviceKeyButtonUI*, kLedCount> m_stripLights{};
    CControlUI* m_stripPanel = nullptr;
    CDeviceKeyButtonUI* m_logo = nullptr;
    int m_logoLed = 0;
    std::array<std::wstring, kButtonCount> m_hintTitles;
    std::array<std::wstring, kButtonCount> m_hintTexts;
    uint64_t m_paintedVersion = ~0ull;

    CMousePreview m_preview{m_engine};
    CMouseSettingPanel m_settingPanel{*this};
};
