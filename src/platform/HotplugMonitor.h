#pragma once
// Wakes the device discovery on hidraw "add" and "remove" events from udev,
// so that an idle program does not rescan the bus. Where udev cannot be
// reached (containers, no udev daemon) Start fails and discovery keeps its
// timed rounds.
#include <memory>

class CHotplugMonitor {
public:
    CHotplugMonitor();
    ~CHotplugMonitor();
    CHotplugMonitor(const CHotplugMonitor&) = delete;
    CHotplugMonitor& operator=(const CHotplugMonitor&) = delete;

    bool Start();
    void Stop();
    bool IsRunning() const;
    // Readable while events are pending; poll() it next to a stop event.
    int Fd() const;
    // Takes every pending event; true when one was a hidraw add or remove.
    bool Drain();

private:
    struct SImpl;
    std::unique_ptr<SImpl> m_impl;
};
