#pragma once
// The synchronised light: one effect computed on the host and written into
// the light frame of every device that takes part. Its thread (slot 8 of the
// main window) counts 2 ms ticks while a device takes part; every speed
// period gives one colour and level, packed as
// red | green << 8 | blue << 16 | level << 24.
// SetEffect and the taking over of a device's lighting come from the UI
// thread, the ticks from the thread: both lock.
#include "platform/Event.h"
#include "profiles/ProfileRecords.h"

#include <cstdint>
#include <functional>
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
    static constexpr uint32_t kTickMs = 2;
    // While no device takes part the thread looks again this often, and at
    // once when Wake is called.
    static constexpr uint32_t kIdleLookMs = 1000;

    void SetEffect(const SSyncLightEffect& effect);
    SSyncLightEffect Effect() const;
    // One 2 ms tick at nowMs; true with the packed value when a period ended.
    bool Tick(uint32_t nowMs, uint32_t& packed);
    // Ticks still to count before the next value (1 at least).
    uint32_t TicksLeft() const;
    // A keyboard light mode taken over (4 spectrum, 5 breathing, 6 static,
    // 23 flash, 28 off); false for other modes, which change nothing.
    bool TakeKeyboardMode(uint8_t mode);
    // A device's light record taken over, by the device's model code: its
    // mode maps to an effect (keyboard 4, 5, 6, 23, 28; mouse 1, 2, 3, 4, 9;
    // mousepad and headset 1, 2, 3, 4, 8) and brightness, speed, direction,
    // colourful flag and colour come with it. False, and nothing taken, for
    // a mode without an effect.
    bool TakeLight(uint32_t modelCode, const LightRecord& light);

    // The thread body: waits on the stop event and on Wake, never polls.
    // active says whether any device takes part; write gets each value.
    void Run(const CEvent& stop, const std::function<bool()>& active, const std::function<void(uint32_t)>& write);
    // The effect or the taking-part devices changed: the thread looks again.
    void Wake() { m_wake.Set(); }

private:
    uint32_t Compute(uint32_t nowMs);

    mutable std::mutex m_mutex;
    SSyncLightEffect m_effect;
    int m_count = 0;
    uint8_t m_step = 0;
    uint8_t m_index = 0;
    bool m_flashOn = false;
    uint32_t m_flashTime = 0;
    CEvent m_wake{false};
};
