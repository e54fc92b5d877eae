/*
 * Runs the host-side light effects. Each Step call advances the shared counters m_step,
 * m_colourIndex and m_flashPhase and writes the same packed colour to every light through Fill.
 * Reactive lights keep a separate per-light value: a trigger mask chooses which positions
 * TriggerReactiveLights raises to 255, and DecayReactiveLight lowers them again. BuildStreamFrame
 * turns the frame into level-scaled RGB bytes. Because the step functions share one counter,
 * switching effects carries the counter over unless SetStepCounter resets it.
 */
#include "devices/LightEngine.h"

#include "devices/LightingTables.h"

using namespace LightingTables;

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}

CLightEngine::CLightEngine() = default;

void CLightEngine::SetLightCount(int count)
{
    if (count < 0)
        count = 0;
    // The old frame is dropped. A count of 0 gives an empty array, so Fill and SetLedEntry do
    // nothing.
    m_frame = std::make_unique<std::atomic<uint32_t>[]>(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        m_frame[i].store(0, kRelaxed);
    m_lightCount = count;
    // The hook runs so that whoever shows the frame notices that it was cleared.
    Changed();
}

void CLightEngine::SetEffect(uint8_t brightness, uint8_t speed, bool backward, bool colourful,
                             uint8_t red, uint8_t green, uint8_t blue)
{
    m_brightness.store(brightness, kRelaxed);
    m_speed.store(speed, kRelaxed);
    m_backward.store(backward ? 1 : 0, kRelaxed);
    m_colourful.store(colourful ? 1 : 0, kRelaxed);
    m_red.store(red, kRelaxed);
    m_green.store(green, kRelaxed);
    m_blue.store(blue, kRelaxed);
}

// Forward: with limit 128, 126 becomes 127, and 127 wraps to 0. Backward relies on uint8
// wraparound: 0 - 1 = 255 is not below 128, so it yields 128 - 1 = 127.
uint8_t CLightEngine::Step(bool forward, uint8_t limit, uint8_t current, uint8_t amount)
{
    if (forward) {
        const unsigned next = unsigned(current) + amount;
        return next < limit ? static_cast<uint8_t>(next) : 0;
    }
    const uint8_t back = static_cast<uint8_t>(current - amount);
    return back < limit ? back : static_cast<uint8_t>(limit - amount);
}

uint8_t CLightEngine::Level() const
{
    return BrightnessLevel(m_brightness.load(kRelaxed));
}

uint32_t CLightEngine::Pack(uint8_t red, uint8_t green, uint8_t blue, uint8_t level)
{
    return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | uint32_t(level) << 24;
}

SRgb CLightEngine::EffectColour(uint8_t wheelIndex) const
{
    // In colourful mode the index wraps modulo 384; otherwise the index is ignored and the user's
    // own colour is used.
    if (m_colourful.load(kRelaxed))
        return ColourWheel[wheelIndex % ColourWheel.size()];
    return {m_red.load(kRelaxed), m_green.load(kRelaxed), m_blue.load(kRelaxed)};
}

bool CLightEngine::Store(int index, uint32_t packed)
{
    // Loads are cheaper than stores that dirty the line for the painter.
    if (m_frame[index].load(kRelaxed) == packed)
        return false;
    m_frame[index].store(packed, kRelaxed);
    return true;
}

void CLightEngine::Fill(uint32_t packed)
{
    bool changed = false;
    for (int i = 0; i < m_lightCount; ++i)
        changed |= Store(i, packed);
    // The hook runs at most once per Fill, and only when some entry actually changed.
    if (changed)
        Changed();
}

void CLightEngine::StepBreathing()
{
    const bool forward = !m_backward.load(kRelaxed);
    const uint8_t step = Step(forward, 128, m_step.load(kRelaxed), 1);
    m_step.store(step, kRelaxed);
    if (step == 0) {
        // Each time the counter comes back to 0, the colour moves 16 wheel entries: 0, 16 … 176,
        // then 192, then 0. Index 192 is a copy of entry 0, so red shows twice in a row.
        const unsigned next = m_colourIndex.load(kRelaxed) + 16u;
        m_colourIndex.store(next > 192 ? 0 : static_cast<uint8_t>(next), kRelaxed);
    }
    const SRgb c = EffectColour(m_colourIndex.load(kRelaxed));
    Fill(Pack(c.red, c.green, c.blue, static_cast<uint8_t>(BreathingCurve[step] * Level() / 256)));
}

void CLightEngine::StepBreathingFourColours()
{
    const bool forward = !m_backward.load(kRelaxed);
    const uint8_t step = Step(forward, 128, m_step.load(kRelaxed), 1);
    m_step.store(step, kRelaxed);
    if (step == 0) {
        // The colour index cycles through 0..3 of FourColours, one colour per breath.
        const uint8_t next = m_colourIndex.load(kRelaxed) + 1;
        m_colourIndex.store(next > 3 ? 0 : next, kRelaxed);
    }
    const SRgb c = FourColours[m_colourIndex.load(kRelaxed) % FourColours.size()];
    Fill(Pack(c.red, c.green, c.blue, static_cast<uint8_t>(BreathingCurve[step] * Level() / 256)));
}

void CLightEngine::StepStatic()
{
    Fill(Pack(m_red.load(kRelaxed), m_green.load(kRelaxed), m_blue.load(kRelaxed), Level()));
}

void CLightEngine::StepSpectrum()
{
    // The counter walks entries 0..191 of the wheel, one entry per call, in either direction.
    const uint8_t step = Step(!m_backward.load(kRelaxed), 192, m_step.load(kRelaxed), 1);
    m_step.store(step, kRelaxed);
    const SRgb c = ColourWheel[step];
    Fill(Pack(c.red, c.green, c.blue, Level()));
}

template <typename ColourAt>
void CLightEngine::FlashStep(uint32_t nowMs, uint8_t stepLimit, uint8_t stepAmount, ColourAt colourAt)
{
    // Unsigned subtraction keeps the elapsed time correct when nowMs wraps.
    if (nowMs - m_lastFlashToggle.load(kRelaxed) >= FlashPeriodMs(m_speed.load(kRelaxed))) {
        m_flashPhase.store(m_flashPhase.load(kRelaxed) ? 0 : 1, kRelaxed);
        m_lastFlashToggle.store(nowMs, kRelaxed);
        // StepFlash moves 16 wheel entries per toggle, giving 12 colours: 176 + 16 = 192 reaches
        // the limit and gives 0. The counter advances on both phases, so the colour changes
        // between lit periods.
        const unsigned next = m_step.load(kRelaxed) + unsigned(stepAmount);
        m_step.store(next >= stepLimit ? 0 : static_cast<uint8_t>(next), kRelaxed);
    }
    // Phase 0 is the dark half of the blink.
    if (!m_flashPhase.load(kRelaxed)) {
        Fill(0);
        return;
    }
    const SRgb c = colourAt(m_step.load(kRelaxed));
    Fill(Pack(c.red, c.green, c.blue, Level()));
}

void CLightEngine::StepFlash(uint32_t nowMs)
{
    // When colourful is off, EffectColour ignores the step, so the user's colour flashes
    // unchanged.
    FlashStep(nowMs, 192, 16, [this](uint8_t step) { return EffectColour(step); });
}

void CLightEngine::StepFlashFourColours(uint32_t nowMs)
{
    FlashStep(nowMs, 4, 1, [](uint8_t step) { return FourColours[step % FourColours.size()]; });
}

void CLightEngine::StepOff()
{
    Fill(0);
}

void CLightEngine::SetLedEntry(int index, uint32_t packed)
{
    // Out-of-range indices are ignored, and the hook runs only for a real change.
    if (index >= 0 && index < m_lightCount && Store(index, packed))
        Changed();
}

uint32_t CLightEngine::GetLedEntry(int index) const
{
    return index >= 0 && index < m_lightCount ? m_frame[index].load(kRelaxed) : 0;
}

size_t CLightEngine::BuildStreamFrame(uint8_t* buffer) const
{
    // The whole buffer is zeroed, so bytes past lights × 3 are always 0.
    for (size_t i = 0; i < kStreamBufferSize; ++i)
        buffer[i] = 0;
    // At most 170 lights gives at most 510 bytes, which stays within the 512-byte buffer.
    const int lights = m_lightCount < kMaxLights ? m_lightCount : kMaxLights;
    for (int i = 0; i < lights; ++i) {
        const uint32_t e = m_frame[i].load(kRelaxed);
        const unsigned level = e >> 24;
        // Each channel is scaled by level/256. For example, red 255 at level 80 gives (255 × 80)
        // >> 8 = 79.
        buffer[3 * i] = static_cast<uint8_t>(((e & 0xFF) * level) >> 8);
        buffer[3 * i + 1] = static_cast<uint8_t>((((e >> 8) & 0xFF) * level) >> 8);
        buffer[3 * i + 2] = static_cast<uint8_t>((((e >> 16) & 0xFF) * level) >> 8);
    }
    return static_cast<size_t>(lights) * 3;
}

void CLightEngine::TriggerReactiveLights(int positions)
{
    // Positions past the mask size are ignored. A triggered position sets the reactive value of
    // the light with the same index to full.
    if (positions > kTriggerFlags)
        positions = kTriggerFlags;
    for (int i = 0; i < positions; ++i)
        if (m_triggerMask[i].load(kRelaxed))
            m_reactive[i].store(255, kRelaxed);
}

void CLightEngine::RotateTriggerMask(bool up)
{
    uint8_t flags[kTriggerFlags];
    for (int i = 0; i < kTriggerFlags; ++i)
        flags[i] = m_triggerMask[i].load(kRelaxed);
    for (int i = 0; i < kTriggerFlags; ++i) {
        // Up: each flag one place up, the last to the front.
        const int from = up ? (i + kTriggerFlags - 1) % kTriggerFlags : (i + 1) % kTriggerFlags;
        m_triggerMask[i].store(flags[from], kRelaxed);
    }
}

void CLightEngine::DecayReactiveLight(int light, int mode)
{
    if (light < 0 || light >= kMaxLights)
        return;
    const int v = m_reactive[light].load(kRelaxed);
    if (v == 0)
        return;
    int step;
    // Mode 29 fades in larger steps at the top. From 255 the value goes 210, 165, 120, 85, 60, 50,
    // 40, 30, 25, 20, 15, and then falls by 1 each call.
    if (mode == 29) {
        if (v >= 128) step = v >= 144 ? 45 : 40;
        else if (v >= 64) step = v >= 112 ? 35 : v >= 96 ? 30 : v >= 80 ? 25 : 20;
        else if (v >= 32) step = 10;
        else if (v >= 17) step = 5;
        else step = 1;
    } else {
        // In other modes, 255 goes 215, 175, 135, 95, 65, 35. Mode 0 then drops by 15 (to 20),
        // other modes by 10 (to 25).
        if (v >= 128) step = 40;
        else if (v >= 64) step = 30;
        else if (v >= 32) step = mode == 0 ? 15 : 10;
        else if (v >= 17) step = 8;
        else step = 1;
    }
    // The value floors at 0 instead of wrapping.
    m_reactive[light].store(static_cast<uint8_t>(v > step ? v - step : 0), kRelaxed);
}

void CLightEngine::ResetReactiveLights()
{
    // Clearing both arrays stops any fade and any pending trigger.
    for (auto& v : m_reactive)
        v.store(0, kRelaxed);
    for (auto& f : m_triggerMask)
        f.store(0, kRelaxed);
}

void CLightEngine::SetTriggerFlag(int position, bool set)
{
    if (position >= 0 && position < kTriggerFlags)
        m_triggerMask[position].store(set ? 1 : 0, kRelaxed);
}

bool CLightEngine::TriggerFlag(int position) const
{
    return position >= 0 && position < kTriggerFlags && m_triggerMask[position].load(kRelaxed);
}

uint8_t CLightEngine::ReactiveValue(int light) const
{
    return light >= 0 && light < kMaxLights ? m_reactive[light].load(kRelaxed) : 0;
}

void CLightEngine::SetReactiveValue(int light, uint8_t value)
{
    if (light >= 0 && light < kMaxLights)
        m_reactive[light].store(value, kRelaxed);
}
