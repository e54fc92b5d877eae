/*
 * Keeps the interface table's rows current: present flag and path. It reports arrivals and losses
 * to a sink one at a time. RunRound does a full enumeration only while some row is absent. It
 * filters candidates first by the numbers in their paths and then by the usages read from an
 * opened handle, and claims the matching row under m_mutex. It then probes each present row with a
 * plain open, and a failed open clears the row and reports a loss. ThreadBody repeats rounds,
 * either on a timer or after waiting on udev hotplug events.
 */
#include "devices/DeviceDiscovery.h"

#include "devicelink/HidBackend.h"
#include "platform/DebugTrace.h"
#include "platform/HotplugMonitor.h"

#include <poll.h>

CDeviceDiscovery::CDeviceDiscovery() : m_list(DeviceTables::InterfaceTable) {}

CDeviceDiscovery::~CDeviceDiscovery()
{
    if (m_thread.IsRunning())
        Stop();
}

void CDeviceDiscovery::SetSink(SendFunction send, FirstScanFunction firstScan)
{
    m_send = std::move(send);
    m_firstScan = std::move(firstScan);
}

bool CDeviceDiscovery::Start(bool useUdev)
{
    return m_thread.Start("抓取设备线程", [this, useUdev](const CEvent& stop) { ThreadBody(stop, useUdev); }, "discovery");
}

EWaitResult CDeviceDiscovery::Stop(uint32_t timeoutMs)
{
    return m_thread.Stop(timeoutMs, kWindowThreadExitMessages);
}

SInterfaceRow CDeviceDiscovery::Row(int row) const
{
    std::lock_guard lock(m_mutex);
    // A row index outside the table yields a default-constructed row.
    return row >= 0 && row < DeviceTables::kInterfaceCount ? m_list[static_cast<size_t>(row)] : SInterfaceRow{};
}

bool CDeviceDiscovery::IsPresent(int row) const
{
    std::lock_guard lock(m_mutex);
    return row >= 0 && row < DeviceTables::kInterfaceCount && m_list[static_cast<size_t>(row)].present != 0 &&
           !m_list[static_cast<size_t>(row)].path.empty();
}

bool CDeviceDiscovery::AnyAbsent() const
{
    std::lock_guard lock(m_mutex);
    for (const auto& r : m_list)
        if (r.present == 0 && r.path.empty())
            return true;
    return false;
}

int CDeviceDiscovery::FindAbsentRow(uint16_t vid, uint16_t pid, uint16_t iface, uint16_t col,
                                    const uint16_t* usagePage, const uint16_t* usage) const
{
    // Callers hold m_mutex. Table rows and m_list share indices. A null usagePage skips the usage
    // test, which lets the first pass run before the device has been opened.
    for (int i = 0; i < DeviceTables::kInterfaceCount; ++i) {
        const SInterfaceRow& t = DeviceTables::InterfaceTable[static_cast<size_t>(i)];
        if (t.vendorId != vid || t.productId != pid || t.interfaceNumber != iface || t.collection != col)
            continue;
        if (usagePage && (t.usagePage != *usagePage || t.usage != *usage))
            continue;
        const SInterfaceRow& l = m_list[static_cast<size_t>(i)];
        if (l.present == 0 && l.path.empty())
            return i;
    }
    return -1;
}

bool CDeviceDiscovery::Deliver(uint32_t msg, int row, const CEvent& stop)
{
    // Without a sink, a message counts as delivered and the thread does not block.
    if (!m_send)
        return true;
    // The reset comes before sending, so an acknowledgement left over from an earlier message
    // cannot end this wait. If the send fails, nobody will acknowledge, so the round goes on.
    // WaitAny returning 1 means the acknowledgement arrived and 0 means stop won.
    m_ack.Reset();
    if (!m_send(msg, row))
        return true;
    return WaitAny({&stop, &m_ack}, kInfinite) == 1;
}

bool CDeviceDiscovery::RunRound(const CEvent& stop)
{
    ++m_rounds;
    if (AnyAbsent()) {
        ++m_fullScans;
        if (!m_scanner.FindDevices()) {
            DebugTrace("device scan failed");
            return false;
        }
        while (const wchar_t* p = m_scanner.GetNextDevicePath()) {
            const std::wstring path = p;
            const uint16_t vid = GetVidFromPath(path), pid = GetPidFromPath(path);
            const uint16_t iface = GetInterfaceFromPath(path), col = GetCollectionFromPath(path);
            {
                std::lock_guard lock(m_mutex);
                // This cheap check on the path's numbers comes before the costlier open. The lock
                // is not held across the open.
                if (FindAbsentRow(vid, pid, iface, col, nullptr, nullptr) < 0)
                    continue;
            }
            CHidDevice candidate;
            if (!candidate.Open(path, true, false, true, false))
                continue;
            const uint16_t usagePage = candidate.Caps().usagePage, usage = candidate.Caps().usage;
            int row = -1;
            {
                std::lock_guard lock(m_mutex);
                // This lookup uses the vendor and product reported by the opened device and its
                // usages. It may pick a different row than the first pass, or none at all.
                row = FindAbsentRow(candidate.Attributes().vendorId, candidate.Attributes().productId, iface, col,
                                    &usagePage, &usage);
                if (row >= 0) {
                    m_list[static_cast<size_t>(row)].present = 1;
                    m_list[static_cast<size_t>(row)].path = path;
                }
            }
            // The candidate handle is closed before waiting on the UI thread.
            candidate.Close();
            if (row >= 0 && !Deliver(kMsgInterfaceArrived, row, stop)) {
                // An early return still frees the enumeration list.
                m_scanner.FreeDeviceList();
                return false;
            }
        }
        // The first-scan callback runs once, after the first full enumeration that completed
        // without being stopped.
        if (!m_firstScanDone) {
            m_firstScanDone = true;
            if (m_firstScan)
                m_firstScan();
        }
        m_scanner.FreeDeviceList();
    }
    for (int row = 0; row < DeviceTables::kInterfaceCount; ++row) {
        std::wstring path;
        {
            std::lock_guard lock(m_mutex);
            const SInterfaceRow& l = m_list[static_cast<size_t>(row)];
            if (l.present == 0)
                continue;
            path = l.path;
        }
        CHidDevice probe;
        // A successful open means the device is still there. Any failed open counts as a loss.
        if (probe.Open(path, false, false, false, false)) {
            probe.Close();
            continue;
        }
        {
            std::lock_guard lock(m_mutex);
            m_list[static_cast<size_t>(row)].present = 0;
            m_list[static_cast<size_t>(row)].path.clear();
        }
        if (!Deliver(kMsgInterfaceLost, row, stop))
            return false;
    }
    return true;
}

void CDeviceDiscovery::ThreadBody(const CEvent& stop, bool useUdev)
{
    CHotplugMonitor monitor;
    // Simulated devices raise no udev events: timed rounds serve them.
    const bool hotplug = useUdev && SimHidBackend() == nullptr && monitor.Start();
    m_usingHotplug = hotplug;
    int timedRounds = kRoundsAfterEvent;
    for (;;) {
        // A stop is checked between rounds with a 1 ms wait.
        if (stop.Wait(1) == EWaitResult::Signalled)
            return;
        if (!RunRound(stop))
            return;
        // Timed rounds run always without hotplug, and for kRoundsAfterEvent rounds after each
        // event. That is 10 × 100 ms, about one second of polling before the thread sleeps on poll
        // again.
        if (!hotplug || timedRounds > 0) {
            if (timedRounds > 0)
                --timedRounds;
            if (stop.Wait(kRoundMs) == EWaitResult::Signalled)
                return;
            continue;
        }
        pollfd fds[2] = {{stop.Fd(), POLLIN, 0}, {monitor.Fd(), POLLIN, 0}};
        // A failed poll, for example one interrupted by a signal, simply leads to another round.
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents != 0 || stop.IsSet())
            return;
        // Each drained event restarts the countdown of timed rounds. If Drain returns false, the
        // loop still runs one more round.
        if (monitor.Drain())
            timedRounds = kRoundsAfterEvent;
    }
}
