/*
 * Owns a udev context and a netlink monitor filtered to the hidraw subsystem; the caller polls Fd
 * and calls Drain when it becomes readable. Start always tears down first, so it can be called
 * again to reopen. Any failure leaves both handles null, which IsRunning and Fd then report.
 */
#include "platform/HotplugMonitor.h"

#include "platform/DebugTrace.h"

#include <cstring>
#include <fcntl.h>
#include <libudev.h>

struct CHotplugMonitor::SImpl {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
};

CHotplugMonitor::CHotplugMonitor()
    : m_impl(std::make_unique<SImpl>())
{
}

CHotplugMonitor::~CHotplugMonitor()
{
    Stop();
}

bool CHotplugMonitor::Start()
{
    Stop();
    m_impl->context = udev_new();
    if (!m_impl->context)
        return false;
    // "udev" asks for events after the udev daemon has processed them, rather than raw kernel
    // events.
    m_impl->monitor = udev_monitor_new_from_netlink(m_impl->context, "udev");
    if (!m_impl->monitor
        || udev_monitor_filter_add_match_subsystem_devtype(m_impl->monitor, "hidraw", nullptr) < 0
        || udev_monitor_enable_receiving(m_impl->monitor) < 0) {
        DebugTrace("udev monitor unavailable: device discovery scans in timed rounds");
        Stop();
        return false;
    }
    // Drain must never block the discovery thread.
    const int fd = udev_monitor_get_fd(m_impl->monitor);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return true;
}

void CHotplugMonitor::Stop()
{
    if (m_impl->monitor)
        udev_monitor_unref(m_impl->monitor);
    if (m_impl->context)
        udev_unref(m_impl->context);
    m_impl->monitor = nullptr;
    m_impl->context = nullptr;
}

bool CHotplugMonitor::IsRunning() const
{
    return m_impl->monitor != nullptr;
}

int CHotplugMonitor::Fd() const
{
    return m_impl->monitor ? udev_monitor_get_fd(m_impl->monitor) : -1;
}

bool CHotplugMonitor::Drain()
{
    if (!m_impl->monitor)
        return false;
    bool changed = false;
    // receive_device returns null once the non-blocking socket is empty, which ends the loop.
    // Every device received is released, including those whose action is ignored.
    while (udev_device* dev = udev_monitor_receive_device(m_impl->monitor)) {
        const char* action = udev_device_get_action(dev);
        if (action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "remove") == 0))
            changed = true;
        udev_device_unref(dev);
    }
    return changed;
}
