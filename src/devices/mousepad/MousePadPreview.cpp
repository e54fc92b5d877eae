/*
 * Computes the pad's lighting preview. Setters on one thread store the light record's fields into
 * relaxed atomics and raise flags, and Pass, called repeatedly on another thread, consumes them.
 * Each pass first honours a pending restart. It then either runs the effect sequence or counts
 * ticks until the speed's period and runs one step of the mode, and last draws the per-LED light
 * list over the frame. Wave and flow steps share m_phase through StepPhase, and the flows also
 * keep levels and a trigger ring in the engine. The light list and the sequence in m_effects are
 * used under the shared recursive lock.
 */
#include "devices/mousepad/MousePadPreview.h"

#include "devices/LightingTables.h"

#include <algorithm>

using namespace LightingTables;

CMousePadPreview::CMousePadPreview(CLightEngine& engine, std::recursive_mutex& sequenceLock)
    : m_engine(engine), m_sequenceLock(sequenceLock), m_effects(engine)
{
}

void CMousePadPreview::SetLight(const LightRecord& light)
{
    // exchange returns the previous mode in the same operation, so a restart is raised only on a
    // real mode change; sending the same mode with new colours keeps the running phase and ticks.
    const uint8_t before = m_mode.exchange(light.SelectItem, std::memory_order_relaxed);
    m_light.store(light.Light, std::memory_order_relaxed);
    // The speed indexes FlashPeriods in Pass, so it is clamped to 0..4; a record speed of 9 is
    // stored as 4.
    m_speed.store(std::min<uint8_t>(light.Speed, 4), std::memory_order_relaxed);
    m_fx.store(light.Fx, std::memory_order_relaxed);
    m_multi.store(light.MultiColor, std::memory_order_relaxed);
    m_red.store(light.Red, std::memory_order_relaxed);
    m_green.store(light.Green, std::memory_order_relaxed);
    m_blue.store(light.Blue, std::memory_order_relaxed);
    if (before != light.SelectItem)
        m_restart.store(true);
    // Still pictures are drawn again with the new values.
    m_drawn.store(false);
}

void CMousePadPreview::SetLightList(const std::vector<LightRecord>& list)
{
    std::lock_guard lock(m_sequenceLock);
    m_effects.SetLightList(list);
    // Read under the same lock as the list it describes; an animated entry keeps IsStill false, so
    // the lighting thread keeps running.
    m_listAnimates.store(m_effects.LightListAnimates());
    m_drawn.store(false);
}

void CMousePadPreview::SetSequence(const std::vector<EffectStep>& steps)
{
    std::lock_guard lock(m_sequenceLock);
    m_effects.SetSequence(steps);
}

size_t CMousePadPreview::SequenceSize() const
{
    std::lock_guard lock(m_sequenceLock);
    return m_effects.SequenceSize();
}

bool CMousePadPreview::IsStill() const
{
    const uint8_t mode = Mode();
    // Every condition must hold: a steady picture drawn once but with a restart still pending is
    // not still, so the next pass still runs Restart and draws again.
    return (mode == kSteady || mode == kOff) && m_drawn.load() && !m_restart.load() && !m_listAnimates.load();
}

void CMousePadPreview::Restart()
{
    // Zero ticks make the next step wait a full period, and m_armStep true makes the first flow
    // step re-arm and rotate.
    m_ticks = 0;
    m_armStep = true;
    m_engine.ResetReactiveLights();
    m_engine.SetTriggerFlag(0, true);
}

bool CMousePadPreview::Pass(uint32_t nowMs)
{
    // Testing and clearing in one exchange means a SetLight that lands after this line is picked
    // up on the next pass instead of being lost.
    if (m_restart.exchange(false))
        Restart();
    const uint8_t mode = Mode();
    bool stepped = false;
    // Sequence modes bypass the tick count and run on every pass, with the clamped speed handed
    // through.
    if (IsSequenceMode(mode)) {
        std::lock_guard lock(m_sequenceLock);
        m_effects.RunSequence(nowMs, m_speed.load(std::memory_order_relaxed));
        stepped = true;
    } else if (++m_ticks >= FlashPeriods[m_speed.load(std::memory_order_relaxed)]) {
        m_ticks = 0;
        Step(mode, nowMs);
        stepped = true;
    }
    {
        std::lock_guard lock(m_sequenceLock);
        // The light list is drawn on every pass after any step, so per-LED entries sit on top of
        // whatever the mode wrote, even on passes where no step ran.
        m_effects.ApplyLightList(nowMs);
    }
    if (stepped) {
        m_steps.fetch_add(1, std::memory_order_relaxed);
        // m_drawn is set only after a real step, so IsStill cannot report a still picture before
        // the first step since the last change.
        m_drawn.store(true);
    }
    return stepped;
}

void CMousePadPreview::Step(uint8_t mode, uint32_t nowMs)
{
    switch (mode) {
    case kWave: StepWave(); break;
    case kColourCycle: m_engine.StepSpectrum(); break;
    case kBreathing: m_engine.StepBreathing(); break;
    case kSteady: m_engine.StepStatic(); break;
    case kBlinking: m_engine.StepFlash(nowMs); break;
    case kFlowByLed: StepFlow(false); break;
    case kFlowByPair: StepFlow(true); break;
    // Pass sends sequence modes elsewhere, so kOff is what arrives here.
    default: m_engine.StepOff(); break;
    }
}

// Forward (Fx set) counts 0..period-1 and wraps to 0; backward counts down
// and wraps to period - 1.
uint8_t CMousePadPreview::StepPhase(uint8_t period)
{
    // A phase left beyond the period by a longer one, such as 150 when the period becomes 96,
    // wraps to 0 going forward and to 95 going backward.
    if (m_fx.load(std::memory_order_relaxed) != 0)
        m_phase = m_phase + 1 >= period ? 0 : static_cast<uint8_t>(m_phase + 1);
    else
        m_phase = m_phase == 0 || m_phase > period ? static_cast<uint8_t>(period - 1) : static_cast<uint8_t>(m_phase - 1);
    return m_phase;
}

void CMousePadPreview::Put(int light, SRgb colour, int level)
{
    // The level is clamped before packing: 300 packs as 255 and -5 as 0.
    m_engine.SetLedEntry(light, CLightEngine::Pack(colour.red, colour.green, colour.blue,
                                                   static_cast<uint8_t>(std::clamp(level, 0, 255))));
}

// The mouse's wave, one LED after the other instead of seven columns.
void CMousePadPreview::StepWave()
{
    const int level = BrightnessLevel(m_light.load(std::memory_order_relaxed));
    const int lights = m_engine.LightCount();
    if (m_multi.load(std::memory_order_relaxed) != 0) {
        const int phase = StepPhase(192);
        for (int i = 0; i < lights; ++i)
            Put(i, ColourWheel[static_cast<size_t>((phase + 1 + 7 * i) % 192)], level);
        return;
    }
    const int phase = StepPhase(96);
    const SRgb own{m_red.load(std::memory_order_relaxed), m_green.load(std::memory_order_relaxed),
                   m_blue.load(std::memory_order_relaxed)};
    for (int i = 0; i < lights; ++i)
        Put(i, own, level * WaveTable[static_cast<size_t>((phase + 1 + 7 * i) % 96)] / 256);
}

void CMousePadPreview::RotateRing(int positions, bool up)
{
    // A full-size ring uses the engine's own mask rotation. Smaller rings are copied first, so a
    // flag moved to p + 1 is not read again as the source for p + 1. positions must not exceed
    // kTriggerFlags, the size of the local array.
    if (positions == CLightEngine::kTriggerFlags) {
        m_engine.RotateTriggerMask(up);
        return;
    }
    bool flags[CLightEngine::kTriggerFlags] = {};
    for (int p = 0; p < positions; ++p)
        flags[p] = m_engine.TriggerFlag(p);
    for (int p = 0; p < positions; ++p)
        m_engine.SetTriggerFlag(up ? (p + 1) % positions : (p + positions - 1) % positions, flags[p]);
}

// A light travels round the trigger ring: every second step the LEDs (or
// pairs) under a set flag light up fully and the ring turns one place; every
// step each level fades. By LED the ring turns up when Fx is set, by pair the
// other way. While the lead (the first to light) is lit, the colours stay;
// a new light takes new colours.
void CMousePadPreview::StepFlow(bool byPair)
{
    const uint8_t fx = m_fx.load(std::memory_order_relaxed);
    const bool multi = m_multi.load(std::memory_order_relaxed) != 0;
    const int level = BrightnessLevel(m_light.load(std::memory_order_relaxed));
    const int lights = m_engine.LightCount();
    const int columns = byPair ? static_cast<int>(kPairs.size()) : lights;
    const bool up = byPair ? fx == 0 : fx != 0;
    const uint8_t mode = byPair ? kFlowByPair : kFlowByLed;

    const int lead = up ? 0 : columns - 1;
    // Sampled before the re-arm and the decay, so it reflects the lead's level as the previous
    // step left it.
    const bool keep = m_engine.ReactiveValue(lead) > 0;
    // Only the advance is used; the column loop below moves m_phase a further 12 per column.
    StepPhase(192);
    if (m_armStep) {
        m_engine.TriggerReactiveLights(lights);
        RotateRing(byPair ? kPairRing : kLedRing, up);
    }
    m_armStep = !m_armStep;
    for (int c = 0; c < columns; ++c)
        m_engine.DecayReactiveLight(c, mode);

    auto firstLed = [&](int c) { return byPair ? kPairs[static_cast<size_t>(c)].first : c; };
    const SRgb own{m_red.load(std::memory_order_relaxed), m_green.load(std::memory_order_relaxed),
                   m_blue.load(std::memory_order_relaxed)};
    for (int c = 0; c < columns; ++c) {
        SRgb colour = own;
        if (multi) {
            // Columns of one step sit 12 wheel entries apart: from phase 0, seven pairs take
            // entries 12, 24, up to 84.
            m_phase = static_cast<uint8_t>((m_phase + 12) % 192);
            if (keep) {
                const uint32_t e = m_engine.GetLedEntry(firstLed(c));
                // Reuses the colour the LED already holds, with red from the low byte, green from
                // the next and blue from the third.
                colour = SRgb{static_cast<uint8_t>(e), static_cast<uint8_t>(e >> 8), static_cast<uint8_t>(e >> 16)};
            } else {
                colour = ColourWheel[m_phase];
            }
        }
        // Each column's brightness is the light level scaled by its fading reactive value, e.g.
        // 255 * 128 / 256 = 127.
        const int shown = level * m_engine.ReactiveValue(c) / 256;
        if (!byPair) {
            Put(c, colour, shown);
            continue;
        }
        const auto& [a, b] = kPairs[static_cast<size_t>(c)];
        Put(a, colour, shown);
        Put(b, colour, shown);
    }
    // LED 0 belongs to no pair, so in pair mode it is blanked on every step.
    if (byPair)
        Put(0, SRgb{0, 0, 0}, 0);
}
