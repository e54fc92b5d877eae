/*
 * Runs an in-process HID bus. Plug registers an interface with its parsed report descriptor and
 * one path per top-level collection. Open matches a path case-insensitively and returns a handle
 * bound to that collection. The handle's Write passes output reports to the interface's onOutput
 * callback, and PushInput routes input reports by report id into the queues of handles open for
 * reading on that collection. PushInputAfter delays input through a timer thread started on first
 * use. Unplug marks the interface gone, waits out any running callback and shuts every handle's
 * queue.
 */
#include "sim/SimHidBus.h"

#include "devicelink/HidReportDescriptor.h"
#include "platform/WorkerThread.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwctype>

namespace {

class CSimHandle;

struct SSimInterface {
    int id = 0;
    CSimHidBus::SInterface desc;
    CHidReportDescriptor parsed;
    // One path per parsed collection, in collection order; the index into paths is the collection
    // number given to each handle.
    std::vector<std::wstring> paths;
    // Held while onOutput runs, so Unplug can wait for it (re-entrant: a model
    // may unplug itself from inside its handler).
    std::recursive_mutex callMutex;
    // Set by Unplug; goneEvent carries the same fact as a waitable event, so a write waiting out
    // writeDelay wakes at once.
    std::atomic<bool> gone{false};
    CEvent goneEvent{true};
    // Milliseconds each write waits before the callback; 0 means no wait.
    std::atomic<uint32_t> writeDelay{0};
    // Each handle adds itself here in Open and removes itself in its destructor.
    std::vector<CSimHandle*> handles;  // guarded by the core mutex
};

bool SamePath(std::wstring_view a, std::wstring_view b)
{
    // Compares per character through towlower; strings of different lengths never match.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
                      [](wchar_t x, wchar_t y) { return std::towlower(x) == std::towlower(y); });
}

} // namespace

// Shared by the bus and every handle, so a handle can unregister itself even after the bus is
// destroyed.
struct CSimHidBus::SCore {
    std::mutex mutex;
    std::map<int, std::shared_ptr<SSimInterface>> interfaces;
    int nextId = 1;
};

namespace {

class CSimHandle final : public IHidHandle {
public:
    // The queue's slot size is the collection's input report byte length, passed in by Open.
    CSimHandle(std::shared_ptr<CSimHidBus::SCore> core, std::shared_ptr<SSimInterface> itf, int collection,
               const SHidOpenOptions& options, size_t slotSize)
        : m_core(std::move(core)), m_itf(std::move(itf)), m_collection(collection), m_options(options), m_queue(slotSize)
    {
    }

    ~CSimHandle() override
    {
        // Removing the pointer under the core mutex keeps PushInput and Unplug from reaching a
        // destroyed handle.
        std::lock_guard lock(m_core->mutex);
        auto& hs = m_itf->handles;
        hs.erase(std::remove(hs.begin(), hs.end(), this), hs.end());
    }

    EHidIo Read(uint8_t* buffer, size_t length, size_t& bytesRead, uint32_t timeoutMs, const CEvent& stop) override
    {
        bytesRead = 0;
        if (!m_options.read)
            return EHidIo::Failed;
        // Shutdown and Unplug shut this queue, so a blocked read ends.
        return m_queue.Pop(buffer, length, bytesRead, timeoutMs, stop);
    }

    EHidIo Write(const uint8_t* report, size_t length, uint32_t timeoutMs, const CEvent& stop) override
    {
        if (!m_options.write || m_shutdown.IsSet() || m_itf->gone)
            return EHidIo::Failed;
        const uint32_t delay = m_itf->writeDelay;
        // The delay wait is cut to the caller's timeout. Example: delay 50 with timeout 1000 waits
        // 50 ms and then writes, while delay 2000 waits 1000 ms and returns Timeout. Stop gives
        // Stopped, and shutdown or unplug during the wait gives Failed.
        if (delay) {
            const uint32_t wait = std::min(delay, timeoutMs);
            switch (WaitAny({&stop, &m_shutdown, &m_itf->goneEvent}, wait)) {
            case 0: return EHidIo::Stopped;
            case -1:
                if (delay == kInfinite || delay > timeoutMs)
                    return EHidIo::Timeout;
                break;
            default: return EHidIo::Failed;
            }
        }
        // callMutex makes Unplug wait for a running callback; gone is checked again under it
        // because Unplug may have finished while this write waited.
        std::lock_guard call(m_itf->callMutex);
        if (m_itf->gone || m_shutdown.IsSet())
            return EHidIo::Failed;
        if (m_itf->desc.onOutput)
            m_itf->desc.onOutput(report, length);
        return EHidIo::Ok;
    }

    void Shutdown() override
    {
        // Shutting the queue ends any blocked Read; the event makes later writes fail.
        m_shutdown.Set();
        m_queue.Shut();
    }

    bool IsGone() const override { return m_shutdown.IsSet() || m_itf->gone; }

    int Collection() const { return m_collection; }
    const SHidOpenOptions& Options() const { return m_options; }
    CHidInputQueue& Queue() { return m_queue; }

private:
    std::shared_ptr<CSimHidBus::SCore> m_core;
    std::shared_ptr<SSimInterface> m_itf;
    const int m_collection;
    const SHidOpenOptions m_options;
    CHidInputQueue m_queue;
    CEvent m_shutdown{true};
};

} // namespace

CSimHidBus::CSimHidBus()
    : m_core(std::make_shared<SCore>())
{
}

// Stops the timer thread first so no delayed input arrives during teardown, then unplugs every
// interface. The ids are gathered under the core mutex and unplugged after it is released, because
// Unplug takes that mutex itself.
CSimHidBus::~CSimHidBus()
{
    {
        std::lock_guard lock(m_timerMutex);
        m_timerQuit = true;
    }
    m_timerCv.notify_all();
    if (m_timer.joinable())
        m_timer.join();
    std::vector<int> ids;
    {
        std::lock_guard lock(m_core->mutex);
        for (const auto& [id, itf] : m_core->interfaces)
            ids.push_back(id);
    }
    for (int id : ids)
        Unplug(id);
}

int CSimHidBus::Plug(SInterface interface)
{
    auto itf = std::make_shared<SSimInterface>();
    // A descriptor that fails to parse plugs nothing and returns 0; real ids start at 1.
    if (!itf->parsed.Parse(interface.reportDescriptor.data(), interface.reportDescriptor.size()))
        return 0;
    itf->desc = std::move(interface);
    std::lock_guard lock(m_core->mutex);
    itf->id = m_core->nextId++;
    const size_t n = itf->parsed.Collections().size();
    for (size_t c = 0; c < n; ++c) {
        char buf[96];
        // Example: interface number 0 with two collections gets paths ending "&mi_00&col01" and
        // "&mi_00&col02"; a single collection gets no &col suffix. Collections are numbered from 1
        // in hex.
        int len = std::snprintf(buf, sizeof buf, "sim:/dev/hidraw-sim%d#vid_%04x&pid_%04x&mi_%02x", itf->id,
                                itf->desc.vendorId, itf->desc.productId, itf->desc.interfaceNumber);
        if (n > 1)
            len += std::snprintf(buf + len, sizeof buf - static_cast<size_t>(len), "&col%02zx", c + 1);
        itf->paths.emplace_back(buf, buf + len);
    }
    m_core->interfaces[itf->id] = itf;
    return itf->id;
}

bool CSimHidBus::Unplug(int id)
{
    std::shared_ptr<SSimInterface> itf;
    {
        std::lock_guard lock(m_core->mutex);
        auto it = m_core->interfaces.find(id);
        if (it == m_core->interfaces.end())
            return false;
        itf = it->second;
    }
    // Taking callMutex first waits out any running onOutput, and it keeps the same lock order as a
    // callback that calls back into the bus.
    std::lock_guard call(itf->callMutex);
    std::lock_guard lock(m_core->mutex);
    // Erased again because another Unplug of the same id may have won while this one waited.
    if (!m_core->interfaces.erase(id))
        return false;
    itf->gone = true;
    itf->goneEvent.Set();
    // Handles stay registered until they are destroyed; shutting their queues ends blocked reads,
    // and gone makes writes fail.
    for (CSimHandle* h : itf->handles)
        h->Queue().Shut();
    return true;
}

bool CSimHidBus::IsPlugged(int id) const
{
    std::lock_guard lock(m_core->mutex);
    return m_core->interfaces.count(id) != 0;
}

std::vector<std::wstring> CSimHidBus::Paths(int id) const
{
    std::lock_guard lock(m_core->mutex);
    auto it = m_core->interfaces.find(id);
    return it == m_core->interfaces.end() ? std::vector<std::wstring>{} : it->second->paths;
}

bool CSimHidBus::PushInput(int id, const uint8_t* report, size_t length)
{
    if (!report || length == 0)
        return false;
    std::lock_guard lock(m_core->mutex);
    auto it = m_core->interfaces.find(id);
    if (it == m_core->interfaces.end())
        return false;
    SSimInterface& itf = *it->second;
    int collection = -1;
    // Numbered descriptors route by report id; an unnumbered one takes only reports whose first
    // byte is 0, into collection 0. Returns true once a collection matches, even if no handle
    // reads it.
    if (itf.parsed.Numbered())
        collection = itf.parsed.CollectionOfInputReport(report[0]);
    else if (report[0] == 0)
        collection = 0;
    if (collection < 0)
        return false;
    for (CSimHandle* h : itf.handles)
        if (h->Collection() == collection && h->Options().read)
            h->Queue().Push(report, length);
    return true;
}

void CSimHidBus::PushInputAfter(int id, const uint8_t* report, size_t length, uint32_t delayMs)
{
    if (!report || length == 0)
        return;
    std::lock_guard lock(m_timerMutex);
    if (m_timerQuit)
        return;
    // The timer thread starts on the first delayed push; once the destructor sets m_timerQuit,
    // nothing more is queued.
    if (!m_timer.joinable())
        m_timer = std::thread([this] {
            SetCurrentThreadName("sim-bus-timer");
            TimerLoop();
        });
    // The report bytes are copied, so the caller's buffer may go away.
    m_delayed.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs),
                      SDelayed{id, std::vector<uint8_t>(report, report + length)});
    m_timerCv.notify_all();
}

void CSimHidBus::TimerLoop()
{
    std::unique_lock lock(m_timerMutex);
    while (!m_timerQuit) {
        if (m_delayed.empty()) {
            m_timerCv.wait(lock);
            continue;
        }
        // The first entry is taken as the next one due. After any wake the loop checks again,
        // since an earlier entry or quit may have arrived.
        auto first = m_delayed.begin();
        if (std::chrono::steady_clock::now() < first->first) {
            m_timerCv.wait_until(lock, first->first);
            continue;
        }
        SDelayed due = std::move(first->second);
        m_delayed.erase(first);
        // The timer mutex is released while pushing so new delayed pushes and the destructor are
        // not held up; input for an id unplugged meanwhile is dropped by PushInput.
        lock.unlock();
        PushInput(due.id, due.report.data(), due.report.size());
        lock.lock();
    }
}

void CSimHidBus::SetWriteDelay(int id, uint32_t delayMs)
{
    std::lock_guard lock(m_core->mutex);
    auto it = m_core->interfaces.find(id);
    // Unknown ids are ignored; the new value applies from the next Write.
    if (it != m_core->interfaces.end())
        it->second->writeDelay = delayMs;
}

int CSimHidBus::OpenHandleCount(int id) const
{
    std::lock_guard lock(m_core->mutex);
    auto it = m_core->interfaces.find(id);
    return it == m_core->interfaces.end() ? 0 : static_cast<int>(it->second->handles.size());
}

bool CSimHidBus::OwnsPath(std::wstring_view path) const
{
    // A path belongs to this bus when its first four characters are "sim:" in any case.
    return path.size() >= 4 && SamePath(path.substr(0, 4), L"sim:");
}

// Appends to paths without clearing it first.
bool CSimHidBus::Enumerate(std::vector<std::wstring>& paths)
{
    std::lock_guard lock(m_core->mutex);
    for (const auto& [id, itf] : m_core->interfaces)
        paths.insert(paths.end(), itf->paths.begin(), itf->paths.end());
    return true;
}

SHidOpened CSimHidBus::Open(std::wstring_view path, const SHidOpenOptions& options)
{
    SHidOpened out;
    std::lock_guard lock(m_core->mutex);
    for (const auto& [id, itf] : m_core->interfaces) {
        for (size_t c = 0; c < itf->paths.size(); ++c) {
            if (!SamePath(itf->paths[c], path))
                continue;
            // If a handle already open on the same collection has conflicting sharing options,
            // Open returns an empty result.
            for (CSimHandle* h : itf->handles)
                if (h->Collection() == static_cast<int>(c) && HidSharingConflicts(h->Options(), options))
                    return out;
            const auto& collection = itf->parsed.Collections()[c];
            auto handle = std::make_unique<CSimHandle>(m_core, itf, static_cast<int>(c), options,
                                                       collection->caps.InputReportByteLength());
            // Registered under the core mutex before returning, so PushInput reaches the new
            // handle at once.
            itf->handles.push_back(handle.get());
            out.attributes = {itf->desc.vendorId, itf->desc.productId, itf->desc.version};
            out.collection = collection;
            out.handle = std::move(handle);
            return out;
        }
    }
    // A path that matches no plugged interface gives an empty result.
    return out;
}
