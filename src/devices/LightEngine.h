#pragma once
// The host-side lighting engine every device object owns: effect steps into
// the light frame, reactive lights and the stream frame. A lighting thread
// writes the frame and the effect state while the UI thread paints from it
// and changes the parameters; every shared cell is a relaxed atomic, so a
// frame may mix two steps (harmless) but no access is a data race.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

struct SRgb;

class CLightEngine {
public:
    static constexpr int kMaxLights = 170;
    static constexpr int kTriggerFlags = 23;
    static constexpr size_t kStreamBufferSize = 512;

    CLightEngine();

    // Runs on the writing thread whenever a step or an entry write changed
    // the frame, so that whoever shows the frame need not look when nothing
    // changed. Set before any thread writes.
    void SetChangeHook(std::function<void()> hook) { m_changed = std::move(hook); }

    // Resizes the frame and clears every entry. Only while no thread steps.
    void SetLightCount(int count);
    int LightCount() const { return m_lightCount; }

    // Effect parameters, from the light record.
    void SetEffect(uint8_t brightness, uint8_t speed, bool backward, bool colourful, uint8_t red, uint8_t green, uint8_t blue);

    // Byte stepper: forward counts 0..limit-1 and wraps to 0; backward
    // counts down and wraps from 0 to limit - amount.
    static uint8_t Step(bool forward, uint8_t limit, uint8_t current, uint8_t amount);

    void StepBreathing();
    void StepBreathingFourColours();
    void StepStatic();
    void StepSpectrum();
    void StepFlash(uint32_t nowMs);
    void StepFlashFourColours(uint32_t nowMs);
    void StepOff();

    // Entry packing: red in the low byte, then green, blue, level.
    static uint32_t Pack(uint8_t red, uint8_t green, uint8_t blue, uint8_t level);
    void SetLedEntry(int index, uint32_t packed);
    uint32_t GetLedEntry(int index) const;  // 0 out of range

    // The stream frame: three bytes per light, each colour scaled by the
    // level; light 170 has no place. Returns the byte count to send
    // (light count x 3). The buffer holds kStreamBufferSize bytes.
    size_t BuildStreamFrame(uint8_t* buffer) const;

    // Reactive lights.
    void TriggerReactiveLights(int positions = 9);
    void RotateTriggerMask(bool up);
    void DecayReactiveLight(int light, int mode);
    void ResetReactiveLights();
    void SetTriggerFlag(int position, bool set);
    bool TriggerFlag(int position) const;
    uint8_t ReactiveValue(int light) const;
    void SetReactiveValue(int light, uint8_t value);

    // Effect state, for the device kinds' own effects and for tests.
    uint8_t StepCounter() const { return m_step.load(std::memory_order_relaxed); }
    uint8_t ColourIndex() const { return m_colourIndex.load(std::memory_order_relaxed); }
    uint8_t FlashPhase() const { return m_flashPhase.load(std::memory_order_relaxed); }
    void SetStepCounter(uint8_t v) { m_step.store(v, std::memory_order_relaxed); }
    void SetColourIndex(uint8_t v) { m_colourIndex.store(v, std::memory_order_relaxed); }

    // Brightness level of the current brightness (0, 80, 135, 195, 255).
    uint8_t Level() const;

private:
    SRgb EffectColour(uint8_t wheelIndex) const;
    void Fill(uint32_t packed);
    // Stores the entry; true when it was different.
    bool Store(int index, uint32_t packed);
    void Changed() const
    {
        if (m_changed)
            m_changed();
    }
    template <typename ColourAt>
    void FlashStep(uint32_t nowMs, uint8_t stepLimit, uint8_t stepAmount, ColourAt colourAt);

    int m_lightCount = 0;
    std::function<void()> m_changed;
    std::unique_ptr<std::atomic<uint32_t>[]> m_frame;

    std::atomic<uint8_t> m_brightness{4}, m_speed{0}, m_backward{0}, m_colourful{0};
    std::atomic<uint8_t> m_red{255}, m_green{255}, m_blue{255};

    std::atomic<uint8_t> m_step{0}, m_colourIndex{0}, m_flashPhase{0};
    std::atomic<uint32_t> m_lastFlashToggle{0};

    std::atomic<uint8_t> m_reactive[kMaxLights] = {};
    std::atomic<uint8_t> m_triggerMask[kTriggerFlags] = {};
};
