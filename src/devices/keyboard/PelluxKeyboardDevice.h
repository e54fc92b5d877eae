#pragma once
// The device object of a keyboard, by cable (model 1) or through its receiver.
// A keyboard behind its receiver keeps the cable row as its identity, so the
// channel's connection mode, never the model code, tells the two apart.
//
// After connecting it reads the key tables and the configuration block of
// the active slot, merges the block into the bound profile and writes slot 0
// back with the clock. Every settings change goes to the profile and, for the
// settings the keyboard stores, to the block.
//
// Threads: everything runs on the UI thread except the two notification
// threads, which only set the re-bind flag, the active slot and B[17] (under
// the block lock) and ask the UI thread for the follow-up.
#include "devices/PelluxUSBDevice.h"
#include "devices/keyboard/ConfigBlock.h"
#include "devices/keyboard/KeyMap.h"
#include "devices/keyboard/KeyboardLighting.h"
#include "devices/keyboard/ScreenUpload.h"
#include "profiles/KeyboardProfiledata.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CDeviceProfileUI;

class CPelluxKeyboardDevice : public CPelluxUSBDevice {
public:
    static constexpr uint32_t kModelCode = DeviceTables::kModelKeyboard;
    static constexpr int kKindRow = DeviceTables::kKindKeyboard;
    // How long the owner waits for one of the device's threads to end.
    static constexpr uint32_t kThreadStopWaitMs = 500;
    static constexpr int kDebounceMax = 4;
    static constexpr uint32_t kNotifyDelayMs = 50;

    CPelluxKeyboardDevice();
    ~CPelluxKeyboardDevice() override;
    std::wstring GetClass() const override { return L"PelluxKeyboardDevice"; }
    void* GetInterface(std::wstring_view name) override;
    static int DefaultLightCount() { return DeviceTables::DeviceLayoutTable[kKindRow].lightCount; }
    static int DefaultKeyCount() { return DeviceTables::DeviceLayoutTable[kKindRow].keyCount; }

    // ---- the device contract ----
    void OnAttach() override;
    int ApplyProfile() override;
    void OnConnected() override;
    void OnDeviceNotify() override;
    // Hidden in the tray: nobody sees the status, so the keyboard is left alone.
    void PollStatus() override
    {
        if (!IsPollPaused())
            PollPowerStatus(true, true);
    }
    int IsLinkUp() override { return ReceiverLinkUp(); }
    int LoadProfile() override;
    void RefreshView() override;
    void RepairMacroKeys() override;
    void RestoreDefaultSettings() override;
    // The used macro numbers, in decimal, for WriteMacros.
    std::vector<std::wstring> GetUsedMacros() override;
    int WriteKeyMap(const std::vector<int>& keys) override;  // the base's form: ignored, writes the key list
    int WriteCurrentKeyMap() override;
    // The macro image of the used macros into the keyboard's macro memory.
    int WriteMacros(const std::vector<std::wstring>& macros) override { return WriteMacroImage(macros); }
    int WriteConfigBlock(int slot, int firstByte, int c, int d, int e) override;
    void SelectFunctionPage(int page) override;
    void SetLightInfo(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4) override;
    void EditKey(int key) override { EditKeyBelow(key, KeyboardKeys::kKeyIdCount); }
    void StopThreads() override;
    // Paints the light dots from the lighting picture when it changed.
    void PushLightFrame() override;
    void SetSyncColour(const uint32_t* values, int count) override;

    // ---- lighting ----
    CKeyboardLighting& Lighting() { return m_lighting; }
    // The profile's light, audio light, per-key effects, effect sequence and
    // custom colour group into the lighting picture; per-key effects restart.
    void ApplyLighting();

    // ---- configuration block ----
    int ReadKeyTables();
    int ReadConfigBlock();
    ConfigBlock::Block Mirror() const;
    int ActiveSlot() const;
    const ::LightRecord& DeviceLight() const { return m_deviceLight; }
    // The clock the block is stamped with (local time unless replaced).
    using ClockFunction = std::function<ConfigBlock::SClock()>;
    void SetClock(ClockFunction clock) { m_clock = std::move(clock); }
    static ConfigBlock::SClock LocalClock();
    // A usage from a notification thread (0x0401, 0x0402, 0x10xx, 0x11xx).
    void HandleNotification(uint16_t usage);
    bool IsRebindPending() const { return m_rebind.load(); }

    // ---- key map ----
    const SKeyMaps& KeyMaps() const { return m_maps; }
    const uint8_t* KeyIdentityTable() const { return m_keyTable.data(); }
    const uint8_t* LedIndexTable() const { return m_ledTable.data(); }
    void BuildKeyMaps();
    std::vector<int> UsedMacros();
    int WriteKeyList(int slot, const std::vector<KeyRecord>& keys);
    void UpdateKeyLabels() override;

    // ---- system settings ----
    std::array<uint32_t, 4> GetSystemSettings() const { return m_system; }
    void SetSystemSettings(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);
    uint16_t FrameInterval() const { return m_frameInterval; }
    void ShowPollingRate(int i);
    int GetPollingRate();
    void ShowWinLock(bool on);
    bool IsWinLockOn();
    void ShowWFlag(bool on);
    bool IsWFlagOn();
    void Show6KeyFlag(bool on);
    bool Is6KeyFlagOn();
    void ShowRepeatRate(int v);
    int GetRepeatRate();
    void ShowRepeatDelay(int i);
    int GetRepeatDelay();
    void ShowRepeatDelayLabel(int i);
    void ResetRepeatTest();
    void ShowRepeatTestTip();
    void ShowKeyShake(int v);
    int GetKeyShake();
    void ShowFrameInterval(int v);
    // The texts made from language keys, again (after a language switch).
    void RefreshTexts();

    // ---- profile ----
    CKeyboardProfiledata& Profile() { return m_profile; }
    // Binds the profile the panel selects and writes it to the keyboard:
    // load, repair macro keys, refresh, block, key map.
    void BindSelectedProfile() override;
    // The macros the key map uses, then the key map: a macro image that does
    // not fit is reported ("message_text_16") and the key map, which would
    // name macros the keyboard lacks, is not written; a failed allocation is
    // reported ("message_text_7") and the key map is written.
    void WriteMacrosAndKeyMap();

    // ---- screen ----
    // Uploads the frames off the UI thread; -1 (nothing sent) through the
    // receiver or while an upload runs. Once the image is written the block
    // gets B[33] = 4 and B[34] = the frame count and is written, on the UI
    // thread; then finished(0x21 result) runs there.
    int UploadScreenFrames(const std::vector<ScreenFrames::SFrame>& frames, std::function<void(int)> finished = nullptr);
    const CScreenUpload& ScreenUpload() const { return m_screenUpload; }
    // B[33] = 4, B[34] = frames, and the block of slot 0 written.
    void MarkScreenUploaded(int frames);
    // The frame interval (ms, 60..65535) into the profile, saved, and shown
    // in its field; the block takes it with the next write.
    void SetFrameInterval(int ms);

protected:
    void LoadBoundRecords() override;
    void OnProfilePanelBound() override;
    void NotificationLoop(const CEvent& stop, bool receiver) override;

private:
    CControlUI* Find(const wchar_t* name) { return FindOnPage(name); }
    void StoreMergedState();

    CKeyboardProfiledata m_profile;

    std::array<uint8_t, KeyMap::kTableSize> m_keyTable{};
    std::array<uint8_t, KeyMap::kTableSize> m_ledTable{};
    SKeyMaps m_maps;
    int m_keyTableCount = -1;  // keys of the tables last read whole; -1: none

    mutable std::mutex m_blockMutex;  // the mirror and the active slot
    ConfigBlock::Block m_mirror{};
    int m_activeSlot = 0;
    ::LightRecord m_deviceLight;
    std::array<uint32_t, 4> m_system{};
    uint16_t m_frameInterval = 0;
    ClockFunction m_clock;

    std::atomic<bool> m_rebind{false};
    CKeyboardLighting m_lighting{m_channel};
    uint64_t m_paintedVersion = ~0ull;
    bool m_paintedWired = true;
    bool m_paintedSynchronised = false;
    CScreenUpload m_screenUpload;  // last: a running upload ends before the rest goes
};
