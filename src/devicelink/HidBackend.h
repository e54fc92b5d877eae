#pragma once
// The seam between CHidDevice and whatever carries the reports: the system's
// hidraw nodes, or the in-process simulated bus (src/sim). CHidDevice is the
// only user; nothing above it knows which backend serves a path.
//
// Backends are installed explicitly: the hidraw one serves the real system by
// default; the program installs the simulated bus at start-up when asked to,
// tests install theirs. A backend must outlive every CHidDevice that opened
// one of its paths (handles keep what they need alive on their own).
#include "devicelink/HidInputQueue.h"
#include "devicelink/HidTypes.h"
#include "platform/Event.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct SHidOpenOptions {
    bool read = false;
    bool write = false;
    bool overlapped = false;
    // Shares read access only: refused while another handle of the collection
    // can write, and refuses later writers.
    bool exclusive = false;
};

// Windows-style sharing: the new open must allow what the existing ones do
// and the other way round. Read is always shared; write unless exclusive.
inline bool HidSharingConflicts(const SHidOpenOptions& a, const SHidOpenOptions& b)
{
    return (a.write && b.exclusive) || (b.write && a.exclusive);
}

// One open collection.
class IHidHandle {
public:
    virtual ~IHidHandle() = default;
    // One input report of this collection (byte 0 = report id, 0 when the
    // device numbers none). Waits at most timeoutMs (kInfinite allowed) and
    // ends at once when stop is set, the handle is shut down or the device goes.
    virtual EHidIo Read(uint8_t* buffer, size_t length, size_t& bytesRead, uint32_t timeoutMs, const CEvent& stop) = 0;
    // One output report, byte 0 = report id. Same waiting rules as Read.
    virtual EHidIo Write(const uint8_t* report, size_t length, uint32_t timeoutMs, const CEvent& stop) = 0;
    // Ends waiting I/O at once and fails every later call; used by Close from
    // another thread. The handle stays valid until destroyed.
    virtual void Shutdown() = 0;
    // True once the device behind the handle has gone (or the handle was shut down).
    virtual bool IsGone() const = 0;
};

struct SHidOpened {
    std::unique_ptr<IHidHandle> handle;
    SHidAttributes attributes;
    std::shared_ptr<const SHidPreparsedData> collection;
};

class IHidBackend {
public:
    virtual ~IHidBackend() = default;
    // True when the path is one of this backend's (by its prefix).
    virtual bool OwnsPath(std::wstring_view path) const = 0;
    // Appends one path per top-level collection of every present interface.
    // False only when the listing itself failed.
    virtual bool Enumerate(std::vector<std::wstring>& paths) = 0;
    // Opens the collection the path names. No handle when the path is gone,
    // malformed, refused by sharing, or its descriptor does not parse.
    virtual SHidOpened Open(std::wstring_view path, const SHidOpenOptions& options) = 0;
};

// Installs a backend for all CHidDevice objects and returns the one installed
// before (the caller keeps ownership of both). nullptr removes it.
IHidBackend* InstallHidrawBackend(IHidBackend* backend);
IHidBackend* InstallSimHidBackend(IHidBackend* backend);
IHidBackend* HidrawBackend();
IHidBackend* SimHidBackend();
// The hidraw backend of the running system (/sys/class/hidraw, /dev).
IHidBackend* SystemHidrawBackend();
