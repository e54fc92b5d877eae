#pragma once
// A Win32-style event (manual or auto reset). Threads wait on several events
// at once through WaitAny; an event that must be poll()ed next to a file gets
// an eventfd on the first Fd() call and keeps it in step from then on. Events
// nobody polls never make a system call unless a waiter sleeps.
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class EWaitResult { Signalled, Abandoned, Timeout, Failed };

struct SEventWaiter;
// One waiter's entry in one event's list (lives on the waiter's stack).
struct SEventLink {
    SEventWaiter* waiter = nullptr;
    SEventLink* prev = nullptr;
    SEventLink* next = nullptr;
};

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

    // Signalled or Timeout. An auto-reset event is reset by the wait that sees it.
    EWaitResult Wait(uint32_t timeoutMs) const;

    // Readable while the event is set, -1 when no descriptor can be made. For
    // poll() next to other descriptors; an auto-reset event must then be
    // claimed with TryClaim().
    int Fd() const;
    // Takes the signal: true when the event was set (an auto-reset one is cleared).
    bool TryClaim() const;

private:
    friend int WaitAny(const CEvent* const* events, int count, uint32_t timeoutMs);
    void Link(SEventLink* link) const;
    void Unlink(SEventLink* link) const;
    void WakeWaiters();

    const bool m_manual;
    // The flag, the descriptor's counter and the waiter list change together,
    // so a poller never sees a readable fd for a cleared flag (which would
    // spin poll()) and a waiter never misses a Set.
    mutable std::mutex m_mutex;
    mutable std::atomic<bool> m_set{false};
    mutable int m_fd = -1;
    mutable SEventLink* m_waiters = nullptr;
};

// Index of the first set event in the list, -1 on time-out, -2 on failure.
// Like WaitForMultipleObjects with wait-any: the lowest index wins.
int WaitAny(std::initializer_list<const CEvent*> events, uint32_t timeoutMs);
int WaitAny(const CEvent* const* events, int count, uint32_t timeoutMs);
