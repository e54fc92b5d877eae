#include "app/SyncLight.h"

#include "devices/LightEngine.h"
#include "devices/LightingTables.h"

namespace {

uint32_t Pack(uint8_t r, uint8_t g, uint8_t b, uint8_t level)
{
    return r | (g << 8) | (b << 16) | (static_cast<uint32_t>(level) << 24);
}

}  // namespace

void CSyncLight::SetEffect(const SSyncLightEffect& effect)
{
    std::lock_guard lock(m_mutex);
    m_effect = effect;
    m_count = 0;
}

SSyncLightEffect CSyncLight::Effect() const
{
    std::lock_guard lock(m_mutex);
    return m_effect;
}

bool CSyncLight::TakeKeyboardMode(uint8_t mode)
{
    uint8_t type;
    switch (mode) {
    case 4: type = 3; break;
    case 5: type = 0; break;
    case 6: type = 1; break;
    case 23: type = 2; break;
    case 28: type = 4; break;
    default: return false;
    }
    std::lock_guard lock(m_mutex);
    m_effect.type = type;
    return true;
}

bool CSyncLight::Tick(uint32_t nowMs, uint32_t& packed)
{
    std::lock_guard lock(m_mutex);
    const uint8_t speed = m_effect.speed < 5 ? m_effect.speed : 4;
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
        const uint8_t l = static_cast<uint8_t>(level * BreathingCurve[m_step] / 256);
        const SRgb c = e.colourful ? ColourWheel[m_index] : SRgb{e.red, e.green, e.blue};
        return Pack(c.red, c.green, c.blue, l);
    }
    case 1:
        return Pack(e.red, e.green, e.blue, level);
    case 2: {
        if (nowMs - m_flashTime >= FlashPeriodMs(e.speed)) {
            m_flashTime = nowMs;
            m_flashOn = !m_flashOn;
            m_index = static_cast<uint8_t>(m_index + 14 >= 192 ? 0 : m_index + 14);
        }
        if (!m_flashOn)
            return 0;
        const SRgb c = e.colourful ? ColourWheel[m_index] : SRgb{e.red, e.green, e.blue};
        return Pack(c.red, c.green, c.blue, level);
    }
    case 3: {
        m_index = CLightEngine::Step(true, 192, m_index, 1);
        const SRgb c = ColourWheel[m_index];
        return Pack(c.red, c.green, c.blue, level);
    }
    default:
        return 0;
    }
}
