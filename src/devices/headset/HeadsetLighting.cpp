/*
 * Turns a light record, a list of per-LED records and a step sequence into the engine's 13 LED
 * entries, one effect step at a time, and packs those entries into the headset's twelve output
 * reports. The UI thread replaces parameters through the three setters under the mutex. The
 * lighting thread calls Pass, which counts ticks and decides whether to run Step. Step takes a
 * copy of the record, runs the mode's effect and then lays the per-LED effects over its result.
 * Mode phases and counters are kept outside the lock; the per-LED counters live in m_ledEffects
 * and change under it.
 */
#include "devices/headset/HeadsetLighting.h"

#include "devices/LightingTables.h"

#include <algorithm>

using namespace LightingTables;

namespace HeadsetLighting {

// Each LED maps to the slot of the same number, so with this table the kNoSlot skip in
// BuildReports is never taken.
const std::array<uint8_t, kLeds> LedSlots = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// A slot with no LED mapped to it stays 0. The report array starts zeroed, so byte 3 and each byte
// after the slot run are sent as 0.
Reports BuildReports(const std::array<uint32_t, kLeds>& entries)
{
    // Component c of each register slot.
    uint8_t slots[3][kLeds] = {};
    for (int i = 0; i < kLeds; ++i) {
        const uint8_t s = LedSlots[static_cast<size_t>(i)];
        // Also rejects a slot number past the array, so a bad table entry cannot write outside
        // slots.
        if (s == kNoSlot || s >= kLeds)
            continue;
        const uint32_t e = entries[static_cast<size_t>(i)];
        const uint32_t level = e >> 24;
        for (int c = 0; c < 3; ++c) {
            // Example: component 128 at level 128 gives 128 * 128 / 256 = 64. At 255 and 255 the
            // result is 254, which the clamp below lowers to 247.
            const uint32_t v = ((e >> (8 * c)) & 0xFF) * level / 256;
            slots[c][s] = static_cast<uint8_t>(std::min<uint32_t>(v, 247));
        }
    }
    Reports reports{};
    size_t n = 0;
    // Order of the twelve reports: red first, then green, then blue. Within each colour comes
    // target 0x22 and then 0x44, each with the low register before the high one. So reports[0]
    // holds red slots 0-6 for 0x22 and reports[11] holds blue slots 7-12 for 0x44.
    for (int c = 0; c < 3; ++c)
        for (uint8_t target : {uint8_t{0x22}, uint8_t{0x44}})
            for (int high = 0; high < 2; ++high) {
                Report& r = reports[n++];
                r[0] = kReportId;
                r[1] = target;
                // The register byte is 0xAA plus the colour for the low half and 0xAD plus the
                // colour for the high half, so the six register values never overlap.
                r[2] = static_cast<uint8_t>((high ? 0xAD : 0xAA) + c);
                // The low half carries seven slots in bytes 4-10 and the high half six slots in
                // bytes 4-9. Together they cover all 13 slots.
                const int first = high ? 7 : 0, count = high ? 6 : 7;
                for (int k = 0; k < count; ++k)
                    r[static_cast<size_t>(4 + k)] = slots[c][first + k];
            }
    return reports;
}

uint8_t StepPeriod(uint8_t speed)
{
    static constexpr uint8_t kPeriods[5] = {28, 23, 18, 13, 7};
    // Any speed above 4 uses the shortest period. Higher speeds mean fewer ticks per step.
    return kPeriods[speed < 5 ? speed : 4];
}

} // namespace HeadsetLighting

using namespace HeadsetLighting;

namespace {

// The phase step: forward by one when the direction is set, else backward.
uint8_t PhaseStep(bool forward, uint8_t period, uint8_t phase, uint8_t amount = 1)
{
    // phase + amount is computed in int, so it cannot wrap before the modulo.
    if (forward)
        return static_cast<uint8_t>((phase + amount) % period);
    // Taking amount modulo period first keeps the sum non-negative. Example with period 96, phase
    // 1 and amount 3: (1 + 96 - 3) % 96 = 94.
    return static_cast<uint8_t>((phase + period - amount % period) % period);
}

} // namespace

void CHeadsetPreview::SetLight(const LightRecord& light)
{
    std::lock_guard lock(m_mutex);
    // Setting the same mode again keeps the current effect state running; only a different
    // SelectItem makes the next Step reset it.
    if (light.SelectItem != m_light.SelectItem)
        m_modeChanged = true;
    m_light = light;
}

void CHeadsetPreview::SetLedEffects(const std::vector<LightRecord>& list)
{
    std::lock_guard lock(m_mutex);
    m_ledEffects.clear();
    // Entries past the 13th are dropped. Each kept entry starts with fresh counters, colour 0 and
    // on.
    for (size_t i = 0; i < list.size() && i < static_cast<size_t>(kLeds); ++i) {
        SLedEffect e;
        e.record = list[i];
        m_ledEffects.push_back(e);
    }
}

void CHeadsetPreview::SetSequence(const std::vector<EffectStep>& steps)
{
    std::lock_guard lock(m_mutex);
    m_steps = steps;
    m_sequenceRestart = true;
}

uint8_t CHeadsetPreview::Mode() const
{
    std::lock_guard lock(m_mutex);
    return m_light.SelectItem;
}

void CHeadsetPreview::Set(int led, uint8_t r, uint8_t g, uint8_t b, uint8_t level)
{
    m_engine.SetLedEntry(led, CLightEngine::Pack(r, g, b, level));
}

bool CHeadsetPreview::Pass(uint32_t nowMs)
{
    uint8_t mode = 0, speed = 0;
    bool hasLedEffects = false;
    {
        std::lock_guard lock(m_mutex);
        mode = m_light.SelectItem;
        speed = m_light.Speed;
        for (const SLedEffect& e : m_ledEffects)
            hasLedEffects = hasLedEffects || e.record.IsPresent();
    }
    // The sequence and any unknown mode number skip the tick gate here. Both reach Sequence
    // through Step's default case, and Sequence keeps its own tick count.
    if (mode == kSequence || mode > kOff) {
        Step(nowMs);
        return true;
    }
    // Several passes in the same millisecond count as one tick, so the period is measured in
    // distinct clock readings and not in calls.
    if (nowMs != m_lastTick) {
        m_lastTick = nowMs;
        ++m_ticks;
    }
    if (m_ticks >= StepPeriod(speed)) {
        m_ticks = 0;
        Step(nowMs);
        // A steady or dark picture does not change until the parameters do.
        if ((mode == kSteady || mode == kOff) && !hasLedEffects)
            return false;
    }
    return true;
}

void CHeadsetPreview::Step(uint32_t nowMs)
{
    LightRecord l;
    {
        std::lock_guard lock(m_mutex);
        l = m_light;
        // The reset runs on the lighting thread on the first step after a mode change, so the
        // engine is never touched from the UI thread here.
        if (m_modeChanged) {
            m_modeChanged = false;
            m_engine.ResetReactiveLights();
            m_engine.SetTriggerFlag(0, true);
            m_flowSteps = 0;
        }
    }
    switch (l.SelectItem) {
    case kWave: Wave(l); break;
    case kColourCycle: m_engine.StepSpectrum(); break;
    case kBreathing: m_engine.StepBreathing(); break;
    case kSteady: m_engine.StepStatic(); break;
    case kBlinking: m_engine.StepFlash(nowMs); break;
    case kFlowByLed: Flow(l, false); break;
    case kFlowByPair: Flow(l, true); break;
    case kOff: m_engine.StepOff(); break;
    default: Sequence(nowMs); break;
    }
    // Runs after the mode's effect, so an LED with a present per-LED record ends the step with
    // that record's colour. Every other LED keeps the mode's colour.
    LedEffects(nowMs);
}

void CHeadsetPreview::Wave(const LightRecord& l)
{
    const uint8_t level = BrightnessLevel(l.Light);
    if (l.MultiColor) {
        // Multicolour steps one wheel position per step over 192 positions. Single colour steps
        // three positions of the 96-entry wave table.
        m_phase = PhaseStep(l.Fx != 0, 192, m_phase % 192);
        for (int i = 0; i < kLeds; ++i) {
            // Neighbouring LEDs sit 16 wheel positions apart, so the 13 LEDs span 208 positions
            // and the colour wraps once around the ring.
            const SRgb c = ColourWheel[(m_phase + 1 + 16 * i) % 192];
            Set(i, c.red, c.green, c.blue, level);
        }
        return;
    }
    m_phase = PhaseStep(l.Fx != 0, 96, m_phase % 96, 3);
    for (int i = 0; i < kLeds; ++i)
        Set(i, l.Red, l.Green, l.Blue, static_cast<uint8_t>(level * WaveTable[(m_phase + 10 * i) % 96] / 256));
}

void CHeadsetPreview::Flow(const LightRecord& l, bool pairs)
{
    const bool forward = l.Fx != 0;
    m_phase = PhaseStep(forward, 192, m_phase % 192);
    // The lit place moves round the ring on every second step only.
    if (m_flowSteps++ % 2 == 0) {
        m_engine.TriggerReactiveLights(kLeds);
        m_engine.RotateTriggerMask(forward);
    }
    for (int i = 0; i < kLeds; ++i)
        m_engine.DecayReactiveLight(i, 0);
    const uint8_t brightness = BrightnessLevel(l.Light);
    // With 13 LEDs, pairs make 7 groups; the last group has first = last = 12, a single LED.
    const int groups = pairs ? (kLeds + 1) / 2 : kLeds;
    uint8_t hue = m_phase;
    for (int g = 0; g < groups; ++g) {
        SRgb c{l.Red, l.Green, l.Blue};
        if (l.MultiColor) {
            // Each group moves 12 wheel positions further from the current phase, so multicolour
            // groups differ in hue along the ring.
            hue = static_cast<uint8_t>((hue + 12) % 192);
            c = ColourWheel[hue];
        }
        const int first = pairs ? 2 * g : g;
        const int last = pairs ? std::min(first + 1, kLeds - 1) : first;
        // Both LEDs of a pair take the first LED's reactive value.
        const uint8_t lit = m_engine.ReactiveValue(first);
        for (int i = first; i <= last; ++i)
            Set(i, c.red, c.green, c.blue, static_cast<uint8_t>(brightness * lit / 256));
    }
}

void CHeadsetPreview::Sequence(uint32_t nowMs)
{
    EffectStep s;
    {
        std::lock_guard lock(m_mutex);
        if (m_steps.empty()) {
            m_engine.StepOff();
            return;
        }
        // The restart set by SetSequence is applied here, on the lighting thread, so the index and
        // timers change only under the lock on this thread.
        if (m_sequenceRestart) {
            m_sequenceRestart = false;
            m_stepIndex = 0;
            m_stepStart = nowMs;
            m_stepTicks = 0;
        }
        // A negative Time keeps the step forever. The unsigned subtraction still gives the right
        // elapsed time across a wrap of the millisecond counter. At most one step advances per
        // call, even when more time has passed.
        if (m_steps[m_stepIndex % m_steps.size()].Time >= 0 &&
            nowMs - m_stepStart >= static_cast<uint32_t>(m_steps[m_stepIndex % m_steps.size()].Time)) {
            m_stepIndex = (m_stepIndex + 1) % m_steps.size();
            m_stepStart = nowMs;
        }
        // Keeps the index in range even when the step list became shorter since the last call.
        m_stepIndex %= m_steps.size();
        s = m_steps[m_stepIndex];
    }
    if (nowMs != m_lastTick) {
        m_lastTick = nowMs;
        ++m_stepTicks;
    }
    static constexpr uint8_t kCycle[5] = {5, 4, 3, 2, 1};
    // Colour cycle (mode 5) uses 5 down to 1 ticks by speed; the other modes use StepPeriod.
    // Blinking (mode 2) runs on every call because its timing is in milliseconds.
    const uint8_t threshold = s.Mode == 5 ? kCycle[s.Speed < 5 ? s.Speed : 4] : StepPeriod(s.Speed);
    if (s.Mode != 2 && m_stepTicks < threshold)
        return;
    m_stepTicks = 0;
    const uint8_t level = BrightnessLevel(s.Brightness);
    switch (s.Mode) {
    case 0: {  // breathing
        const uint8_t before = m_seqPhase % 128;
        m_seqPhase = PhaseStep(s.Direction == 0, 128, before);
        // Phase 0 moves the colour 16 wheel positions on in either direction. Running backward,
        // phase 127 does so as well.
        if (m_seqPhase == 0 || (s.Direction != 0 && m_seqPhase == 127))
            m_seqColour = static_cast<uint8_t>((m_seqColour + 16) % 192);
        const SRgb c = s.MultiColor ? ColourWheel[m_seqColour] : SRgb{s.Red, s.Green, s.Blue};
        for (int i = 0; i < kLeds; ++i)
            Set(i, c.red, c.green, c.blue, static_cast<uint8_t>(BreathingCurve[m_seqPhase] * level / 256));
        break;
    }
    case 1:
        for (int i = 0; i < kLeds; ++i)
            Set(i, s.Red, s.Green, s.Blue, level);
        break;
    case 2: {  // blinking with the blink period of the preview's speed
        uint8_t speed = 0;
        {
            std::lock_guard lock(m_mutex);
            speed = m_light.Speed;
        }
        if (nowMs - m_seqToggle >= FlashPeriodMs(speed)) {
            m_seqToggle = nowMs;
            m_seqOn = !m_seqOn;
            // Example: colour 182 + 14 = 196 is above 191, so it goes to 0 and not to 4.
            m_seqColour = static_cast<uint8_t>(m_seqColour + 14 > 191 ? 0 : m_seqColour + 14);
        }
        const SRgb c = s.MultiColor ? ColourWheel[m_seqColour] : SRgb{s.Red, s.Green, s.Blue};
        for (int i = 0; i < kLeds; ++i)
            Set(i, m_seqOn ? c.red : 0, m_seqOn ? c.green : 0, m_seqOn ? c.blue : 0, m_seqOn ? level : 0);
        break;
    }
    case 4: {  // wave
        m_seqPhase = static_cast<uint8_t>((m_seqPhase + 1) % 192);
        // Backward starts from 192 - phase, capped at 191 when the phase is 0. Forward starts one
        // past the phase. LEDs are spaced 12 positions apart.
        const int start = s.Direction ? std::min(192 - m_seqPhase, 191) : m_seqPhase + 1;
        for (int i = 0; i < kLeds; ++i) {
            if (s.MultiColor) {
                const SRgb c = ColourWheel[(start + 12 * i) % 192];
                Set(i, c.red, c.green, c.blue, level);
            } else {
                Set(i, s.Red, s.Green, s.Blue, static_cast<uint8_t>(WaveTable[(start + 12 * (i + 1)) % 96] * level / 256));
            }
        }
        break;
    }
    case 5: {  // colour cycle
        m_seqPhase = static_cast<uint8_t>((m_seqPhase + 1) % 192);
        const SRgb c = ColourWheel[m_seqPhase];
        for (int i = 0; i < kLeds; ++i)
            Set(i, c.red, c.green, c.blue, level);
        break;
    }
    default:  // 3: nothing is drawn
        break;
    }
}

void CHeadsetPreview::LedEffects(uint32_t nowMs)
{
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < m_ledEffects.size(); ++i) {
        SLedEffect& e = m_ledEffects[i];
        const LightRecord& r = e.record;
        if (!r.IsPresent())
            continue;
        const int led = static_cast<int>(i);
        const uint8_t level = BrightnessLevel(r.Light);
        switch (r.SelectItem) {
        case 0: {  // breathing
            // The breathing counter moves by speed + 4, with speed capped at 4, so it moves 4 to 8
            // per step. Example: at speed 2 and counter 124, next is 130, which is above 127, so
            // the counter restarts at 0.
            const int next = e.counter + (r.Speed < 5 ? r.Speed : 4) + 4;
            if (next > 127) {
                e.counter = 0;
                // The breathing colour climbs one wheel position per breath and then stays at 191.
                if (e.colour < 191)
                    ++e.colour;
            } else {
                e.counter = static_cast<uint8_t>(next);
            }
            const SRgb c = r.MultiColor ? ColourWheel[e.colour] : SRgb{r.Red, r.Green, r.Blue};
            Set(led, c.red, c.green, c.blue, static_cast<uint8_t>(BreathingCurve[e.counter] * level / 256));
            break;
        }
        case 1: Set(led, r.Red, r.Green, r.Blue, level); break;
        case 2: {  // blink
            if (nowMs - e.lastToggle >= FlashPeriodMs(r.Speed)) {
                e.lastToggle = nowMs;
                e.on = !e.on;
                e.colour = static_cast<uint8_t>(e.colour + 14 > 191 ? 0 : e.colour + 14);
            }
            const SRgb c = r.MultiColor ? ColourWheel[e.colour] : SRgb{r.Red, r.Green, r.Blue};
            Set(led, e.on ? c.red : 0, e.on ? c.green : 0, e.on ? c.blue : 0, e.on ? level : 0);
            break;
        }
        case 3: {  // colour cycle
            // The colour advances one wheel position per StepPeriod steps of this LED and wraps
            // from 191 to 0.
            if (++e.counter >= StepPeriod(r.Speed)) {
                e.counter = 0;
                e.colour = static_cast<uint8_t>(e.colour >= 191 ? 0 : e.colour + 1);
            }
            const SRgb c = ColourWheel[e.colour];
            Set(led, c.red, c.green, c.blue, level);
            break;
        }
        // A present record with an unknown effect number turns its LED off.
        default: Set(led, 0, 0, 0, 0); break;
        }
    }
}
