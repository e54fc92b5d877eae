/*
 * Wraps one simulated device. For each interface of its table row and each route (cable or
 * receiver) it plugs a bus interface with a generated report descriptor, and it records the bus id
 * in m_plugged. Host output reports come back through OnOutput, which hands them to the firmware
 * and pushes the replies on the same bus id. OnOutput unplugs the whole route when the firmware
 * vanishes and calls the persist handler when something was stored. m_mutex guards m_plugged,
 * m_persist and m_writeDelayMs; bus calls run after it is released.
 */
#include "sim/SimDevice.h"

#include "sim/SimHidBus.h"

#include <algorithm>
#include <atomic>

// m_row refers into the function-static table, which outlives every device.
CSimDevice::CSimDevice(CSimHidBus& bus, ESimKind kind)
    : m_bus(bus), m_row(SimDeviceRowOf(kind)), m_firmware(kind)
{
}

CSimDevice::~CSimDevice()
{
    UnplugRoute(ESimRoute::Cable);
    UnplugRoute(ESimRoute::Receiver);
}

const SSimInterfaceSpec* CSimDevice::FindInterface(uint8_t number) const
{
    for (const auto& iface : m_row.interfaces)
        if (iface.number == number)
            return &iface;
    return nullptr;
}

// 0 doubles as "not plugged", which works because PlugInterface rejects an id of 0 from Plug.
int CSimDevice::BusIdOf(ESimRoute route, uint8_t interfaceNumber) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& p : m_plugged)
        if (p.route == route && p.interfaceNumber == interfaceNumber)
            return p.busId;
    return 0;
}

// Fails for a receiver route on a device without one, for an interface number not in the row, and
// when that route and interface are already plugged.
bool CSimDevice::PlugInterface(ESimRoute route, uint8_t interfaceNumber)
{
    if (route == ESimRoute::Receiver && !HasReceiver())
        return false;
    const SSimInterfaceSpec* iface = FindInterface(interfaceNumber);
    if (!iface || BusIdOf(route, interfaceNumber) != 0)
        return false;

    // The handler learns its bus id once Plug has returned; a report that
    // could arrive before that has no interface to be answered on.
    auto busId = std::make_shared<std::atomic<int>>(0);
    CSimHidBus::SInterface desc;
    desc.vendorId = m_row.vendorId;
    // For example, the keyboard through its receiver appears as vendor 0x320F, product 0x5088.
    desc.productId = route == ESimRoute::Cable ? m_row.cableProductId : m_row.receiverProductId;
    desc.version = 0x0102;
    desc.interfaceNumber = interfaceNumber;
    desc.reportDescriptor = BuildSimReportDescriptor(*iface);
    desc.onOutput = [this, route, busId](const uint8_t* report, size_t length) {
        OnOutput(route, busId->load(), report, length);
    };
    const int id = m_bus.Plug(std::move(desc));
    if (id == 0)
        return false;
    busId->store(id);
    {
        std::lock_guard lock(m_mutex);
        m_plugged.push_back({route, interfaceNumber, id});
    }
    // The delay is read after the id is recorded. If SetTiming runs concurrently, either it sees
    // this id in m_plugged or this read sees its new delay.
    uint32_t writeDelay;
    {
        std::lock_guard lock(m_mutex);
        writeDelay = m_writeDelayMs;
    }
    if (writeDelay)
        m_bus.SetWriteDelay(id, writeDelay);
    // Plugging or unplugging can switch a battery device between charging and draining.
    UpdateChargeState();
    return true;
}

bool CSimDevice::UnplugInterface(ESimRoute route, uint8_t interfaceNumber)
{
    int id = 0;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(m_plugged.begin(), m_plugged.end(), [&](const SPlugged& p) {
            return p.route == route && p.interfaceNumber == interfaceNumber;
        });
        if (it == m_plugged.end())
            return false;
        id = it->busId;
        m_plugged.erase(it);
    }
    // Outside the lock: Unplug waits for a handler of this interface, which
    // may itself need the lock.
    m_bus.Unplug(id);
    UpdateChargeState();
    return true;
}

bool CSimDevice::IsInterfacePlugged(ESimRoute route, uint8_t interfaceNumber) const
{
    return BusIdOf(route, interfaceNumber) != 0;
}

// All interfaces of the route are removed under the lock and unplugged outside it, for the same
// reason as in UnplugInterface.
void CSimDevice::UnplugRoute(ESimRoute route)
{
    std::vector<int> ids;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_plugged.begin(); it != m_plugged.end();) {
            if (it->route == route) {
                ids.push_back(it->busId);
                it = m_plugged.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (int id : ids)
        m_bus.Unplug(id);
    if (!ids.empty())
        UpdateChargeState();
}

bool CSimDevice::PlugCable()
{
    bool ok = true;
    // Already plugged interfaces are skipped, so a second call returns true. The call comes before
    // && ok, so later interfaces are still tried after a failure.
    for (const auto& iface : m_row.interfaces)
        if (!IsInterfacePlugged(ESimRoute::Cable, iface.number))
            ok = PlugInterface(ESimRoute::Cable, iface.number) && ok;
    return ok;
}

void CSimDevice::UnplugCable()
{
    UnplugRoute(ESimRoute::Cable);
    // Host-driven lighting lasts as long as the cable's USB session: a
    // replugged keyboard shows its own lighting until told again (0x1C).
    m_firmware.ResetHostLighting();
}

bool CSimDevice::PlugReceiver()
{
    if (!HasReceiver())
        return false;
    bool ok = true;
    for (const auto& iface : m_row.interfaces)
        if (!IsInterfacePlugged(ESimRoute::Receiver, iface.number))
            ok = PlugInterface(ESimRoute::Receiver, iface.number) && ok;
    return ok;
}

void CSimDevice::UnplugReceiver() { UnplugRoute(ESimRoute::Receiver); }

bool CSimDevice::IsCablePlugged() const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_plugged.begin(), m_plugged.end(), [](const SPlugged& p) { return p.route == ESimRoute::Cable; });
}

bool CSimDevice::IsReceiverPlugged() const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_plugged.begin(), m_plugged.end(),
                       [](const SPlugged& p) { return p.route == ESimRoute::Receiver; });
}

// The receiver is plugged before the cable is pulled, so both routes exist for a moment. The
// result reflects only the receiver.
bool CSimDevice::MoveToReceiver()
{
    if (!HasReceiver())
        return false;
    const bool ok = PlugReceiver();
    UnplugCable();
    return ok;
}

// The receiver stays plugged; with both routes present, SendNotification picks the cable.
bool CSimDevice::MoveToCable() { return PlugCable(); }

void CSimDevice::SetPoweredOn(bool on) { m_firmware.SetPoweredOn(on); }

// Example: for the mouse with slot 2 and value 3, Parameters byte 0 becomes 2 and byte
// 2*kSimMousePageSize+12 becomes 3. The usage sent is 0x1100 | 3<<4 | 2 = 0x1132; without a value
// it is 0x1002.
bool CSimDevice::SelectOnboardProfile(uint8_t slot, int value)
{
    size_t slotCount = 0, stride = 0, valueByte = 0;
    if (m_row.kind == ESimKind::Keyboard) {
        slotCount = kSimKeyboardSlots;
        stride = kSimKeyboardSlotSize;
        valueByte = 17;
    } else if (m_row.kind == ESimKind::Mouse) {
        slotCount = kSimMousePages;
        stride = kSimMousePageSize;
        valueByte = 12;
    } else {
        return false;
    }
    // A value above 15 would overflow its nibble of the usage; a negative value means none.
    if (slot >= slotCount || value > 15)
        return false;
    m_firmware.PresetMemory(ESimMemory::Parameters, 0, {slot});
    uint16_t usage = static_cast<uint16_t>(0x1000 | slot);
    if (value >= 0) {
        m_firmware.PresetMemory(ESimMemory::Parameters, stride * slot + valueByte, {static_cast<uint8_t>(value)});
        usage = static_cast<uint16_t>(0x1100 | value << 4 | slot);
    }
    return SendNotification(usage);
}

void CSimDevice::SetBattery(uint8_t percent)
{
    m_firmware.SetBattery(percent);
    UpdateChargeState();
}

void CSimDevice::UpdateChargeState()
{
    // Only the keyboard and the mouse run on a battery: on the cable they
    // charge until full, otherwise they drain it.
    if (m_row.kind != ESimKind::Keyboard && m_row.kind != ESimKind::Mouse)
        return;
    // Reads one byte of Status: on the cable the state is 1 below 100 and 0 at 100; off the cable
    // it is 2.
    const uint8_t battery = m_firmware.ReadMemory(ESimMemory::Status, kSimStatusBattery, 1).at(0);
    if (IsCablePlugged())
        m_firmware.SetChargeState(battery < 100 ? 1 : 0);
    else
        m_firmware.SetChargeState(2);
}

void CSimDevice::SetTiming(const SSimTiming& timing)
{
    m_firmware.SetTiming(timing);
    std::vector<int> ids;
    {
        std::lock_guard lock(m_mutex);
        // Stored so interfaces plugged later receive the same delay in PlugInterface.
        m_writeDelayMs = timing.realistic ? timing.frameMs : 0;
        for (const auto& p : m_plugged)
            ids.push_back(p.busId);
    }
    for (int id : ids)
        m_bus.SetWriteDelay(id, timing.realistic ? timing.frameMs : 0);
}

void CSimDevice::SetPersistHandler(std::function<void()> handler)
{
    std::lock_guard lock(m_mutex);
    m_persist = std::move(handler);
}

void CSimDevice::OnOutput(ESimRoute route, int busId, const uint8_t* report, size_t length)
{
    // The id is 0 until PlugInterface stores it; a report arriving earlier is dropped.
    if (busId == 0)
        return;
    const SSimResponse response = m_firmware.OnOutputReport(report, length, route);
    if (response.vanish) {
        // Gone mid-transfer: every interface of this connection disappears.
        UnplugRoute(route);
        return;
    }
    for (const SimReport& reply : response.replies) {
        if (response.replyDelayMs == 0)
            m_bus.PushInput(busId, reply.data(), reply.size());
        else
            m_bus.PushInputAfter(busId, reply.data(), reply.size(), response.replyDelayMs);
    }
    if (response.persist) {
        // The handler is copied under the lock and called outside it. A concurrent
        // SetPersistHandler then cannot change it mid-call, and the handler may take other locks.
        std::function<void()> persist;
        {
            std::lock_guard lock(m_mutex);
            persist = m_persist;
        }
        if (persist)
            persist();
    }
}

// Takes the first collection that accepts commands, or that has a notification report id, and
// returns the bus path at its index. In the vendor interface that is 3 for commands and 2 for
// notifications. The result is empty when the interface is unplugged or the bus lists fewer paths.
std::wstring CSimDevice::PathOfCollection(ESimRoute route, bool commands) const
{
    for (const auto& iface : m_row.interfaces) {
        for (size_t c = 0; c < iface.collections.size(); ++c) {
            const auto& col = iface.collections[c];
            if (commands ? !col.commands : col.notificationReportId == 0)
                continue;
            const int id = BusIdOf(route, iface.number);
            if (id == 0)
                return {};
            const auto paths = m_bus.Paths(id);
            return c < paths.size() ? paths[c] : std::wstring{};
        }
    }
    return {};
}

// Collects the paths of each plugged interface, in row order.
std::vector<std::wstring> CSimDevice::Paths(ESimRoute route) const
{
    std::vector<std::wstring> all;
    for (const auto& iface : m_row.interfaces) {
        const int id = BusIdOf(route, iface.number);
        if (id == 0)
            continue;
        const auto paths = m_bus.Paths(id);
        all.insert(all.end(), paths.begin(), paths.end());
    }
    return all;
}

std::wstring CSimDevice::CommandPath(ESimRoute route) const { return PathOfCollection(route, true); }

std::wstring CSimDevice::NotificationPath(ESimRoute route) const { return PathOfCollection(route, false); }

bool CSimDevice::SendNotification(uint16_t usage)
{
    return SendNotification(usage, IsCablePlugged() ? ESimRoute::Cable : ESimRoute::Receiver);
}

bool CSimDevice::SendNotification(uint16_t usage, ESimRoute route)
{
    // A device switched off sends nothing through its receiver.
    if (route == ESimRoute::Receiver && !m_firmware.IsPoweredOn())
        return false;
    // Only the first notifying collection is used; if its interface is not plugged on this route,
    // no other is tried.
    for (const auto& iface : m_row.interfaces) {
        for (const auto& col : iface.collections) {
            if (col.notificationReportId == 0)
                continue;
            const int id = BusIdOf(route, iface.number);
            if (id == 0)
                return false;
            // For example, report id 3 with usage 0x1132 gives the bytes 03 32 11.
            const auto report = MakeSimNotificationReport(col.notificationReportId, usage);
            return m_bus.PushInput(id, report.data(), report.size());
        }
    }
    return false;
}
