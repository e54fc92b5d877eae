#pragma once
// The mousepad's lighting preview: what the pad's LEDs show for the light
// record, computed into the device's light frame one pass at a time by the
// device's lighting thread. A pass counts one tick; when the ticks reach the
// step period of the speed (28, 23, 18, 13, 7) the mode's step runs:
//
//   0 pad wave, 1 colour cycle, 2 breathing, 3 steady, 4 blinking,
//   5 and above 8 the saved light's effect sequence (every pass, no count),
//   6 flow by LED, 7 flow by LED pair, 8 off.
//
// The per-LED light list is drawn over the frame after every pass.
//
// Threads: SetLight runs on the UI thread, Pass on the lighting thread (or in
// a test without one). The parameters are relaxed atomics; the effect state is
// the pass's; the light list and the sequence are guarded by the lock given.
#include "devices/LedEffects.h"
#include "devices/LightEngine.h"
#include "profiles/ProfileRecords.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

class CMousePadPreview {
public:
    enum EMode : uint8_t {
        kWave = 0, kColourCycle = 1, kBreathing = 2, kSteady = 3, kBlinking = 4,
        kSequence = 5, kFlowByLed = 6, kFlowByPair = 7, kOff = 8,
    };
    // Trigger-ring positions of the two flows.
    static constexpr int kLedRing = 23;
    static constexpr int kPairRing = 8;
    // LED 0 stands alone; LEDs 1..14 face each other in seven pairs.
    static constexpr std::array<std::pair<uint8_t, uint8_t>, 7> kPairs = {
        {{1, 14}, {2, 13}, {3, 12}, {4, 11}, {5, 10}, {6, 9}, {7, 8}}};

    CMousePadPreview(CLightEngine& engine, std::recursive_mutex& sequenceLock);

    // The light record to show. Another mode restarts the effect state: the
    // tick count, the flows' levels and their trigger ring (position 0 set).
    void SetLight(const LightRecord& light);
    uint8_t Mode() const { return m_mode.load(std::memory_order_relaxed); }
    static bool IsSequenceMode(uint8_t mode) { return mode == kSequence || mode > kOff; }

    // Under the sequence lock given at construction.
    void SetLightList(const std::vector<LightRecord>& list);
    void SetSequence(const std::vector<EffectStep>& steps);
    size_t SequenceSize() const;

    // One pass at the millisecond tick nowMs; true when a step ran.
    bool Pass(uint32_t nowMs);
    // True once the current light shows a picture that no further pass
    // changes: steady or off, drawn at least once, no animated per-LED entry.
    bool IsStill() const;

    // Effect state, for tests.
    uint32_t Ticks() const { return m_ticks; }
    uint8_t Phase() const { return m_phase; }
    void SetPhase(uint8_t phase) { m_phase = phase; }
    uint64_t Steps() const { return m_steps.load(std::memory_order_relaxed); }

private:
    void Restart();
    void Step(uint8_t mode, uint32_t nowMs);
    void StepWave();
    void StepFlow(bool byPair);
    uint8_t StepPhase(uint8_t period);
    void RotateRing(int positions, bool up);
    void Put(int light, SRgb colour, int level);

    CLightEngine& m_engine;
    std::recursive_mutex& m_sequenceLock;
    CLedEffects m_effects;
    std::atomic<bool> m_listAnimates{false};

    std::atomic<uint8_t> m_mode{0}, m_light{4}, m_speed{0}, m_fx{0}, m_multi{0};
    std::atomic<uint8_t> m_red{255}, m_green{255}, m_blue{255};
    std::atomic<bool> m_restart{true};
    std::atomic<uint64_t> m_steps{0};
    std::atomic<bool> m_drawn{false};  // a step ran since the last restart

    // The pass's state.
    uint32_t m_ticks = 0;
    uint8_t m_phase = 0;
    bool m_armStep = true;  // the flows re-arm and rotate on every second step
};
