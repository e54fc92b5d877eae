/*
 * Computes the synchronised light's values. The effect is either set whole or taken over from a
 * device's light mode. Run counts 2 ms ticks and calls Tick once per tick; every
 * kSpeedTicks[speed] ticks, Tick resets the count and Compute turns the effect plus the running
 * step, colour index and flash state into one packed value for write. All of that state sits under
 * m_mutex, shared by the UI-thread setters and the thread, and Wake makes a sleeping Run work out
 * its wait again.
 */
#include "app/SyncLight.h"

#include "devices/DeviceTables.h"
#include "devices/LightEngine.h"
#include "devices/LightingTables.h"
#include "ui/UiTypes.h"

namespace {

// The channels are promoted to int before shifting, and only level needs a cast to reach bits
// 24–31; for example Pack(0x11, 0x22, 0x33, 0x80) gives 0x80332211.
uint32_t Pack(uint8_t r, uint8_t g, uint8_t b, uint8_t level)
{
    return r | (g << 8) | (b << 16) | (static_cast<uint32_t>(level) << 24);
}

}  // namespace

void CSyncLight::SetEffect(const SSyncLightEffect& effect)
{
    {
        std::lock_guard lock(m_mutex);
        m_effect = effect;
        // Resetting the count makes a new effect's first value come a full speed period after it
        // is set.
        m_count = 0;
    }
    // Called after the lock is released; it rouses a waiting Run so the wait is worked out again
    // with the new speed.
    Wake();
}

SSyncLightEffect CSyncLight::Effect() const
{
    std::lock_guard lock(m_mutex);
    return m_effect;
}

namespace {

// The effect type of a device's light mode, by model code; -1: none.
int EffectOfMode(uint32_t modelCode, uint8_t mode)
{
    // Modes are matched in the order breathing, steady, flash, spectrum, off, giving 0..4 as in
    // SSyncLightEffect::type; the same number differs by family, as mouse mode 4 gives flash (2)
    // while keyboard mode 4 gives spectrum (3).
    struct SModes {
        uint8_t breathing, steady, flash, spectrum, off;
    };
    SModes m;
    switch (modelCode) {
    case DeviceTables::kModelKeyboard:
    case DeviceTables::kModelKeyboardReceiver: m = {5, 6, 23, 4, 28}; break;
    case DeviceTables::kModelMouse:
    case DeviceTables::kModelMouseReceiver: m = {2, 3, 4, 1, 9}; break;
    case DeviceTables::kModelMousePad:
    case DeviceTables::kModelHeadset: m = {2, 3, 4, 1, 8}; break;
    default: return -1;
    }
    if (mode == m.breathing) return 0;
    if (mode == m.steady) return 1;
    if (mode == m.flash) return 2;
    if (mode == m.spectrum) return 3;
    if (mode == m.off) return 4;
    return -1;
}

}  // namespace

bool CSyncLight::TakeKeyboardMode(uint8_t mode)
{
    const int type = EffectOfMode(DeviceTables::kModelKeyboard, mode);
    if (type < 0)
        return false;
    {
        std::lock_guard lock(m_mutex);
        // Only the type changes: colour, speed and brightness stay, and unlike SetEffect the tick
        // count is not reset.
        m_effect.type = static_cast<uint8_t>(type);
    }
    Wake();
    return true;
}

bool CSyncLight::TakeLight(uint32_t modelCode, const LightRecord& light)
{
    const int type = EffectOfMode(modelCode, light.SelectItem);
    if (type < 0)
        return false;
    SSyncLightEffect e;
    e.type = static_cast<uint8_t>(type);
    // Values above 4 are clamped, for example Light 7 becomes brightness 4, keeping both fields
    // within the 0..4 index range.
    e.brightness = light.Light < 5 ? light.Light : 4;
    e.speed = light.Speed < 5 ? light.Speed : 4;
    e.forward = light.Fx != 0;
    e.colourful = light.MultiColor != 0;
    e.red = light.Red;
    e.green = light.Green;
    e.blue = light.Blue;
    // SetEffect also resets the tick count and wakes the thread.
    SetEffect(e);
    return true;
}

uint32_t CSyncLight::TicksLeft() const
{
    std::lock_guard lock(m_mutex);
    // Clamped again because SetEffect accepts any speed; at speed 2 with 5 ticks counted this
    // gives 18 - 5 = 13, and it never returns 0.
    const uint8_t speed = m_effect.speed < 5 ? m_effect.speed : 4;
    return m_count < kSpeedTicks[speed] ? static_cast<uint32_t>(kSpeedTicks[speed] - m_count) : 1;
}

void CSyncLight::Run(const CEvent& stop, const std::function<bool()>& active,
                     const std::function<void(uint32_t)>& write)
{
    // Cleared while idle, so a device joining after a long pause starts from now instead of a
    // backlog of ticks.
    bool counting = false;
    uint32_t last = 0;  // the moment up to which ticks are counted
    for (;;) {
        if (!active || !active()) {
            // Nothing to count until a device takes part.
            counting = false;
            if (WaitAny({&stop, &m_wake}, kIdleLookMs) == 0)
                return;
            continue;
        }
        const uint32_t now = UiTickCount();
        if (!counting) {
            counting = true;
            last = now;
        }
        // Each 2 ms since the last counted tick is one tick. A thread held up
        // longer than a period counts up to the next value only and drops
        // the rest, as one tick per round always did.
        uint32_t ticks = (now - last) / kTickMs;
        if (ticks > 0) {
            const uint32_t left = TicksLeft();
            // Elapsed ticks are capped at the period's end: with 3 left and 10 elapsed, 3 are
            // counted and last jumps to now, dropping 7. Otherwise last moves by whole ticks, so 5
            // ms counts 2 ticks and keeps 1 ms for the next round.
            if (ticks >= left) {
                ticks = left;
                last = now;
            } else {
                last += ticks * kTickMs;
            }
            // Since ticks never exceeds left, only the last of these ticks can end a period.
            for (uint32_t i = 0; i < ticks; ++i) {
                uint32_t packed = 0;
                // write runs without m_mutex held, because Tick takes and releases the lock
                // itself.
                if (Tick(now, packed) && write)
                    write(packed);
            }
        }
        // Sleeps until the next value is due, or until told to look again.
        const uint32_t due = TicksLeft() * kTickMs;
        // For example, 13 ticks left give 26 ms; with 1 ms already past, the wait is 25 ms.
        // WaitAny returning 0 means the stop event, the first in the list.
        const uint32_t waited = now - last;
        if (WaitAny({&stop, &m_wake}, due > waited ? due - waited : 0) == 0)
            return;
    }
}

bool CSyncLight::Tick(uint32_t nowMs, uint32_t& packed)
{
    std::lock_guard lock(m_mutex);
    const uint8_t speed = m_effect.speed < 5 ? m_effect.speed : 4;
    // The count is raised before the test, so at speed 0 the 28th tick ends the period and the
    // count goes back to 0.
    if (++m_count < kSpeedTicks[speed])
        return false;
    m_count = 0;
    packed = Compute(nowMs);
    return true;
}

uint32_t CSyncLight::Compute(uint32_t nowMs)
{
    using namespace LightingTables;
    const SSyncLightEffect& e = m_effect;
    const uint8_t level = BrightnessLevel(e.brightness);
    switch (e.type) {
    case 0: {
        m_step = CLightEngine::Step(e.forward, 128, m_step, 1);
        if (e.colourful && m_step < 2)
            m_index = CLightEngine::Step(true, 192, m_index, 16);
        // Integer scaling by the curve: level 200 with a curve value of 128 gives 100.
        const uint8_t l = static_cast<uint8_t>(level * BreathingCurve[m_step] / 256);
        const SRgb c = e.colourful ? ColourWheel[m_index] : SRgb{e.red, e.green, e.blue};
        return Pack(c.red, c.green, c.blue, l);
    }
    case 1:
        return Pack(e.red, e.green, e.blue, level);
    case 2: {
        // Unsigned subtraction keeps the interval right across a wrap of the tick counter. Each
        // toggle moves the colour index 14 steps, resetting to 0 instead of wrapping by remainder,
        // so 182 goes to 0 rather than 4.
        if (nowMs - m_flashTime >= FlashPeriodMs(e.speed)) {
            m_flashTime = nowMs;
            m_flashOn = !m_flashOn;
            m_index = static_cast<uint8_t>(m_index + 14 >= 192 ? 0 : m_index + 14);
        }
        // The dark half of a flash is all zero, with no colour and level 0.
        if (!m_flashOn)
            return 0;
        const SRgb c = e.colourful ? ColourWheel[m_index] : SRgb{e.red, e.green, e.blue};
        return Pack(c.red, c.green, c.blue, level);
    }
    case 3: {
        // Spectrum ignores the chosen colour and moves one wheel step per period.
        m_index = CLightEngine::Step(true, 192, m_index, 1);
        const SRgb c = ColourWheel[m_index];
        return Pack(c.red, c.green, c.blue, level);
    }
    // Type 4 (off) and any unknown type give 0.
    default:
        return 0;
    }
}
