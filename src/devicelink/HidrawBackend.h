#pragma once
// Linux hidraw backend: enumerates /sys/class/hidraw (root configurable, so
// tests can lay out a fake tree) and does report I/O on /dev/hidrawN.
//
// Kernel facts this is built around:
// - a hidraw write() blocks until the USB transfer ends (up to the kernel's
//   own 5 s) whatever the file flags, so every open handle has an I/O thread
//   that does the blocking write; the caller waits on it with its time-out and
//   stop event, and a write that is still in the kernel when the caller gives
//   up delays the next write rather than overlapping it;
// - each open file queues at most 64 input reports and drops new ones when
//   full, so the same thread drains the node continuously and keeps only the
//   reports of its own collection: reports of the interface's other
//   collections can never crowd out a reply.
#include "devicelink/HidBackend.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

class CHidrawBackend final : public IHidBackend {
public:
    struct SConfig {
        std::string sysfsRoot = "/sys/class/hidraw";
        std::string devRoot = "/dev";
        // Opens a device node with open(2) flags; -1 on failure. Tests hand
        // out one end of a socket pair here. Empty: open(2).
        std::function<int(const std::string& node, int flags)> openNode;
    };

    CHidrawBackend();  // the running system
    explicit CHidrawBackend(SConfig config);
    ~CHidrawBackend() override;

    bool OwnsPath(std::wstring_view path) const override;
    bool Enumerate(std::vector<std::wstring>& paths) override;
    SHidOpened Open(std::wstring_view path, const SHidOpenOptions& options) override;

    // Shared with handles so sharing is released even after the backend goes.
    struct SShares;

private:
    struct SNodeInfo;
    bool ReadNode(const std::string& name, SNodeInfo& info) const;

    SConfig m_config;
    std::shared_ptr<SShares> m_shares;
};
