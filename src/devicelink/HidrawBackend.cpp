/*
 * Exposes Linux hidraw nodes as HID interfaces. Enumerate lists one path per top-level collection
 * of each readable node. Open checks a path against the node's current sysfs data, reserves the
 * node-and-collection pair in a share registry that its handles also hold, then opens the node.
 * Each handle drives an SPump on its own thread: the thread polls the node, queues the input
 * reports of its collection, and carries out one write at a time, handed to it under the pump's
 * mutex. A handle removes its registry entry when it is destroyed.
 */
#include "devicelink/HidrawBackend.h"

#include "devicelink/HidDevice.h"
#include "devicelink/HidReportDescriptor.h"
#include "platform/StringConv.h"
#include "platform/WorkerThread.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <thread>
#include <unistd.h>

// The registry key is the node path plus "#" and the collection index. Each entry pairs a token
// with the options it was opened with, so a handle removes exactly its own entry. next starts at 1
// and only grows.
struct CHidrawBackend::SShares {
    std::mutex mutex;
    std::map<std::string, std::vector<std::pair<uint64_t, SHidOpenOptions>>> open;
    uint64_t next = 1;
};

// What ReadNode gathers from sysfs for one node. Version stays 0 when bcdDevice cannot be read.
struct CHidrawBackend::SNodeInfo {
    uint16_t vendorId = 0, productId = 0, version = 0, interfaceNumber = 0;
    CHidReportDescriptor descriptor;
};

namespace {

constexpr size_t kMaxReport = CHidReportDescriptor::kMaxReportBytes;

// Asking for limit+1 bytes lets a file longer than limit be refused instead of silently cut. For
// example, with limit 16 a 20-byte file yields 17 bytes, and 17 > 16 returns false. An empty file
// succeeds with an empty out.
bool ReadSmallFile(const std::string& path, std::string& out, size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(limit + 1, '\0');
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    out.resize(static_cast<size_t>(in.gcount()));
    return !in.bad() && out.size() <= limit;
}

// Accepts "hidraw" followed by 1 to 10 digits, a total length of 7..16: "hidraw3" passes, while
// "hidraw" and "hidraw3x" fail. Open relies on this to reach nothing else under devRoot.
bool IsHidrawName(const std::string& name)
{
    if (name.size() <= 6 || name.compare(0, 6, "hidraw") != 0 || name.size() > 16)
        return false;
    return std::all_of(name.begin() + 6, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::wstring Widen(const std::string& s)
{
    return FromUtf8(s);
}

// The reader and writer of one open node. Shared with its thread so that a
// handle can be closed while a write is still blocked in the kernel.
struct SPump {
    int fd = -1;
    // When false, poll asks for no events on the node and only notices hangups and errors.
    bool canRead = false;
    std::shared_ptr<const SHidPreparsedData> collection;
    CHidInputQueue queue;
    CEvent wake{false};
    CEvent quit{true};
    CEvent writeDone{true};
    CEvent writeIdle{true, true};
    CEvent gone{true};

    std::mutex mutex;  // guards the fields below
    bool quitting = false;
    bool inWrite = false;
    bool writePending = false;
    bool writeOk = false;
    size_t writeLength = 0;
    // Sized to kMaxReport, the same cap Write enforces, so the memcpy there always fits.
    std::vector<uint8_t> writeBuffer = std::vector<uint8_t>(kMaxReport);
    // One spare leading byte lets an unnumbered report get a zero id prefix without a copy.
    std::vector<uint8_t> readBuffer = std::vector<uint8_t>(kMaxReport + 1);

    explicit SPump(size_t slotSize) : queue(slotSize) {}
    ~SPump()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Shutting the queue wakes blocked readers, and gone ends any Write waiting on it.
    void MarkGone()
    {
        queue.Shut();
        gone.Set();
    }

    // One report from the node, kept when it belongs to this collection.
    bool ReadOne()
    {
        const ssize_t n = ::read(fd, readBuffer.data() + 1, kMaxReport);
        if (n < 0)
            return errno == EAGAIN || errno == EINTR;
        if (n == 0)
            return false;
        if (collection->numbered) {
            if (collection->OwnsReport(EHidReportType::Input, readBuffer[1]))
                queue.Push(readBuffer.data() + 1, static_cast<size_t>(n));
        } else {
            readBuffer[0] = 0;  // callers always see the report id byte
            queue.Push(readBuffer.data(), static_cast<size_t>(n) + 1);
        }
        return true;
    }

    // After the node fails, alive is false and poll is given fd -1. The thread then only serves
    // quit and writes, and those writes fail without touching the node.
    void Run()
    {
        bool alive = true;
        for (;;) {
            pollfd fds[3] = {{alive ? fd : -1, static_cast<short>(canRead ? POLLIN : 0), 0},
                             {wake.Fd(), POLLIN, 0},
                             {quit.Fd(), POLLIN, 0}};
            if (::poll(fds, 3, -1) < 0) {
                if (errno == EINTR)
                    continue;
                MarkGone();
                return;
            }
            if (quit.IsSet())
                return;
            if (alive && (fds[0].revents & POLLIN)) {
                if (!ReadOne()) {
                    alive = false;
                    MarkGone();
                }
            } else if (alive && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
                alive = false;
                MarkGone();
            }
            // Write requests are looked at only after a wake. quitting is checked under the same
            // mutex the destructor uses, so no write starts once the handle is going away.
            if (!wake.TryClaim())
                continue;
            {
                std::lock_guard lock(mutex);
                if (quitting)
                    return;
                if (!writePending)
                    continue;
                inWrite = true;
            }
            // The write runs outside the mutex, so the destructor can see inWrite and detach
            // instead of joining. A short write counts as a failure.
            const ssize_t n = alive ? ::write(fd, writeBuffer.data(), writeLength) : -1;
            {
                std::lock_guard lock(mutex);
                inWrite = false;
                writePending = false;
                writeOk = n == static_cast<ssize_t>(writeLength);
            }
            // writeDone ends the waiting Write call; writeIdle lets the next Write go ahead.
            writeDone.Set();
            writeIdle.Set();
            // These errno values mean the device has gone away; any other error fails only this
            // write.
            if (n < 0 && (errno == ENODEV || errno == EPIPE || errno == ESHUTDOWN)) {
                alive = false;
                MarkGone();
            }
        }
    }
};

// For example, a 100 ms timeout with 30 ms spent leaves 70, and once 100 or more has passed it
// returns 0.
uint32_t Remaining(uint32_t timeoutMs, std::chrono::steady_clock::time_point start)
{
    if (timeoutMs == kInfinite)
        return kInfinite;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    return spent >= timeoutMs ? 0 : static_cast<uint32_t>(timeoutMs - spent);
}

class CHidrawHandle final : public IHidHandle {
public:
    // The thread keeps its own reference to the pump, so the pump outlives a detached handle.
    CHidrawHandle(std::shared_ptr<SPump> pump, bool canWrite, std::shared_ptr<CHidrawBackend::SShares> shares,
                  std::string key, uint64_t token)
        : m_pump(std::move(pump)), m_canWrite(canWrite), m_shares(std::move(shares)), m_key(std::move(key)), m_token(token)
    {
        // A handle opened for neither reading nor writing (a presence probe) needs no thread.
        if (m_pump->canRead || m_canWrite)
            m_thread = std::thread([p = m_pump] {
                SetCurrentThreadName("hidraw-io");
                p->Run();
            });
    }

    // Shutdown runs first so readers stop. Because quitting and inWrite share one mutex, either
    // the thread sees quitting before starting a write, or the destructor sees inWrite and
    // detaches.
    ~CHidrawHandle() override
    {
        Shutdown();
        bool detach;
        {
            std::lock_guard lock(m_pump->mutex);
            m_pump->quitting = true;
            detach = m_pump->inWrite;
        }
        m_pump->quit.Set();
        // A write blocked in the kernel ends on its own (5 s at most); the
        // thread owns the node until then and closes it.
        if (m_thread.joinable()) {
            if (detach)
                m_thread.detach();
            else
                m_thread.join();
        }
        // The reservation is dropped last, after the thread has been joined or detached.
        std::lock_guard lock(m_shares->mutex);
        auto& list = m_shares->open[m_key];
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return e.first == m_token; }), list.end());
        if (list.empty())
            m_shares->open.erase(m_key);
    }

    // Reports come only from the pump's queue. A handle opened without read access always fails.
    EHidIo Read(uint8_t* buffer, size_t length, size_t& bytesRead, uint32_t timeoutMs, const CEvent& stop) override
    {
        bytesRead = 0;
        if (!m_pump->canRead)
            return EHidIo::Failed;
        return m_pump->queue.Pop(buffer, length, bytesRead, timeoutMs, stop);
    }

    // The length must be 1..kMaxReport, which the writeBuffer copy depends on. A handle that was
    // shut down, or whose device is gone, fails at once.
    EHidIo Write(const uint8_t* report, size_t length, uint32_t timeoutMs, const CEvent& stop) override
    {
        if (!m_canWrite || length == 0 || length > kMaxReport || m_shutdown.IsSet() || m_pump->gone.IsSet())
            return EHidIo::Failed;
        // A second concurrent caller fails immediately instead of queueing behind the first.
        std::unique_lock caller(m_writeCaller, std::try_to_lock);
        if (!caller.owns_lock())
            return EHidIo::Failed;  // one write at a time per handle
        SPump& p = *m_pump;
        const auto start = std::chrono::steady_clock::now();
        // A write the kernel still holds from a timed-out call goes first.
        switch (WaitAny({&stop, &m_shutdown, &p.gone, &p.writeIdle}, timeoutMs)) {
        case 0: return EHidIo::Stopped;
        case 3: break;
        case -1: return EHidIo::Timeout;
        default: return EHidIo::Failed;
        }
        {
            std::lock_guard lock(p.mutex);
            std::memcpy(p.writeBuffer.data(), report, length);
            p.writeLength = length;
            p.writePending = true;
            p.writeOk = false;
            p.writeIdle.Reset();
            p.writeDone.Reset();
        }
        p.wake.Set();
        const int r = WaitAny({&stop, &m_shutdown, &p.writeDone, &p.gone}, Remaining(timeoutMs, start));
        // Index 2 is writeDone; the result is read under the mutex the thread wrote it under.
        if (r == 2) {
            std::lock_guard lock(p.mutex);
            return p.writeOk ? EHidIo::Ok : EHidIo::Failed;
        }
        {
            // Like CancelIo: a write the thread has not started is withdrawn.
            std::lock_guard lock(p.mutex);
            // A write already inside the kernel stays in flight with writeIdle reset, so the next
            // Write waits for it.
            if (p.writePending && !p.inWrite) {
                p.writePending = false;
                p.writeIdle.Set();
            }
        }
        switch (r) {
        case 0: return EHidIo::Stopped;
        case -1: return EHidIo::Timeout;
        default: return EHidIo::Failed;
        }
    }

    void Shutdown() override
    {
        m_shutdown.Set();
        m_pump->queue.Shut();
    }

    // Either this handle was shut down or its node failed.
    bool IsGone() const override { return m_shutdown.IsSet() || m_pump->gone.IsSet(); }

private:
    std::shared_ptr<SPump> m_pump;
    const bool m_canWrite;
    std::shared_ptr<CHidrawBackend::SShares> m_shares;
    const std::string m_key;
    const uint64_t m_token;
    CEvent m_shutdown{true};
    std::mutex m_writeCaller;
    std::thread m_thread;
};

} // namespace

CHidrawBackend::CHidrawBackend()
    : CHidrawBackend(SConfig{})
{
}

CHidrawBackend::CHidrawBackend(SConfig config)
    : m_config(std::move(config))
    , m_shares(std::make_shared<SShares>())
{
}

CHidrawBackend::~CHidrawBackend() = default;

// Only the first prefix.size()+1 characters are compared, so at least one character must follow
// "hidraw". With devRoot "/dev", "/dev/hidraw0#..." is owned but "/dev/hidraw" is not.
bool CHidrawBackend::OwnsPath(std::wstring_view path) const
{
    const std::string prefix = m_config.devRoot + "/hidraw";
    const std::string p = ToUtf8(std::wstring(path.substr(0, std::min(path.size(), prefix.size() + 1))));
    return p.size() > prefix.size() && p.compare(0, prefix.size(), prefix) == 0;
}

// HID_ID is required, and its bus field is parsed but discarded. The interface number stays 0
// without HID_PHYS. The report descriptor must read within kMaxDescriptorSize and parse, or the
// node is refused.
bool CHidrawBackend::ReadNode(const std::string& name, SNodeInfo& info) const
{
    const std::string base = m_config.sysfsRoot + "/" + name + "/device/";
    std::string uevent;
    if (!ReadSmallFile(base + "uevent", uevent, 16384))
        return false;
    bool haveId = false;
    size_t pos = 0;
    while (pos < uevent.size()) {
        size_t end = uevent.find('\n', pos);
        if (end == std::string::npos)
            end = uevent.size();
        const std::string line = uevent.substr(pos, end - pos);
        pos = end + 1;
        unsigned bus = 0, vendor = 0, product = 0;
        if (line.rfind("HID_ID=", 0) == 0 && std::sscanf(line.c_str() + 7, "%x:%x:%x", &bus, &vendor, &product) == 3) {
            info.vendorId = static_cast<uint16_t>(vendor);
            info.productId = static_cast<uint16_t>(product);
            haveId = true;
        } else if (line.rfind("HID_PHYS=", 0) == 0) {
            // "usb-0000:00:14.0-2/input1": the interface number follows "input".
            const size_t in = line.rfind("input");
            if (in != std::string::npos)
                info.interfaceNumber = static_cast<uint16_t>(std::strtoul(line.c_str() + in + 5, nullptr, 10));
        }
    }
    if (!haveId)
        return false;
    std::string bcd;
    if (ReadSmallFile(base + "../../bcdDevice", bcd, 16))
        info.version = static_cast<uint16_t>(std::strtoul(bcd.c_str(), nullptr, 16));
    std::string descriptor;
    if (!ReadSmallFile(base + "report_descriptor", descriptor, CHidReportDescriptor::kMaxDescriptorSize))
        return false;
    return info.descriptor.Parse(reinterpret_cast<const uint8_t*>(descriptor.data()), descriptor.size());
}

// A missing sysfsRoot counts as success with no paths; any other opendir failure returns false.
bool CHidrawBackend::Enumerate(std::vector<std::wstring>& paths)
{
    DIR* dir = ::opendir(m_config.sysfsRoot.c_str());
    if (!dir)
        return errno == ENOENT;  // no hidraw support loaded: no HID interfaces
    std::vector<std::pair<unsigned long, std::string>> names;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (IsHidrawName(name))
            names.emplace_back(std::strtoul(name.c_str() + 6, nullptr, 10), name);
    }
    ::closedir(dir);
    // Sorting on the parsed number puts hidraw2 before hidraw10.
    std::sort(names.begin(), names.end());
    for (const auto& [number, name] : names) {
        SNodeInfo info;
        if (!ReadNode(name, info))
            continue;  // unreadable or malformed: not a device we could open
        const size_t n = info.descriptor.Collections().size();
        // With vid 0x1234, pid 0x5678 and interface 0, node hidraw1 lists
        // "/dev/hidraw1#vid_1234&pid_5678&mi_00". When it has three collections it instead lists
        // three paths ending "&col01", "&col02" and "&col03".
        for (size_t c = 0; c < n; ++c) {
            char suffix[64];
            int len = std::snprintf(suffix, sizeof suffix, "#vid_%04x&pid_%04x&mi_%02x", info.vendorId, info.productId,
                                    info.interfaceNumber);
            if (n > 1)
                std::snprintf(suffix + len, sizeof suffix - static_cast<size_t>(len), "&col%02zx", c + 1);
            paths.push_back(Widen(m_config.devRoot + "/" + name + suffix));
        }
    }
    return true;
}

// The path is split at '#'. The part before it must be devRoot, a slash and a hidraw name, and the
// node is re-read from sysfs on every open.
SHidOpened CHidrawBackend::Open(std::wstring_view wpath, const SHidOpenOptions& options)
{
    SHidOpened out;
    const std::wstring full(wpath);
    const std::string path = ToUtf8(full);
    const size_t hash = path.find('#');
    const std::string node = path.substr(0, hash);
    const std::string prefix = m_config.devRoot + "/";
    if (node.compare(0, prefix.size(), prefix) != 0)
        return out;
    const std::string name = node.substr(prefix.size());
    if (!IsHidrawName(name))
        return out;  // never follow a path anywhere else
    SNodeInfo info;
    if (!ReadNode(name, info))
        return out;
    // The node number may have been reused by another device since the path was listed.
    if (hash != std::string::npos
        && (GetVidFromPath(full) != info.vendorId || GetPidFromPath(full) != info.productId
            || GetInterfaceFromPath(full) != info.interfaceNumber))
        return out;
    const auto& collections = info.descriptor.Collections();
    const uint16_t col = GetCollectionFromPath(full);
    size_t index;
    // A single-collection node needs no col suffix; a multi-collection node needs col in 1..n. For
    // example, "&col02" on two collections selects index 1.
    if (collections.size() == 1 && col == 0)
        index = 0;
    else if (col >= 1 && col <= collections.size() && collections.size() > 1)
        index = col - 1u;
    else
        return out;

    char keyBuf[32];
    std::snprintf(keyBuf, sizeof keyBuf, "#%zu", index);
    const std::string key = node + keyBuf;
    uint64_t token;
    {
        std::lock_guard lock(m_shares->mutex);
        auto& list = m_shares->open[key];
        for (const auto& e : list)
            if (HidSharingConflicts(e.second, options)) {
                if (list.empty())
                    m_shares->open.erase(key);
                return out;
            }
        token = m_shares->next++;
        list.emplace_back(token, options);
    }
    const int flags = (options.read && options.write ? O_RDWR : options.write ? O_WRONLY : O_RDONLY) | O_CLOEXEC;
    // A configured openNode replaces ::open, with the same flags.
    const int fd = m_config.openNode ? m_config.openNode(node, flags) : ::open(node.c_str(), flags);
    // A failed open gives back the reservation made above.
    if (fd < 0) {
        std::lock_guard lock(m_shares->mutex);
        auto& list = m_shares->open[key];
        list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return e.first == token; }), list.end());
        if (list.empty())
            m_shares->open.erase(key);
        return out;
    }
    // Queue slots take the collection's longest input report, id byte included, which is the
    // largest thing ReadOne pushes for it.
    auto pump = std::make_shared<SPump>(collections[index]->caps.InputReportByteLength());
    pump->fd = fd;
    pump->canRead = options.read;
    pump->collection = collections[index];
    out.handle = std::make_unique<CHidrawHandle>(std::move(pump), options.write, m_shares, key, token);
    out.attributes = {info.vendorId, info.productId, info.version};
    out.collection = collections[index];
    return out;
}

// One process-wide backend with the default configuration, built on first use.
IHidBackend* SystemHidrawBackend()
{
    static CHidrawBackend backend;
    return &backend;
}
