#pragma once
// A Win32-style event (manual or auto reset) on an eventfd, so that a thread
// can wait on several events at once and poll() an event next to a file.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class EWaitResult { Signalled, Abandoned, Timeout, Failed };

class CEvent {
public:
    explicit CEvent(bool manualReset = true, bool initiallySet = false);
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const { return m_set.load(std::memory_order_acquire); }
    bool IsManualReset() const { return m_manual; }

    // Signalled, Timeout, or Failed when the event could not be created.
    // An auto-reset event is reset by the wait that sees it.
    EWaitResult Wait(uint32_t timeoutMs) const;

    // Readable while the event is set. For poll() next to other descriptors;
    // an auto-reset event must then be claimed with TryClaim().
    int Fd() const { return m_fd; }
    // Takes the signal: true when the event was set (an auto-reset one is cleared).
    bool TryClaim() const;

private:
    const bool m_manual;
    int m_fd = -1;
    // The flag and the fd counter change together, so a waiter never sees a
    // readable fd for a cleared flag (which would spin poll()).
    mutable std::mutex m_mutex;
    mutable std::atomic<bool> m_set{false};
};

// Index of the first set event in the list, -1 on time-out, -2 on failure.
// Like WaitForMultipleObjects with wait-any: the lowest index wins.
int WaitAny(std::initializer_list<const CEvent*> events, uint32_t timeoutMs);
int WaitAny(const CEvent* const* events, int count, uint32_t timeoutMs);
