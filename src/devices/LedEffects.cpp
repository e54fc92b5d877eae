#include "devices/LedEffects.h"

#include "devices/LightingTables.h"

#include <algorithm>

using namespace LightingTables;

namespace {

uint8_t Wheel192(int v) { return static_cast<uint8_t>(((v % 192) + 192) % 192); }

// Counted passes between two steps, by speed 0..4.
uint32_t Period(uint8_t speed) { return FlashPeriods[speed < 5 ? speed : 4]; }

} // namespace

void CLedEffects::Put(int light, SRgb colour, int level)
{
    m_engine.SetLedEntry(light, CLightEngine::Pack(colour.red, colour.green, colour.blue,
                                                   static_cast<uint8_t>(std::clamp(level, 0, 255))));
}

void CLedEffects::Fill(SRgb colour, int level)
{
    for (int i = 0; i < m_engine.LightCount(); ++i)
        Put(i, colour, level);
}

// ---- per-LED light list ----

void CLedEffects::SetLightList(const std::vector<LightRecord>& list)
{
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
        e.speed = std::min<uint8_t>(r.Speed, 4);
        e.multi = r.MultiColor;
        e.red = r.Red;
        e.green = r.Green;
        e.blue = r.Blue;
        m_anyPresent = true;
        m_animated = m_animated || e.type == 0 || e.type == 2 || e.type == 3;
    }
}

void CLedEffects::ApplyLightList(uint32_t nowMs)
{
    if (!m_anyPresent)
        return;
    const int lights = std::min<int>(static_cast<int>(m_effects.size()), m_engine.LightCount());
    for (int i = 0; i < lights; ++i) {
        SLedEffect& e = m_effects[static_cast<size_t>(i)];
        if (!e.present)
            continue;
        const int level = BrightnessLevel(e.brightness);
        const SRgb own{e.red, e.green, e.blue};
        switch (e.type) {
        case 0:  // breathing through the wheel; it stays on the last colour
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
                e.wheel = static_cast<uint8_t>(e.wheel + 14 > 191 ? 0 : e.wheel + 14);
            }
            Put(i, e.multi ? ColourWheel[e.wheel] : own, e.on ? level : 0);
            break;
        case 3:  // colour cycle, one wheel entry every period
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
    m_player = {};
}

void CLedEffects::RunSequence(uint32_t nowMs, uint8_t blinkSpeed)
{
    if (m_sequence.empty()) {
        Fill(SRgb{0, 0, 0}, 0);
        return;
    }
    if (m_player.index >= m_sequence.size())
        m_player.index = 0;
    if (!m_player.started) {
        m_player.started = true;
        m_player.stepStart = nowMs;
        m_player.lastToggle = nowMs;
    } else if (nowMs - m_player.stepStart >= static_cast<uint32_t>(std::max(0, m_sequence[m_player.index].Time))) {
        m_player.index = (m_player.index + 1) % m_sequence.size();
        m_player.stepStart = nowMs;
        m_player.ticks = 0;
    }
    const EffectStep& s = m_sequence[m_player.index];
    const uint8_t speed = std::min<uint8_t>(s.Speed, 4);
    const uint32_t period = s.Mode == 5 ? 5u - speed : Period(speed);
    const int level = BrightnessLevel(s.Brightness);
    const SRgb own{s.Red, s.Green, s.Blue};
    const int lights = m_engine.LightCount();
    auto put = [&](int i, SRgb c, int intensity) { Put(i, c, intensity * level / 256); };

    if (s.Mode == 2) {
        // Blinking goes by time, on every pass.
        if (nowMs - m_player.lastToggle >= FlashPeriodMs(blinkSpeed)) {
            m_player.lastToggle = nowMs;
            m_player.on = !m_player.on;
            m_player.colour = static_cast<uint8_t>(m_player.colour + 14 > 191 ? 0 : m_player.colour + 14);
        }
        for (int i = 0; i < lights; ++i)
            put(i, m_player.on ? (s.MultiColor ? ColourWheel[m_player.colour] : own) : SRgb{0, 0, 0},
                m_player.on ? 255 : 0);
        return;
    }
    if (++m_player.ticks < period)
        return;
    m_player.ticks = 0;
    switch (s.Mode) {
    case 0: {  // breathing; the colour moves on when the curve wraps
        const uint8_t before = m_player.phase;
        m_player.phase = static_cast<uint8_t>((m_player.phase + (s.Direction ? 127 : 1)) % 128);
        if ((s.Direction == 0 && m_player.phase < before) || (s.Direction != 0 && m_player.phase > before))
            m_player.colour = Wheel192(m_player.colour + 16);
        const SRgb c = s.MultiColor ? ColourWheel[m_player.colour] : own;
        for (int i = 0; i < lights; ++i)
            put(i, c, BreathingCurve[m_player.phase]);
        break;
    }
    case 1:  // steady
        for (int i = 0; i < lights; ++i)
            put(i, own, 255);
        break;
    case 4: {  // wave
        m_player.phase = Wheel192(m_player.phase + 1);
        const int start = s.Direction ? std::min(191, 192 - m_player.phase) : m_player.phase + 1;
        for (int i = 0; i < lights; ++i) {
            if (s.MultiColor)
                put(i, ColourWheel[Wheel192(start + 12 * i)], 255);
            else
                put(i, own, WaveTable[static_cast<size_t>((start + 12 * (i + 1)) % 96)]);
        }
        break;
    }
    case 5:  // colour cycle
        m_player.phase = Wheel192(m_player.phase + 1);
        for (int i = 0; i < lights; ++i)
            put(i, ColourWheel[m_player.phase], 255);
        break;
    default:  // type 3 draws nothing
        break;
    }
}
