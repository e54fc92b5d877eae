#pragma once
// The device object of the USB headset (model 7, by cable only). Three roles:
// a lit device (a preview of the selected effect on its 13 LEDs, streamed to
// the headset as twelve light output reports whenever the picture changes),
// a configuration device (its onboard light page) and the front end of the
// headset's audio driver, reached through the audio library (HeadsetAudio):
// microphone and monitor, equaliser, voice changer. Every audio change is
// stored in the profile's SystemSetStages and equaliser lists and saved.
//
// Threads: the UI thread runs the library calls, the panels and the
// configuration; the lighting thread steps the preview; a report worker
// writes the light reports (a dozen USB transfers, too long for the UI
// thread's timer); the notification thread arms the re-read timer.
#include "devices/OnboardLightPage.h"
#include "devices/PelluxUSBDevice.h"
#include "devices/headset/HeadsetAudio.h"
#include "devices/headset/HeadsetLighting.h"
#include "profiles/Av7420Profiledata.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class CDeviceProfileUI;
class CMagicControlUI;
class CVoice7420ControlUI;

class CPelluxAV7420Device : public CPelluxUSBDevice {
public:
    static constexpr uint32_t kModelCode = DeviceTables::kModelHeadset;
    static constexpr int kKindRow = DeviceTables::kKindHeadset;
    // How long the owner waits for one of the device's threads to end.
    static constexpr uint32_t kThreadStopWaitMs = 1000;
    static constexpr uint32_t kNotifyStopWaitMs = 500;
    static constexpr size_t kLightPageSize = 21;
    static constexpr uint32_t kLightPageStride = 64;
    static constexpr int kMaxCustomEq = 20;
    static constexpr uint32_t kMsgLightPage = 0xD00;
    static constexpr uint32_t kMsgStatusByte = 0xD01;
    static constexpr uint32_t kNotifyDelayMs = 500;

    using Curve = CHeadsetAudio::Curve;
    using LightPage = std::array<uint8_t, kLightPageSize>;

    CPelluxAV7420Device();
    ~CPelluxAV7420Device() override;
    std::wstring GetClass() const override { return L"PelluxAV7420Device"; }
    void* GetInterface(std::wstring_view name) override;
    static int DefaultLightCount() { return DeviceTables::DeviceLayoutTable[kKindRow].lightCount; }
    static int DefaultKeyCount() { return DeviceTables::DeviceLayoutTable[kKindRow].keyCount; }

    // ---- the device contract ----
    void OnAttach() override;
    int ApplyProfile() override;
    void PushLightFrame() override;
    void OnConnected() override;
    void OnDeviceNotify() override;
    void PollStatus() override { PollPowerStatus(false, true); }
    int LoadProfile() override;
    void RefreshView() override;
    void RestoreDefaultSettings() override;
    int WriteConfigBlock(int page, int b, int c, int d, int e) override;
    void TriggerReactiveLights() override { m_engine.TriggerReactiveLights(HeadsetLighting::kLeds); }
    void SetLightInfo(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4) override;
    void StopThreads() override;
    // The profile the panel selects, its audio settings to the driver, then
    // the view and the light page.
    void BindSelectedProfile() override;

    // ---- audio library ----
    // The session the device uses; by default the shipped library that fits
    // the connection (simulated for a simulated headset), chosen at the first
    // connect. Tests give their own.
    void SetAudio(CHeadsetAudio* audio) { m_audio = audio; }
    // Every headset object that has none yet takes this session (tests: a
    // fresh session, as after a restart); null goes back to the shipped ones.
    static void UseAudioForNewConnections(CHeadsetAudio* audio);
    CHeadsetAudio* Audio() const { return m_audio; }
    // The library start (once per session), then the state read.
    void StartAudio();
    // Message boxes of the device: the fixed texts and language keys. Tests
    // collect them instead.
    using MessageSink = std::function<void(const std::wstring& text, bool isKey)>;
    void SetMessageSink(MessageSink sink) { m_message = std::move(sink); }

    const SAudioState& AudioState() const { return m_state; }
    const Curve& CurrentCurve() const { return m_curve; }
    const std::vector<std::wstring>& CustomEqNames() const { return m_customNames; }

    // The audio operations: each applies one change through the library and
    // stores and saves the state. A failed set changes nothing.
    bool SetMicLevel(int level);
    bool ToggleMic();
    bool SetMonitorLevel(int level);
    bool ToggleMonitor();
    // Preset 1..12: its curve to the library, the sliders and the profile.
    void SelectPreset(int type);
    // The custom equaliser selected in the panel: its curve everywhere.
    void ApplySelectedCustomEq();
    // Band 1..10 to gain; the equaliser becomes custom first.
    void SetBand(int band, int32_t gain);
    void SetVoiceChanger(bool on);
    void SelectVoice(int voice);

    // ---- the panels' events ----
    void OnEqOptionSelected(int n);
    void OnBandSliderChanged(int b);
    void OnCustomEqSelected();
    // 1 saved, 0 name in use (message_text_5 shown), -1 refused.
    int OnSaveCustomEq();
    void OnDeleteCustomEq();
    void OnMicOptionChanged();
    void OnMonitorOptionChanged();
    void OnMicSliderChanged();
    void OnMonitorSliderChanged();
    void OnMagicEnableChanged();
    void OnVoiceSelected(int k);

    int SaveCustomEq();
    void DeleteCustomEq();

    // ---- onboard light page ----
    // Re-read (leaves synchronised lighting): page number, then the page.
    int ReadLightPage();
    const LightPage& AdoptedLightPage() const { return m_page; }

    // ---- lighting ----
    CHeadsetPreview& Preview() { return m_preview; }
    // The light reports of the current frame, as PushLightFrame sends them.
    HeadsetLighting::Reports CurrentReports() const;
    uint64_t SentReportFrames() const { return m_reportFrames.load(); }
    // Waits until no light frame is waiting for the report worker (tests).
    bool WaitReportsIdle(uint32_t timeoutMs);
    // A usage of the notification thread (0x0401 re-reads the light page).
    void HandleNotification(uint16_t usage);

    CAv7420Profiledata& Profile() { return m_profile; }
    CVoice7420ControlUI* VoicePanel();
    CMagicControlUI* MagicPanel();

protected:
    void LoadBoundRecords() override;
    void NotificationLoop(const CEvent& stop, bool receiver) override;
    void LightingRound() override;

private:
    CControlUI* Find(const wchar_t* name) { return FindOnPage(name); }
    void StoreState();
    void ShowMessage(const std::wstring& text, bool isKey);
    void ShowCurve();
    void ReportLoop(const CEvent& stop);

    CAv7420Profiledata m_profile;
    CHeadsetAudio* m_audio = nullptr;
    MessageSink m_message;
    SAudioState m_state;
    Curve m_curve{};
    std::vector<std::wstring> m_customNames;

    LightPage m_page{};
    bool m_pageRead = false;  // m_page holds the headset's own bytes too

    CHeadsetPreview m_preview{m_engine};
    // The frame last painted and handed to the report worker (UI thread).
    std::array<uint32_t, HeadsetLighting::kLeds> m_shownFrame{};
    bool m_shownValid = false;
    uint32_t m_shownGeneration = 0;
    bool m_pictureOwed = false;  // a turn held the picture: the next one paints it
    std::mutex m_reportMutex;
    HeadsetLighting::Reports m_pendingReports{};
    bool m_reportsPending = false;
    CEvent m_reportsReady{false};
    CEvent m_reportsIdle{true, true};
    CWorkerThread m_reportThread;
    std::atomic<uint64_t> m_reportFrames{0};
};
