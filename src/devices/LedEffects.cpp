/*
 * Draws a device's own lighting into its CLightEngine frame. SetLightList copies each present
 * light record into an SLedEffect that carries its own counters, and ApplyLightList advances and
 * draws these once per pass. SetSequence hands a step list to CSequencePlayer, which RunSequence
 * asks for the current step to draw. Every pixel goes through Put, which packs the colour with a
 * clamped level into the engine's entry.
 */
#include "devices/LedEffects.h"

#include "devices/LightingTables.h"

#include <algorithm>

using namespace LightingTables;

namespace {

// Counted passes between two steps, by speed 0..4.
uint32_t Period(uint8_t speed) { return FlashPeriods[speed < 5 ? speed : 4]; }

} // namespace

void CLedEffects::Put(int light, SRgb colour, int level)
{
    // The clamp keeps the narrowing cast from wrapping a level that is out of range.
    m_engine.SetLedEntry(light, CLightEngine::Pack(colour.red, colour.green, colour.blue,
                                                   static_cast<uint8_t>(std::clamp(level, 0, 255))));
}


// ---- per-LED light list ----

void CLedEffects::SetLightList(const std::vector<LightRecord>& list)
{
    // Assigning fresh entries resets every counter, wheel position and blink phase.
    m_effects.assign(list.size(), {});
    m_anyPresent = m_animated = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const LightRecord& r = list[i];
        SLedEffect& e = m_effects[i];
        e.present = r.IsPresent();
        if (!e.present)
            continue;
        e.type = r.SelectItem;
        e.brightness = r.Light;
        // Speeds above 4 are capped, so Period and FlashPeriods, with five entries each, are never
        // indexed past their end.
        e.speed = std::min<uint8_t>(r.Speed, 4);
        e.multi = r.MultiColor;
        e.red = r.Red;
        e.green = r.Green;
        e.blue = r.Blue;
        m_anyPresent = true;
        // Only steady (1) and off leave m_animated false.
        m_animated = m_animated || e.type == 0 || e.type == 2 || e.type == 3;
    }
}

void CLedEffects::ApplyLightList(uint32_t nowMs)
{
    if (!m_anyPresent)
        return;
    // Entries beyond the engine's light count are ignored, and lights with no entry keep whatever
    // the frame already holds.
    const int lights = std::min<int>(static_cast<int>(m_effects.size()), m_engine.LightCount());
    for (int i = 0; i < lights; ++i) {
        SLedEffect& e = m_effects[static_cast<size_t>(i)];
        if (!e.present)
            continue;
        const int level = BrightnessLevel(e.brightness);
        const SRgb own{e.red, e.green, e.blue};
        switch (e.type) {
        case 0:  // breathing through the wheel; it stays on the last colour
            // The counter grows by speed+4 on each pass, so one breath takes 32 passes at speed 0
            // and 16 at speed 4. The wheel stops at 191 instead of wrapping.
            e.counter = static_cast<uint8_t>(e.counter + e.speed + 4);
            if (e.counter > 127) {
                e.counter = 0;
                if (e.wheel < 191)
                    ++e.wheel;
            }
            Put(i, ColourWheel[e.wheel], BreathingCurve[e.counter] * level / 256);
            break;
        case 1:  // steady
            Put(i, own, level);
            break;
        case 2:  // blinking, 14 wheel entries further at each toggle
            if (!e.started) {
                e.started = true;
                e.lastToggle = nowMs;
            }
            if (nowMs - e.lastToggle >= FlashPeriodMs(e.speed)) {
                e.lastToggle = nowMs;
                e.on = !e.on;
                // The wheel jumps 14 entries at each toggle and restarts at 0 once it would pass
                // 191. For example, 182 + 14 = 196 gives 0.
                e.wheel = static_cast<uint8_t>(e.wheel + 14 > 191 ? 0 : e.wheel + 14);
            }
            Put(i, e.multi ? ColourWheel[e.wheel] : own, e.on ? level : 0);
            break;
        case 3:  // colour cycle, one wheel entry every period
            // The wheel moves one entry every Period(speed) passes: every 28 passes at speed 0 and
            // every 7 at speed 4.
            if (++e.turns >= Period(e.speed)) {
                e.turns = 0;
                e.wheel = static_cast<uint8_t>(e.wheel >= 191 ? 0 : e.wheel + 1);
            }
            Put(i, ColourWheel[e.wheel], level);
            break;
        default:  // off
            Put(i, SRgb{0, 0, 0}, 0);
            break;
        }
    }
}

// ---- effect sequence ----

void CLedEffects::SetSequence(const std::vector<EffectStep>& steps)
{
    m_sequence = steps;
    m_player.Restart();
}

void CLedEffects::RunSequence(uint32_t nowMs, uint8_t blinkSpeed)
{
    auto put = [this](int i, uint8_t r, uint8_t g, uint8_t b, int level) { Put(i, SRgb{r, g, b}, level); };
    const EffectStep* s = m_player.Advance(nowMs, m_sequence);
    // A null step, for example from an empty sequence, turns every light off.
    if (!s) {
        CSequencePlayer::DrawOff(m_engine.LightCount(), put);
        return;
    }
    m_player.Draw(nowMs, *s, m_engine.LightCount(), blinkSpeed, nullptr, put);
}
