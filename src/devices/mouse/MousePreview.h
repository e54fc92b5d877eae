#pragma once
// The software preview of the mouse's light effect on the picture's fifteen
// LEDs: every mode of the mouse's list stepped into the device's light frame
// (the base engine's LedFrame) at the pace of counted ticks, the mouse's own
// wave, flow and reactive steps, and the user's light sequences.
//
// Ticks: one is counted whenever at least 2 ms passed since the last one.
// A mode below 10 steps each time the count reaches the step period of its
// speed (28, 23, 18, 13, 7); the user's sequences (mode 10 and above) run on
// every counted tick with their own periods.
//
// Threads: the preview thread calls Turn; the UI thread and the notification
// thread change the parameters and trigger reactive LEDs. One mutex keeps a
// turn apart from a reset; the frame cells are the engine's relaxed atomics,
// so the UI thread paints from them without a lock.
#include "devices/LightEngine.h"
#include "devices/SequencePlayer.h"
#include "profiles/ProfileRecords.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

class CMousePreview {
public:
    static constexpr int kLeds = 15;
    static constexpr int kColumns = 7;
    static constexpr int kFirstUserMode = 10;
    static constexpr uint32_t kTickMs = 2;
    // LEDs of each column, top to bottom; -1 for an empty place.
    static const std::array<std::array<int, 3>, kColumns> Columns;

    explicit CMousePreview(CLightEngine& engine) : m_engine(engine) {}

    // The light record the preview runs. A new mode index clears every LED
    // and column level and the trigger ring and sets ring position 0.
    void SetLight(const LightRecord& light);
    int Mode() const { return m_mode.load(std::memory_order_relaxed); }
    // The user light's steps; the sequence restarts at its first step.
    void SetSequence(const std::vector<EffectStep>& steps);
    size_t SequenceSize() const;
    // One frame of the per-LED effects (present records only), at once.
    void ApplyLedEffects(const std::vector<LightRecord>& list);
    // A button press in the reactive mode: every LED rises with a random hue.
    // True when it took (the mode is the reactive one).
    bool TriggerPress();

    // One pass at the millisecond tick nowMs; true when a step ran.
    bool Turn(uint32_t nowMs);
    // True while the current state changes from step to step.
    bool NeedsTurns() const;
    // The step period in counted ticks of a speed index.
    static int StepPeriod(uint8_t speed);

    // Moves on whenever a turn changed at least one LED.
    uint64_t FrameVersion() const { return m_version.load(std::memory_order_acquire); }
    uint64_t TickCount() const { return m_ticks.load(std::memory_order_relaxed); }
    uint64_t StepCount() const { return m_steps.load(std::memory_order_relaxed); }
    uint8_t LedLevel(int led) const;
    uint8_t LedState(int led) const;

private:
    void Reset();
    void Step(int mode);
    void StepWave();
    void StepFlow();
    void StepReactive();
    void RunPlayer(uint32_t nowMs);
    void Put(int led, uint8_t red, uint8_t green, uint8_t blue, int level);
    uint8_t Random();

    CLightEngine& m_engine;
    std::atomic<int> m_mode{-1};
    std::atomic<uint8_t> m_light{4}, m_speed{0}, m_fx{0}, m_multi{0};
    std::atomic<uint8_t> m_red{255}, m_green{255}, m_blue{255};

    mutable std::mutex m_mutex;  // the effect state below
    std::array<uint8_t, kLeds> m_level{}, m_state{}, m_hue{};
    uint8_t m_phase = 0;
    int m_counter = 0;
    uint32_t m_lastTick = 0;
    bool m_tickStarted = false;
    bool m_changed = false;
    uint32_t m_random = 0x2545F491u;
    std::vector<EffectStep> m_sequence;
    CSequencePlayer m_player{{.engineStepper = true}};

    std::atomic<uint64_t> m_version{0}, m_ticks{0}, m_steps{0};
    // A change waits for its first step, even in a still mode.
    std::atomic<bool> m_needStep{true};
};
