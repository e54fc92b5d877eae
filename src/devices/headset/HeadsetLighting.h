#pragma once
// The headset's light preview and its light reports. The preview computes the
// selected effect into the device's light frame (13 LEDs) on the lighting
// thread; the UI thread changes its parameters. The twelve 17-byte output
// reports carry a frame to the headset.
#include "devices/LightEngine.h"
#include "profiles/ProfileRecords.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace HeadsetLighting {

constexpr int kLeds = 13;
constexpr int kReports = 12;
constexpr size_t kReportSize = 17;
constexpr uint8_t kReportId = 0xFF;
constexpr uint8_t kNoSlot = 170;
using Report = std::array<uint8_t, kReportSize>;
using Reports = std::array<Report, kReports>;

// The register slot of each LED (170: the LED has none).
extern const std::array<uint8_t, kLeds> LedSlots;

// The reports of a frame (packed entries, Part of the engine's packing: red
// low byte, then green, blue, level): per colour red, green, blue and per
// target 0x22 then 0x44, the low register (slots 0-6) then the high one
// (slots 7-12). Each component is component x level / 256, at most 247.
Reports BuildReports(const std::array<uint32_t, kLeds>& entries);

// Step periods in counted ticks, by speed 0..4.
uint8_t StepPeriod(uint8_t speed);

} // namespace HeadsetLighting

class CHeadsetPreview {
public:
    enum EMode : uint8_t {
        kWave = 0, kColourCycle = 1, kBreathing = 2, kSteady = 3, kBlinking = 4, kSequence = 5,
        kFlowByLed = 6, kFlowByPair = 7, kOff = 8,
    };

    explicit CHeadsetPreview(CLightEngine& engine) : m_engine(engine) {}

    // The light record (the engine's parameters are set by the device). A new
    // mode clears the levels and the trigger ring and sets ring position 0.
    void SetLight(const LightRecord& light);
    // The per-LED effects (absent entries have none); they restart.
    void SetLedEffects(const std::vector<LightRecord>& list);
    // The custom light sequence; it restarts at its first step.
    void SetSequence(const std::vector<EffectStep>& steps);

    // One pass of the lighting thread at nowMs: counts ticks, runs the step
    // of the mode when the period is reached (the sequence on every pass).
    // False when the picture is still until the parameters change.
    bool Pass(uint32_t nowMs);
    // One effect step of the current mode (and the per-LED effects).
    void Step(uint32_t nowMs);

    uint8_t Mode() const;
    uint8_t Phase() const { return m_phase; }

private:
    struct SLedEffect {
        LightRecord record;
        uint8_t counter = 0;
        uint8_t colour = 0;
        bool on = true;
        uint32_t lastToggle = 0;
    };
    void Wave(const LightRecord& l);
    void Flow(const LightRecord& l, bool pairs);
    void Sequence(uint32_t nowMs);
    void LedEffects(uint32_t nowMs);
    void Set(int led, uint8_t r, uint8_t g, uint8_t b, uint8_t level);

    CLightEngine& m_engine;
    mutable std::mutex m_mutex;  // the parameters below, between the two threads
    LightRecord m_light;
    bool m_modeChanged = true;
    std::vector<SLedEffect> m_ledEffects;
    std::vector<EffectStep> m_steps;
    bool m_sequenceRestart = true;

    // Lighting thread only.
    uint32_t m_lastTick = 0;
    uint32_t m_ticks = 0;
    uint8_t m_phase = 0;
    uint32_t m_flowSteps = 0;
    size_t m_stepIndex = 0;
    uint32_t m_stepStart = 0;
    uint32_t m_stepTicks = 0;
    uint8_t m_seqPhase = 0;
    uint8_t m_seqColour = 0;
    bool m_seqOn = true;
    uint32_t m_seqToggle = 0;
};
