/*
 * Holds the devices synchronised lighting may write to, sorted by kind. Add and Clear from the UI
 * thread and the thread's AnyTakingPart and Write all hold one mutex, and the taking-part test is
 * made afresh on each call.
 */
#include "app/SyncLightDevices.h"

#include "devices/PelluxUSBDevice.h"

#include <algorithm>

void CSyncLightDevices::Add(int kind, CPelluxUSBDevice* device)
{
    // Null is refused here, so Write and AnyTakingPart can dereference every entry.
    if (!device)
        return;
    std::lock_guard lock(m_mutex);
    // upper_bound places the new device after all of its kind, so adding kind 1 to 0,1,1,3 gives
    // 0,1,1,1,3 and order of addition holds within a kind.
    const auto at = std::upper_bound(m_devices.begin(), m_devices.end(), kind,
                                     [](int k, const std::pair<int, CPelluxUSBDevice*>& d) { return k < d.first; });
    m_devices.insert(at, {kind, device});
}

void CSyncLightDevices::Clear()
{
    std::lock_guard lock(m_mutex);
    m_devices.clear();
}

size_t CSyncLightDevices::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_devices.size();
}

bool CSyncLightDevices::TakesPart(CPelluxUSBDevice& device)
{
    return device.Channel().IsOpen() && device.IsSynchronised();
}

bool CSyncLightDevices::AnyTakingPart() const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_devices.begin(), m_devices.end(), [](const auto& d) { return TakesPart(*d.second); });
}

int CSyncLightDevices::Write(uint32_t packed) const
{
    std::lock_guard lock(m_mutex);
    int written = 0;
    for (const auto& [kind, device] : m_devices) {
        if (!TakesPart(*device))
            continue;
        // A device with no lights is still counted as written.
        for (int i = 0; i < device->LightCount(); ++i)
            device->SetLedEntry(i, packed);
        ++written;
    }
    return written;
}
