/*
 * Plays a looping list of lighting steps: Advance picks the current step by elapsed time, and Draw
 * renders one pass of that step through the caller's Put callback. Both work on the one m_state,
 * which holds index and stepStart for step timing, ticks for the period count, phase and colour
 * for the animations, and on with lastToggle for blinking. Call Advance before Draw on each pass,
 * so that Draw gets the step Advance returned and a step change has already cleared the internal
 * tick count.
 */
#include "devices/SequencePlayer.h"

#include "devices/LightEngine.h"
#include "devices/LightingTables.h"

#include <algorithm>

using namespace LightingTables;

namespace {


} // namespace

const EffectStep* CSequencePlayer::Advance(uint32_t nowMs, const std::vector<EffectStep>& steps)
{
    if (steps.empty())
        return nullptr;
    SState& p = m_state;
    // If the sequence got shorter since the last pass, the index wraps to 0 so that steps[p.index]
    // stays in range.
    if (p.index >= steps.size())
        p.index = 0;
    // The first call only stamps the start time, so the first step runs for its whole Time before
    // the sequence moves on.
    if (!p.started) {
        p.started = true;
        p.stepStart = nowMs;
        if (m_options.blinkFromFirstPass)
            p.lastToggle = nowMs;
    } else if (nowMs - p.stepStart >= static_cast<uint32_t>(std::max(0, steps[p.index].Time))) {
        // A negative Time counts as 0, so that step lasts one pass. The unsigned difference stays
        // correct when the millisecond counter wraps. Clearing ticks restarts the period count for
        // the new step.
        p.index = (p.index + 1) % steps.size();
        p.stepStart = nowMs;
        p.ticks = 0;
    }
    return &steps[p.index];
}

void CSequencePlayer::DrawOff(int lights, const Put& put)
{
    for (int i = 0; i < lights; ++i)
        put(i, 0, 0, 0, 0);
}

void CSequencePlayer::Draw(uint32_t nowMs, const EffectStep& s, int lights, uint8_t blinkSpeed, uint32_t* ticks,
                           const Put& put)
{
    SState& p = m_state;
    // Speed is capped at 4, so speeds 0..4 pick the period. For type 5 the period is 5 - speed
    // ticks: speed 0 gives 5 and speed 4 gives 1.
    const uint8_t speed = std::min<uint8_t>(s.Speed, 4);
    const uint32_t period = s.Mode == 5 ? 5u - speed : FlashPeriods[speed];
    const int level = BrightnessLevel(s.Brightness);
    const SRgb own{s.Red, s.Green, s.Blue};
    // The level scales the intensity out of 256: intensity 255 at level 128 gives 255*128/256 =
    // 127.
    auto draw = [&](int i, SRgb c, int intensity) { put(i, c.red, c.green, c.blue, intensity * level / 256); };
    if (s.Mode == 2) {
        // Blinking runs on wall time and ignores ticks. Each toggle moves the colour on by 14 and
        // wraps to 0 once the sum passes 191, so it runs 0, 14, …, 182, 0.
        if (nowMs - p.lastToggle >= FlashPeriodMs(blinkSpeed)) {
            p.lastToggle = nowMs;
            p.on = !p.on;
            p.colour = static_cast<uint8_t>(p.colour + 14 > 191 ? 0 : p.colour + 14);
        }
        for (int i = 0; i < lights; ++i)
            draw(i, p.on ? (s.MultiColor ? ColourWheel[p.colour] : own) : SRgb{0, 0, 0}, p.on ? 255 : 0);
        return;
    }
    // Only the internal counter is incremented here. An owner that passes its own counter
    // increments it itself, and this code resets it once the period is reached.
    uint32_t& counted = ticks ? *ticks : p.ticks;
    if (!ticks)
        ++counted;
    // Until the period is reached nothing is put, so the lights keep what they last showed.
    if (counted < period)
        return;
    counted = 0;
    switch (s.Mode) {
    case 0: {  // breathing; the colour moves on when the curve wraps
        const uint8_t before = p.phase;
        p.phase = m_options.engineStepper ? CLightEngine::Step(s.Direction == 0, 128, p.phase, 1)
                                          : static_cast<uint8_t>((p.phase + (s.Direction ? 127 : 1)) % 128);
        // Moving forward, the curve has wrapped when the phase drops. Backward steps add 127,
        // which is -1 mod 128, so there a wrap shows as a rise, e.g. 0 to 127. Each wrap moves the
        // colour 16 along the 192-entry wheel.
        if ((s.Direction == 0 && p.phase < before) || (s.Direction != 0 && p.phase > before))
            p.colour = Wheel192(p.colour + 16);
        const SRgb c = s.MultiColor ? ColourWheel[p.colour] : own;
        for (int i = 0; i < lights; ++i)
            draw(i, c, BreathingCurve[p.phase]);
        break;
    }
    case 1:  // steady
        for (int i = 0; i < lights; ++i)
            draw(i, own, 255);
        break;
    case 4: {  // wave
        p.phase = Wheel192(p.phase + 1);
        // Going backward the start is 192 - phase, capped at 191 (phase 0 gives 191). Each light
        // is offset 12 further along, and single-colour waves read WaveTable modulo 96.
        const int start = s.Direction ? std::min(191, 192 - p.phase) : p.phase + 1;
        for (int i = 0; i < lights; ++i) {
            if (s.MultiColor)
                draw(i, ColourWheel[Wheel192(start + 12 * i)], 255);
            else
                draw(i, own, WaveTable[static_cast<size_t>((start + 12 * (i + 1)) % 96)]);
        }
        break;
    }
    case 5:  // colour cycle
        p.phase = Wheel192(p.phase + 1);
        for (int i = 0; i < lights; ++i)
            draw(i, ColourWheel[p.phase], 255);
        break;
    default:  // type 3 draws nothing
        break;
    }
}
