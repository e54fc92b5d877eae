#pragma once
// A fake /sys/class/hidraw tree in a temporary folder, and socket pairs
// standing in for /dev/hidrawN: every open of a node gets a SOCK_SEQPACKET
// pair (one message = one report, like hidraw), whose other end the test
// plays the device on.
#include "devicelink/HidrawBackend.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CFakeHidraw {
public:
    CFakeHidraw();
    ~CFakeHidraw();
    CFakeHidraw(const CFakeHidraw&) = delete;
    CFakeHidraw& operator=(const CFakeHidraw&) = delete;

    // hidraw<number> with HID_ID and HID_PHYS ("usb-0000:00:14.0-2/input<mi>").
    void AddNode(int number, uint16_t vendorId, uint16_t productId, int interfaceNumber,
                 const std::vector<uint8_t>& descriptor);
    void AddRawNode(int number, const std::string& uevent, const std::vector<uint8_t>& descriptor);

    CHidrawBackend& Backend() { return *m_backend; }
    std::string DevRoot() const { return m_root + "/dev"; }
    std::string SysfsRoot() const { return m_root + "/sys/class/hidraw"; }
    std::wstring Path(int number, const std::string& markers) const;

    // Sends an input report to every open handle of the node.
    void SendInput(int number, const std::vector<uint8_t>& report);
    // The next output report written through any open handle of the node; empty on time-out.
    std::vector<uint8_t> ReceiveOutput(int number, int timeoutMs);
    // Fills the latest handle's outgoing socket queue, so the next write blocks.
    void FillOutputQueue(int number);
    // Reads and drops everything written to the latest handle.
    void DrainOutput(int number);
    // Closes the device ends: the node has vanished.
    void Vanish(int number);
    int OpenCount(int number) const;
    // The test's end of the node's latest open handle.
    int DeviceFd(int number) const;

private:
    int OpenNode(const std::string& node, int flags);

    struct SOpen {
        int device = -1;  // the test's end
        int host = -1;    // a second handle on the program's end, for filling it
    };
    std::string m_root;
    mutable std::mutex m_mutex;
    std::map<int, std::vector<SOpen>> m_opens;
    std::map<int, bool> m_gone;
    std::unique_ptr<CHidrawBackend> m_backend;
};
