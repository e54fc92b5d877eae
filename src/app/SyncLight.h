#pragma once
// The synchronised light: one effect computed on the host and written into
// the light frame of every device that takes part. The thread of the main
// window counts 2 ms ticks and calls Tick for each; every speed period gives
// one colour and level, packed as red | green << 8 | blue << 16 | level << 24.
// SetEffect comes from the UI thread, Tick from the thread: both lock.
#include <cstdint>
#include <mutex>

struct SSyncLightEffect {
    uint8_t type = 1;        // 0 breathing, 1 static, 2 flash, 3 spectrum, 4 off
    uint8_t speed = 2;       // 0..4
    uint8_t brightness = 4;  // 0..4
    bool forward = true;     // direction flag
    bool colourful = false;
    uint8_t red = 255, green = 255, blue = 255;
};

class CSyncLight {
public:
    static constexpr uint8_t kSpeedTicks[5] = {28, 23, 18, 13, 7};

    void SetEffect(const SSyncLightEffect& effect);
    SSyncLightEffect Effect() const;
    // One 2 ms tick at nowMs; true with the packed value when a period ended.
    bool Tick(uint32_t nowMs, uint32_t& packed);
    // A keyboard light mode taken over (4 spectrum, 5 breathing, 6 static,
    // 23 flash, 28 off); false for other modes, which change nothing.
    bool TakeKeyboardMode(uint8_t mode);

private:
    uint32_t Compute(uint32_t nowMs);

    mutable std::mutex m_mutex;
    SSyncLightEffect m_effect;
    int m_count = 0;
    uint8_t m_step = 0;
    uint8_t m_index = 0;
    bool m_flashOn = false;
    uint32_t m_flashTime = 0;
};
