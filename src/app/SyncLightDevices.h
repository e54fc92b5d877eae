#pragma once
// The devices synchronised lighting may write to, in the order its thread
// looks at them: mice, then keyboards and mousepads, then headsets. The UI
// thread adds devices while the thread reads the list; both hold one lock,
// and the thread keeps holding it while it writes, so that Clear (before the
// devices go) returns only once no write is under way.
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

class CPelluxUSBDevice;

class CSyncLightDevices {
public:
    // kind: the device-kind row (0 mouse, 1 keyboard, 2 mousepad, 3 headset).
    void Add(int kind, CPelluxUSBDevice* device);
    void Clear();
    size_t Count() const;
    // A device takes part while its command channel is open and its
    // synchronised flag is set.
    static bool TakesPart(CPelluxUSBDevice& device);
    bool AnyTakingPart() const;
    // The value into every light of every taking-part device; returns how
    // many devices were written.
    int Write(uint32_t packed) const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, CPelluxUSBDevice*>> m_devices;  // by kind, then as added
};
