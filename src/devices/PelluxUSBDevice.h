#pragma once
// The base of every device object. A device object is the picture of its
// device on the main window (a container control built from the device's
// layout) and the owner of everything needed to talk to the device: the
// command and listening channels, the information block, its identity, the
// picture's key and light buttons and the host-side lighting engine.
//
// Threads: only the UI thread touches controls and configuration. A
// subclass's lighting thread steps the engine; the engine's cells are relaxed
// atomics, so the UI thread may paint from a frame while it is written. Light
// frames are streamed by a stream worker of the device: a frame report is a
// ~2 ms exchange per 56 bytes on a full-speed bus, too long for the UI
// thread's 5 ms timer. PushLightFrame only hands the newest frame over.
#include "profiles/ProfileRecords.h"
#include "devicelink/CommandChannel.h"
#include "devices/DeviceTables.h"
#include "devices/LightEngine.h"
#include "platform/Event.h"
#include "platform/WorkerThread.h"
#include "ui/HorizontalLayout.h"
#include "ui/NotifyPump.h"
#include "ui/UiInterfaces.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <json/value.h>

class CBasicProfiledata;
class CDeviceKeyButtonUI;
class CDeviceProfileUI;
class CKeySetControlUI;
class CDeviceOptionUI;
class CMpDevicePowerUI;
class CControlUI;
class CTabLayoutUI;
class CWindowWnd;

class CPelluxUSBDevice : public CHorizontalLayoutUI, public CNotifyPump, public INotifyUI {
public:
    static constexpr int kFirstFunctionPage = 1;

    CPelluxUSBDevice();
    ~CPelluxUSBDevice() override;

    std::wstring GetClass() const override { return L"PelluxUSBDevice"; }
    void* GetInterface(std::wstring_view name) override;

    // The fixed table of virtual operations, in its order.
    virtual void OnAttach();                                             // 1
    virtual int ApplyProfile() { return 0; }                             // 2
    virtual void StepBreathing() { m_engine.StepBreathing(); }           // 3
    virtual void StepBreathingFourColours() { m_engine.StepBreathingFourColours(); }  // 4
    virtual void StepStatic() { m_engine.StepStatic(); }                 // 5
    virtual void StepSpectrum() { m_engine.StepSpectrum(); }             // 6
    virtual void StepFlash();                                            // 7
    virtual void StepFlashFourColours();                                 // 8
    virtual void StepOff() { m_engine.StepOff(); }                       // 9
    virtual void PushLightFrame();                                       // 10
    virtual void SetLedEntry(int index, uint32_t packed) { m_engine.SetLedEntry(index, packed); }  // 11
    virtual uint32_t GetLedEntry(int index) { return m_engine.GetLedEntry(index); }              // 12
    virtual void OnConnected() {}                                        // 13
    virtual void OnDeviceNotify() {}                                     // 14
    virtual void SpareHook1() {}                                         // 15
    virtual void SpareHook2() {}                                         // 16
    virtual void PollStatus() {}                                         // 17
    virtual int IsLinkUp() { return 1; }                                 // 18
    virtual int LoadProfile() { return 0; }                              // 19
    virtual void RefreshView() {}                                        // 20
    virtual void RepairMacroKeys() {}                                    // 21
    virtual void RestoreDefaultSettings() {}                             // 22
    virtual std::vector<std::wstring> GetUsedMacros() { return {}; }     // 23
    virtual int WriteKeyMap(const std::vector<int>& keys) { (void)keys; return 0; }  // 24
    virtual int WriteCurrentKeyMap() { return 0; }                       // 25
    virtual int WriteMacros(const std::vector<std::wstring>& macros) { (void)macros; return 0; }  // 26
    virtual int WriteConfigBlock(int a, int b, int c, int d, int e) { (void)a; (void)b; (void)c; (void)d; (void)e; return 0; }  // 27
    virtual void LoadNameLists();                                        // 28
    virtual void SetKeyLightMap(const std::map<int, int>& map) { m_keyLightMaps[2] = map; }  // 29
    virtual void DecayReactiveLight(int light, int mode) { m_engine.DecayReactiveLight(light, mode); }  // 30
    virtual void TriggerReactiveLights() { m_engine.TriggerReactiveLights(9); }  // 31
    virtual void RotateTriggerMask(int direction) { m_engine.RotateTriggerMask(direction != 0); }  // 32
    virtual void ResetReactiveLights() { m_engine.ResetReactiveLights(); }  // 33
    virtual void SelectFunctionPage(int page);                           // 34
    virtual int GetFunctionPage() { return m_functionPage; }             // 35
    virtual void LoadProfileFiles();                                     // 36
    virtual std::wstring GetProfileFileName();                           // 37
    virtual void SaveProfile();                                          // 38
    virtual void SetModelNumber(int number);                             // 39
    virtual int GetModelNumber() { return m_modelNumber; }               // 40
    virtual void SetLightInfo(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4);  // 41
    virtual void SetAudioLightInfo(uint32_t a, uint32_t b, uint32_t c);  // 42
    virtual void GetAudioLightInfo(uint32_t& a, uint32_t& b, uint32_t& c);  // 43
    virtual void EditKey(int key) { m_selectedKey = key; LoadKeySetPanel(); }  // 44
    virtual void FeedAudioLevels(const uint8_t* levels, int count) { (void)levels; (void)count; }  // 45
    virtual void SetSyncColour(const uint32_t* values, int count) { (void)values; (void)count; }  // 46

    // Key assignment, for the devices with keys (m_hasKeyList): the selected
    // key's record, a new record for it (into the key list and the profile),
    // and the picture's key hints. A device without keys has none to set.
    virtual KeyRecord SelectedKeyRecord() const;
    virtual void SetSelectedKeyRecord(uint32_t w0, uint32_t w1, uint32_t w2);
    virtual void UpdateKeyLabels() {}
    // Every key's record in key id order, and a new list (into the profile).
    virtual std::vector<KeyRecord> KeyRecords() const { return m_keyList; }
    virtual void SetKeyList(const std::vector<KeyRecord>& keys);
    const std::vector<KeyRecord>& KeyList() const { return m_keyList; }
    // The key-assignment panel of the device's page ("KeySetControlItem"),
    // or null; LoadKeySetPanel hands it the selected key's record.
    CKeySetControlUI* KeySetPanel();
    void LoadKeySetPanel();

    // Profile binding, the same for every kind: the profile panel's selected
    // profile (or, without a page, the list file's) is bound to the device's
    // profile data object, which the subclass hands over in its constructor.
    // Only a time-stamp identifier names a file, so a hand-edited list cannot
    // point outside the device folder.
    CBasicProfiledata* ProfileData() const { return m_profileData; }
    const std::wstring& ProfileUUID() const { return m_profileUUID; }
    // The page's profile panel ("DeviceProfileItem"), or null.
    CDeviceProfileUI* ProfilePanel();
    // Gives the panel its kind, folders and list once; its "bound" event
    // then runs BindSelectedProfile.
    void BindProfilePanel();
    // Binds the profile the panel selects and writes it to the device.
    virtual void BindSelectedProfile() {}

    // Name lists (LoadNameLists): light mode names with a visible flag and
    // the device code of each mode, area light names, saved light names and
    // macro names. Reloaded from disk before every refresh of the panels.
    const std::vector<int>& LightModeValues() const { return m_lightModeValues; }
    // Saves and lighting block writes asked for while a batch of changes is
    // made (outside changes applied together) happen once, at its end.
    void BeginChangeBatch() { ++m_changeBatch; }
    void EndChangeBatch();
    bool InChangeBatch() const { return m_changeBatch > 0; }
    void OweLightingBlock() { m_lightingBlockOwed = true; }
    const std::vector<std::wstring>& LightModeNames() const { return m_lightModeNames; }
    const std::vector<bool>& LightModeVisible() const { return m_lightModeVisible; }
    const std::vector<std::wstring>& AreaLightNames() const { return m_areaLightNames; }
    const std::vector<std::wstring>& SavedLightNames() const { return m_savedLightNames; }
    const std::vector<std::wstring>& MacroNames() const { return m_macroNames; }
    // Entries of the shared macro list ("macro.config" of the user data folder).
    int MacroCount();

    // Identity and setup, from discovery.
    void BindIdentity(const SInterfaceRow& row);
    const SInterfaceRow& Identity() const { return m_identity; }
    uint32_t ModelCode() const { return m_modelCode; }
    uint32_t InterfaceRole() const { return m_role; }
    void SetKeyCount(int count);
    int KeyCount() const { return m_keyCount; }
    void SetLightCount(int count);
    int LightCount() const { return m_lightCount; }
    void SetLayoutFile(const std::wstring& file) { m_layoutFile = file; }
    const std::wstring& LayoutFile() const { return m_layoutFile; }
    void SetLightConfigName(const std::wstring& name) { m_lightConfigName = name; }
    const std::wstring& LightConfigName() const { return m_lightConfigName; }
    void SetDeviceFolderName(const std::wstring& name) { m_folderName = name; }
    const std::wstring& DeviceFolderName() const { return m_folderName; }
    void SetProfileBaseName(const std::wstring& name) { m_profileBaseName = name; }
    const std::wstring& ProfileBaseName() const { return m_profileBaseName; }
    void SetMainWindow(CWindowWnd* window) { m_mainWindow = window; }
    CWindowWnd* MainWindow() const { return m_mainWindow; }
    void SetKindIndex(int index) { m_kindIndex = index; }
    int KindIndex() const { return m_kindIndex; }
    void SetDeviceItem(CDeviceOptionUI* item) { m_item = item; }
    CDeviceOptionUI* DeviceItem() const { return m_item; }
    void SetPowerControl(CMpDevicePowerUI* power, int displayParameter);
    CMpDevicePowerUI* PowerControl() const { return m_power; }
    int PowerDisplay() const { return m_powerDisplay; }

    // Host lighting: with the flag set on a keyboard on its cable, command 0x1C.
    void SetHostLighting(bool on);
    bool IsHostLighting() const { return m_hostLighting.load(std::memory_order_relaxed); }
    void SetWindowActive(bool on);
    bool IsWindowActive() const { return m_windowActive; }
    // Kept only for devices with a power display.
    void SetPollPaused(bool on);
    bool IsPollPaused() const { return m_pollPaused; }

    // Data folders of the device kind.
    std::wstring DefaultDataFolder() const;
    std::wstring DefaultProfilePath() const;
    std::wstring UserFolder() const;

    CCommandChannel& Channel() { return m_channel; }
    CCommandChannel& ListeningChannel() { return m_listening; }
    CLightEngine& Engine() { return m_engine; }
    uint8_t* DeviceInfo() { return m_deviceInfo.data(); }
    const ::LightRecord& LightRecord() const { return m_lightRecord; }
    int SelectedKey() const { return m_selectedKey; }
    CControlUI* SelectPanel() const { return m_selectPanel; }
    CDeviceKeyButtonUI* KeyButton(int key) const;
    CDeviceKeyButtonUI* LightButton(int light) const;
    const std::map<int, int>& KeyLightMap(int which) const { return m_keyLightMaps[which]; }

    // The device takes part in synchronised lighting (the channel's flag):
    // its own lighting leaves the frame to the synchronised light.
    void SetSynchronised(bool on);
    bool IsSynchronised() const { return m_channel.IsSynchronised(); }

    // The list item's frame timer sleeps while nothing changes what
    // PushLightFrame paints or sends. Whatever may change it calls
    // NotifyLightFrameChanged, from any thread: the frame engine on every
    // changed step, host lighting, a stream that did not go whole.
    void NotifyLightFrameChanged();
    uint64_t LightFrameChanges() const { return m_frameChanges.load(); }
    // The timer stops when no change came in since `seen` (then true); the
    // next change runs wake once, on the thread that made it. A change that
    // came in meanwhile keeps the timer going (false).
    bool SleepLightFrames(uint64_t seen, std::function<void()> wake);
    // The sleeping timer's owner goes: its wake is never run.
    void DropLightFrameWake();

    // Picture pacing. The list item's frame timer runs every 5 ms, but the
    // window shows a new picture only once a screen frame (~16 ms): while
    // the item holds the picture, PushLightFrame sends what it always sends
    // and leaves the picture's lights as they are; a light that would have
    // changed makes a paint owed, which a later turn pays. UI thread only.
    void HoldPicture(bool held)
    {
        m_pictureHeld = held;
        m_paintOwed = false;
    }
    bool PicturePaintOwed() const { return m_paintOwed; }

    // Stream worker: the frame sender's state, for tests and benchmarks.
    // With direct streaming the UI thread sends the frame itself.
    void SetDirectStreaming(bool on) { m_directStreaming = on; }
    uint64_t StreamedFrames() const { return m_streamedFrames.load(); }
    uint64_t FailedStreams() const { return m_failedStreams.load(); }
    // Waits until no frame is waiting to be sent (tests).
    bool WaitStreamIdle(uint32_t timeoutMs);
    // The pause after a failed stream goes through this (tests, benchmarks).
    void SetFailurePause(uint32_t ms) { m_failurePauseMs = ms; }

    // The listening channel: opened on the consumer-control collection when it
    // arrives (under its I/O and listener locks), then the subclass's
    // notification thread for that interface starts; closing stops it first.
    bool OpenListeningInterface(const std::wstring& path, bool receiver);
    void CloseListeningInterface(bool receiver);

    // After a switch to the receiver: command 0xAA until the device answers
    // linked, at most 26 times with 50 ms after each failure, on a worker of
    // the device, so that the window stays responsive through up to 26
    // receiver time-outs. done(linked) then runs on the UI thread (posted to
    // the main window). A query already running is stopped first.
    static constexpr int kLinkQueryAttempts = 26;
    static constexpr uint32_t kLinkQueryPauseMs = 50;
    void StartLinkQuery(std::function<void(bool linked)> done);
    // Ends a query in flight at once (its done is not called); the receiver
    // interface fails every exchange until it is opened again.
    void StopLinkQuery();
    // True from StartLinkQuery until its done has run (UI thread).
    bool IsLinkQueryRunning() const { return m_linkQuerying; }

    // The body of every notification thread: reads input reports from hid
    // until stop is set or the interface closes, and hands each report's
    // first button usage to onUsage (-1 when it has none or does not unpack).
    // True when stop ended it, false when the interface closed. The report's
    // layout is read under the listener lock, as closing frees it.
    bool ReadNotifications(const CEvent& stop, CHidDevice& hid, const std::function<void(int usage)>& onUsage);

    // Stops the device's threads (the stream worker, the link query and the
    // subclass's) for good: the command channel is cancelled first, so an
    // exchange a worker waits in ends at once instead of outliving the wait.
    // The channel works again once discovery reopens an interface.
    virtual void StopThreads();

    // Notifications of this device's own children go to the notify pump
    // (the subclass's message map, OnNotifyType).
    void Notify(TNotifyUI& msg) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;

    // A translated language key, through the page's hidden "text_test" label
    // (the resource manager's text without a page).
    std::wstring Translate(const std::wstring& key);
    // The translated text of a key function: a macro's name, the function's
    // language key, or "close_text" for none.
    std::wstring KeyFunctionText(const KeyRecord& record);

protected:
    // The profile data object and the kind the profile list knows the device by.
    void SetProfileData(CBasicProfiledata& profile, int profileKind);
    // Where a kind's name lists come from; without them LoadNameLists does
    // nothing. The mode and area names are always the model number's entry
    // of the shipped "default_light.json".
    struct SNameListSources {
        // Macro names: "halvo_macro.config" of the device folder, else the
        // shared "macro.config" of the user data folder.
        bool deviceMacroList = false;
        // Saved lights of "halvo_light.config": the model number's entry of
        // LightInfo, else entry 0.
        bool savedLightsOfModel = true;
        // An absent entry leaves the saved light names as they were.
        bool keepSavedWhenAbsent = false;
    };
    void SetNameListSources(const SNameListSources& sources);
    // After LoadProfileFiles has bound the section: what the device loads at once.
    virtual void LoadBoundRecords() {}
    // Once, when BindProfilePanel has set the panel up.
    virtual void OnProfilePanelBound() {}

    // The notification threads, one per listening interface: the name each
    // is traced by (null: the interface has none), the name the system
    // knows it by (empty: the start of the traced one) and how long the
    // owner waits for one to end.
    struct SNotificationThreads {
        const char* wiredName = nullptr;
        const char* receiverName = nullptr;
        const char* wiredThreadName = "";
        const char* receiverThreadName = "";
        uint32_t stopWaitMs = 1000;
    };
    void SetNotificationThreads(const SNotificationThreads& threads) { m_notifySpec = threads; }
    // The body of the interface's notification thread (ReadNotifications
    // and what the device does with a usage).
    virtual void NotificationLoop(const CEvent& stop, bool receiver) { (void)stop; (void)receiver; }
    void StartNotificationThread(bool receiver);
    void StopNotificationThread(bool receiver);
    // Both threads, each interface closed first: a read that waits forever
    // ends when its interface closes.
    void StopNotificationThreads();
    // Waits for the threads to end, also one the stop wait gave up on.
    void WaitNotificationThreadsEnd();

    // Controls of the device's page by name; without a page, the device's
    // own children where m_findOwnChildren is set, else null.
    CControlUI* FindOnPage(const wchar_t* name);
    // Runs task on the UI thread (dropped without a page).
    void PostToUi(std::function<void()> task);
    // The status poll: the status block (byte 3: through the receiver) to
    // the power control and, when sendStatusByte, byte 4 to the main window.
    // With checkLink, nothing through a receiver the device is not linked to.
    void PollPowerStatus(bool checkLink, bool sendStatusByte);
    // 1 while the receiver answers that the device is linked to it.
    int ReceiverLinkUp();
    // Selects a key below limit for the key-assignment panel and its page.
    void EditKeyBelow(int key, int limit);
    // Frames the picture's key (none for -1).
    void MarkSelectedKey(int key);
    // The macro image of the given macros into the device's macro memory;
    // macros are shared by every device, their list in the user data folder.
    int WriteMacroImage(const std::vector<std::wstring>& macros);
    // "key_12" -> ("key_", 12); false without a trailing number (of at most 6 digits).
    static bool SplitNumberedName(const std::wstring& name, std::wstring& prefix, int& number);
    // One round of the lighting thread (effect steps into the frame).
    virtual void LightingRound() {}
    // The lighting-thread pattern: 2 ms stop waits (the counted ticks of the
    // effects), up to 100 ms pauses while the channel is closed. While synchronised
    // lighting owns the frame, or after a round called SetLightingIdle, the
    // thread sleeps without ticking until the channel's state changes or
    // WakeLighting is called (SetLightInfo does).
    bool StartLightingThread(const std::string& name);
    // Before a subclass paints its picture in PushLightFrame: true while the
    // picture is held (the paint is then owed), false when it may paint.
    bool PictureHeld()
    {
        m_paintOwed = m_paintOwed || m_pictureHeld;
        return m_pictureHeld;
    }
    // The light buttons from the frame, each only when its light changed.
    void PaintLightButtons();
    // What the device shows is no longer known to be the last frame sent
    // (another path streamed to it): the next frame goes out even if equal.
    void ForgetSentFrame();
    // From a round: the current effect shows a still picture, nothing to step.
    void SetLightingIdle();
    // The effect's parameters changed: the lighting thread ticks again.
    void WakeLighting();
    CWorkerThread& LightingThread() { return m_lightingThread; }

    CCommandChannel m_channel;
    CCommandChannel m_listening;
    std::array<uint8_t, CCommandChannel::kDeviceInfoSize> m_deviceInfo{};
    SInterfaceRow m_identity;
    uint32_t m_modelCode = 0;
    uint32_t m_role = 0;
    int m_kindIndex = -1;
    int m_modelNumber = 0;

    CControlUI* m_selectPanel = nullptr;
    std::vector<CDeviceKeyButtonUI*> m_keyButtons;
    std::vector<CDeviceKeyButtonUI*> m_lightButtons;
    std::vector<std::vector<uint8_t>> m_lightSequences;
    int m_keyCount = 0;
    int m_lightCount = 0;
    CDeviceOptionUI* m_item = nullptr;
    CMpDevicePowerUI* m_power = nullptr;
    int m_powerDisplay = 0;
    CTabLayoutUI* m_functionSwitch = nullptr;
    CTabLayoutUI* m_keyFunctionSwitch = nullptr;
    CWindowWnd* m_mainWindow = nullptr;

    std::wstring m_layoutFile;
    std::wstring m_lightConfigName;
    std::wstring m_folderName;
    std::wstring m_profileBaseName;

    CBasicProfiledata* m_profileData = nullptr;
    int m_profileKind = 0;
    std::wstring m_profileUUID;
    bool m_profilePanelBound = false;

    bool m_findOwnChildren = false;
    bool m_hasKeyList = false;
    std::vector<KeyRecord> m_keyList;
    bool m_hasNameLists = false;
    SNameListSources m_nameSources;
    std::vector<int> m_lightModeValues;
    int m_changeBatch = 0;
    bool m_saveOwed = false;
    bool m_lightingBlockOwed = false;
    std::vector<std::wstring> m_lightModeNames;
    std::vector<bool> m_lightModeVisible;
    std::vector<std::wstring> m_areaLightNames;
    std::vector<std::wstring> m_savedLightNames;
    std::vector<std::wstring> m_macroNames;

    int m_selectedKey = -1;
    int m_functionPage = kFirstFunctionPage;
    ::LightRecord m_lightRecord;
    uint32_t m_lightWords[3] = {};
    uint32_t m_audioLight[3] = {};
    CLightEngine m_engine;
    std::atomic<bool> m_hostLighting{true};
    bool m_windowActive = true;
    bool m_pictureHeld = false;
    bool m_paintOwed = false;
    bool m_pollPaused = false;
    std::map<int, int> m_keyLightMaps[3];
    std::recursive_mutex m_sequenceLocks[2];
    Json::Value m_documents[3];

private:
    void StreamLoop(const CEvent& stop);
    // False when the frame should have gone and did not (counted as failed).
    bool SendFrame(const uint8_t* frame, size_t length, uint64_t epoch);
    bool StreamAllowed() const;
    // Changes whenever what the device shows may no longer be the last
    // frame sent: host lighting set again, the connection opened or switched.
    uint64_t StreamEpoch() const;
    static bool SameFrame(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength);

    std::string ThreadName(const char* prefix) const;

    SNotificationThreads m_notifySpec;
    CWorkerThread m_notifyThreads[2];  // wired, receiver
    CWorkerThread m_lightingThread;
    CWorkerThread m_streamThread;
    CWorkerThread m_linkThread;
    std::atomic<bool> m_lightingIdle{false};
    CEvent m_lightingWake{false};
    bool m_linkQuerying = false;   // UI thread
    uint64_t m_linkQueryId = 0;    // UI thread
    CEvent m_frameReady{false};
    CEvent m_streamIdle{true, true};
    std::mutex m_frameMutex;
    uint8_t m_pendingFrame[CLightEngine::kStreamBufferSize] = {};
    size_t m_pendingLength = 0;
    bool m_framePending = false;
    // The last frame the device took whole, and the epoch it was sent in.
    uint8_t m_sentFrame[CLightEngine::kStreamBufferSize] = {};
    size_t m_sentLength = 0;
    uint64_t m_sentEpoch = 0;
    bool m_sentValid = false;
    std::atomic<uint32_t> m_hostLightingEpoch{0};
    const std::function<bool()> m_streamProceed;
    bool m_directStreaming = false;
    std::atomic<uint32_t> m_failurePauseMs{200};
    std::atomic<uint64_t> m_streamedFrames{0};
    std::atomic<uint64_t> m_failedStreams{0};
    // The frame timer's sleep (NotifyLightFrameChanged, SleepLightFrames).
    std::atomic<uint64_t> m_frameChanges{0};
    std::atomic<bool> m_framesAsleep{false};
    std::mutex m_frameWakeMutex;
    std::function<void()> m_frameWake;
};
