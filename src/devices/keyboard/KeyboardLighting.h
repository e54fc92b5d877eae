#pragma once
// The keyboard's live lighting picture: a lighting thread computes, for every
// key id, the colour and intensity the current effect shows; the device list
// item's timer copies the picture into the light dots (PushLightFrame) and, in
// the host-driven modes 29 and 30, streams it to the keyboard with 0x12.
// Custom per-key colours (mode 19) are uploaded with 0x0B.
//
// Cost: the thread counts 2 ms ticks only while an effect animates. In a
// still picture (static modes, off, custom colours, external colour) it
// computes the frame once after a change and then sleeps until the next
// change, so an idle keyboard costs nothing. A turn that leaves every entry
// as it was does not move the frame version, so nobody repaints or streams.
//
// Threads: parameters are set from the UI thread, the thread steps the
// effect. The frame cells and parameters are relaxed atomics; effect state
// belongs to the thread (or to the caller of Turn when no thread runs). The
// per-key custom effects and the effect sequence are guarded by their locks.
#include "devicelink/CommandChannel.h"
#include "devices/SequencePlayer.h"
#include "platform/Event.h"
#include "platform/WorkerThread.h"
#include "profiles/ProfileRecords.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class CKeyboardLighting {
public:
    static constexpr int kKeys = 170;
    static constexpr int kColumns = 23;
    static constexpr int kRows = 6;
    static constexpr int kAudioLevels = 25;
    static constexpr uint8_t kNoKey = 255;
    static constexpr int kStreamModeAudio = 29;
    static constexpr int kStreamModeExternal = 30;

    explicit CKeyboardLighting(CCommandChannel& channel);
    ~CKeyboardLighting();
    CKeyboardLighting(const CKeyboardLighting&) = delete;
    CKeyboardLighting& operator=(const CKeyboardLighting&) = delete;

    // Key id -> LED index (255: the key has no LED), and the LED count K
    // that sizes the 3·K-byte images.
    void SetLedIndexTable(const uint8_t* table, int count);
    void SetLedCount(int count);
    int LedCount() const { return m_ledCount; }

    // ---- live state ----
    // A mode change resets the effect and starts the new one.
    void SetLight(const LightRecord& light);
    LightRecord Light() const;
    int Mode() const { return m_mode.load(std::memory_order_relaxed); }
    void SetAudioLight(const AudioLightRecord& audio);

    void StartEffect(int mode);
    void ResetEffectState();

    // ---- the thread ----
    bool StartLightThread();
    void StopLightThread();
    bool IsThreadRunning() const { return m_thread.IsRunning(); }
    // One turn of the thread at the given millisecond tick; returns true when
    // a step function ran. Tests and benchmarks call it without the thread.
    bool Turn(uint32_t nowMs);
    // True while the current state animates (the thread counts ticks).
    bool NeedsTurns() const;

    // ---- the picture ----
    // red | green << 8 | blue << 16 | intensity << 24.
    uint32_t Entry(int keyId) const;
    // Moves on whenever a turn changed at least one entry.
    uint64_t FrameVersion() const { return m_frameVersion.load(std::memory_order_acquire); }
    // Runs on the turning thread each time the frame version moves on. Set
    // before the thread starts.
    void SetFrameChangedHook(std::function<void()> hook) { m_frameChanged = std::move(hook); }
    uint64_t StepCount() const { return m_steps.load(std::memory_order_relaxed); }
    uint64_t TickCount() const { return m_ticks.load(std::memory_order_relaxed); }
    // image[3·LED + c] = colour c × intensity >> 8; returns 3·K.
    size_t BuildStreamImage(uint8_t* image, size_t capacity) const;
    bool IsStreamMode() const;
    // In modes 29 and 30: streams the picture when it differs from the last
    // one sent. 1 sent, 0 nothing to send, other: the channel's status.
    int StreamIfChanged();
    uint64_t StreamedFrames() const { return m_streamed.load(); }

    // ---- host-fed input ----
    void FeedAudioLevels(const int* levels, int count);
    void SetSyncColour(const int* values, int count);
    void TriggerRipple(int keyId);

    // ---- per-key effects and the effect sequence ----
    // One optional record per key id (SelectItem = effect type). restart
    // zeroes every per-key counter, as applying a profile does.
    void SetCustomEffects(const std::vector<std::optional<LightRecord>>& effects, bool restart);
    void SetEffectSequence(const std::vector<EffectStep>& steps);

    // ---- custom colour groups (mode 19) ----
    using ColourGroup = std::array<CustomColour, kKeys>;
    void SetCustomGroups(const std::vector<ColourGroup>& groups);
    std::vector<ColourGroup> CustomGroups() const;
    int SelectedGroup() const { return m_group.load(); }
    void SelectCustomGroup(int group);
    // Copies the stored colours of group into the picture and uploads them.
    int LoadCustomColours(int group);
    // Gives the key the live colour, stores it in the selected group and uploads.
    int SetCustomKeyColour(int keyId);
    // Every key the live colour (on) or black (off), stored and uploaded.
    int SetAllCustomColours(bool on);
    // 0x01, 0x0B with 3·K bytes at offset 0, 0x02; only in mode 19.
    int UploadCustomColours();

    // Key layout data derived from the key grid (for tests and the picture).
    static int GridKey(int row, int column);
    static const std::vector<uint8_t>& SnakeOrder();   // 126 entries
    static const std::vector<uint8_t>& Path();         // 170 entries
    static const std::vector<std::vector<uint8_t>>& Bands();   // 12 x up to 12
    static const std::vector<std::vector<uint8_t>>& Sweep();   // 52 x up to 12
    static const std::vector<uint8_t>& RandomKeys();   // 104 entries

private:
    struct SKeyEffect {
        bool present = false;
        uint8_t type = 0, brightness = 0, speed = 0, direction = 0, multi = 0;
        uint8_t red = 0, green = 0, blue = 0;
        uint8_t counter = 0, wheel = 0, turns = 0;
        bool on = true;
        uint32_t lastToggle = 0;
    };
    void Loop(const CEvent& stop);
    void Wake() { m_wake.Set(); }
    void Step(int mode, uint32_t nowMs);
    void RunPlayer(uint32_t nowMs);
    void ApplyKeyEffects(uint32_t nowMs);
    void StepAudio();
    void StepRipple(bool spread);
    void StepShow();
    void FadeAll(int amount);
    void PaintLevels(bool usePhase);
    void SeedPhases();
    void SeedRippleColumn(int column);
    bool RippleEmpty() const;
    void RippleAt(int keyId);

    void Put(int keyId, uint8_t red, uint8_t green, uint8_t blue, int intensity);
    void PutColour(int keyId, uint8_t wheel, int intensity);
    int Scaled(int intensity) const;
    uint8_t Random();

    CCommandChannel& m_channel;
    std::array<uint8_t, kKeys> m_ledIndex{};
    int m_ledCount = 0;

    // Live parameters.
    std::atomic<int> m_mode{0};
    std::atomic<uint8_t> m_brightness{4}, m_speed{0}, m_fx{0}, m_multi{0};
    std::atomic<uint8_t> m_red{255}, m_green{255}, m_blue{255};
    std::atomic<uint32_t> m_audioWords[2] = {};
    std::atomic<uint8_t> m_audioFlags{0};
    std::atomic<int> m_group{0};

    // The picture.
    std::array<std::atomic<uint32_t>, kKeys> m_frame{};
    bool m_turnChanged = false;
    std::atomic<uint64_t> m_frameVersion{0};
    std::function<void()> m_frameChanged;
    bool m_wasSynchronised = false;  // the thread's
    std::atomic<uint64_t> m_steps{0}, m_ticks{0}, m_streamed{0};
    std::array<uint8_t, 3 * kKeys> m_lastStreamed{};
    size_t m_lastStreamedLength = 0;
    std::mutex m_streamMutex;

    // Effect state (the thread's).
    std::mutex m_effectMutex;  // one turn or one reset at a time
    uint8_t m_step = 0, m_counter2 = 0, m_counter3 = 0;
    uint32_t m_tickCount = 0, m_lastTick = 0;
    bool m_tickStarted = false;
    std::array<uint8_t, kKeys> m_level{}, m_phase{}, m_phase2{}, m_state{};
    std::array<std::array<uint8_t, kColumns>, 4> m_ripple{};
    std::array<int, kAudioLevels> m_audio{};
    std::array<uint8_t, kColumns> m_peakMark{};
    int m_loudness = 0;
    std::array<std::atomic<int>, 6> m_sync{};
    bool m_blinkOn = true;
    uint32_t m_lastBlink = 0;
    uint32_t m_random = 0x9E3779B9u;
    std::atomic<bool> m_restart{true};

    std::mutex m_keyEffectMutex;
    std::array<SKeyEffect, kKeys> m_keyEffects{};
    bool m_anyKeyEffect = false;
    std::atomic<bool> m_animatedKeyEffect{false};

    std::mutex m_sequenceMutex;
    std::vector<EffectStep> m_sequence;
    std::atomic<size_t> m_sequenceSize{0};
    CSequencePlayer m_player;

    mutable std::mutex m_groupMutex;
    std::vector<ColourGroup> m_groups;
    std::array<std::atomic<uint32_t>, kKeys> m_custom{};  // packed red, green, blue

    CEvent m_wake{false};
    CWorkerThread m_thread;
};
