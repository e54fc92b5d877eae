#pragma once
// The player of an effect sequence (a saved light): steps with their own
// effect, brightness, speed, direction and duration, drawn on every light of
// a device one pass at a time. The keyboard's lighting, the mouse's preview
// and the LED effects of the mousepad each hold one; they differ only in the
// options below and in where a light is put.
//
// Threads: not locked; the owner guards the player with the sequence.
#include "profiles/ProfileRecords.h"

#include <cstdint>
#include <functional>
#include <vector>

class CSequencePlayer {
public:
    struct SOptions {
        // The blink period of the first step starts at the first pass
        // (else at time 0, so the first blink comes at once).
        bool blinkFromFirstPass = false;
        // Breathing steps its curve with the engine's stepper, which wraps a
        // phase left over from a longer effect to the start; else the phase
        // is taken modulo 128.
        bool engineStepper = false;
    };

    CSequencePlayer() = default;
    explicit CSequencePlayer(const SOptions& options) : m_options(options) {}

    // Back to the first step, every counter cleared.
    void Restart() { m_state = {}; }
    size_t Index() const { return m_state.index; }

    // Moves on to the next step once the current one's time has passed and
    // returns the step to draw, or null for an empty sequence.
    const EffectStep* Advance(uint32_t nowMs, const std::vector<EffectStep>& steps);

    // Where a light goes: its colour and level (0..255 before the clamp).
    using Put = std::function<void(int light, uint8_t red, uint8_t green, uint8_t blue, int level)>;

    // One pass of step s over lights 0..lights-1.
    // Blinking (type 2) goes by time at blinkSpeed on every pass; the other
    // types draw when their period of ticks is reached. ticks: the owner's
    // own tick count (reset here when a step is drawn), or null to count one
    // tick a pass in the player.
    void Draw(uint32_t nowMs, const EffectStep& s, int lights, uint8_t blinkSpeed, uint32_t* ticks, const Put& put);

    // An empty sequence: every light off.
    static void DrawOff(int lights, const Put& put);

private:
    struct SState {
        size_t index = 0;
        bool started = false;
        uint32_t stepStart = 0;
        uint32_t ticks = 0;
        uint8_t phase = 0, colour = 0;
        bool on = true;
        uint32_t lastToggle = 0;
    };

    SOptions m_options;
    SState m_state;
};
