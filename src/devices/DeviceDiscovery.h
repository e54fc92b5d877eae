#pragma once
// The discovery thread and the device list it keeps: the interface table with
// each row's present flag and path. Rounds run every 100 ms; the full HID
// enumeration only while some row is absent, otherwise one cheap open per
// present row. Where udev reports hidraw events (and no simulated bus is
// installed) the thread sleeps until one comes instead, so an idle program
// costs nothing.
//
// Arrivals (0xC12) and losses (0xC13) are handed to the UI thread one at a
// time: the sink posts the message and the thread waits until the UI thread
// calls Acknowledge (or the thread is stopped), so a reported row is handled
// before the next scan, and stopping never waits on a busy UI thread.
#include "devicelink/HidDevice.h"
#include "devices/DeviceTables.h"
#include "platform/Event.h"
#include "platform/WorkerThread.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>

class CDeviceDiscovery {
public:
    static constexpr uint32_t kMsgInterfaceArrived = 0xC12;
    static constexpr uint32_t kMsgInterfaceLost = 0xC13;
    static constexpr uint32_t kRoundMs = 100;
    // Timed rounds after a udev event, for nodes whose permissions come a moment later.
    static constexpr int kRoundsAfterEvent = 10;

    // Posts (msg, row); false when nobody will acknowledge it (window gone).
    using SendFunction = std::function<bool(uint32_t msg, int row)>;
    using FirstScanFunction = std::function<void()>;

    CDeviceDiscovery();
    ~CDeviceDiscovery();
    CDeviceDiscovery(const CDeviceDiscovery&) = delete;
    CDeviceDiscovery& operator=(const CDeviceDiscovery&) = delete;

    void SetSink(SendFunction send, FirstScanFunction firstScan);
    // useUdev: wake on hidraw events where udev can be reached.
    bool Start(bool useUdev = true);
    EWaitResult Stop(uint32_t timeoutMs = 1000);
    bool IsRunning() const { return m_thread.IsRunning(); }
    // The UI thread has handled the last message.
    void Acknowledge() { m_ack.Set(); }

    SInterfaceRow Row(int row) const;
    bool IsPresent(int row) const;
    bool AnyAbsent() const;

    // One round without the thread (tests, benchmarks); false when the scan
    // failed or stop was set while a message waited.
    bool RunRound(const CEvent& stop);

    bool IsUsingHotplug() const { return m_usingHotplug.load(); }
    uint64_t Rounds() const { return m_rounds.load(); }
    uint64_t FullScans() const { return m_fullScans.load(); }

private:
    void ThreadBody(const CEvent& stop, bool useUdev);
    bool Deliver(uint32_t msg, int row, const CEvent& stop);
    // The absent device-list row a candidate path's four numbers (and, once
    // opened, its usages) name; -1 when none.
    int FindAbsentRow(uint16_t vid, uint16_t pid, uint16_t iface, uint16_t col, const uint16_t* usagePage,
                      const uint16_t* usage) const;

    mutable std::mutex m_mutex;
    std::array<SInterfaceRow, DeviceTables::kInterfaceCount> m_list;
    SendFunction m_send;
    FirstScanFunction m_firstScan;
    bool m_firstScanDone = false;
    CHidDevice m_scanner;
    CEvent m_ack{false};
    CWorkerThread m_thread;
    std::atomic<bool> m_usingHotplug{false};
    std::atomic<uint64_t> m_rounds{0};
    std::atomic<uint64_t> m_fullScans{0};
};
