#pragma once
// The user's own lighting of a device without per-key colours, drawn into the
// device's light frame: the per-LED light list of the profile (one optional
// effect per LED, drawn over the frame after every pass) and the effect
// sequence of a saved light (steps with their own effect, speed and duration).
//
// Threads: the owner guards both with its light-sequence lock; the setters run
// on the UI thread, the drawing on the lighting thread.
#include "devices/LightEngine.h"
#include "devices/SequencePlayer.h"
#include "profiles/ProfileRecords.h"

#include <cstdint>
#include <vector>

class CLedEffects {
public:
    explicit CLedEffects(CLightEngine& engine) : m_engine(engine) {}

    // The per-LED list (an entry counts when IsPresent()); every per-LED
    // counter restarts, as applying a profile does.
    void SetLightList(const std::vector<LightRecord>& list);
    bool HasLightList() const { return m_anyPresent; }
    // True while a present entry changes from pass to pass.
    bool LightListAnimates() const { return m_animated; }
    // Draws every present entry over the frame.
    void ApplyLightList(uint32_t nowMs);

    // The effect sequence; it restarts at its first step.
    void SetSequence(const std::vector<EffectStep>& steps);
    size_t SequenceSize() const { return m_sequence.size(); }
    size_t SequenceIndex() const { return m_player.Index(); }
    // One pass of the sequence: counts one tick and draws the current step
    // when its period is reached; an empty sequence turns every LED off.
    // blinkSpeed is the device's own speed (the blink period of step type 2).
    void RunSequence(uint32_t nowMs, uint8_t blinkSpeed);

private:
    struct SLedEffect {
        bool present = false;
        uint8_t type = 0, brightness = 0, speed = 0, multi = 0;
        uint8_t red = 0, green = 0, blue = 0;
        uint8_t counter = 0, wheel = 0, turns = 0;
        bool on = true;
        bool started = false;
        uint32_t lastToggle = 0;
    };
    void Put(int light, SRgb colour, int level);

    CLightEngine& m_engine;
    std::vector<SLedEffect> m_effects;
    bool m_anyPresent = false;
    bool m_animated = false;
    std::vector<EffectStep> m_sequence;
    CSequencePlayer m_player{{.blinkFromFirstPass = true}};
};
