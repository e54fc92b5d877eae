/*
 * A CEvent is an atomic flag changed under a per-event mutex, plus an optional eventfd kept
 * readable exactly while the flag is set, plus a list of waiter links that live on the waiters'
 * stacks. WaitAny first tries to claim each event in index order. If none is set, it links one
 * SEventWaiter into every event's list and loops: it claims again, then sleeps on the waiter's
 * condition variable until a Set marks it woken or the deadline passes. Set raises the descriptor
 * and wakes every linked waiter; Reset and a successful auto-reset claim drain it.
 */
#include "platform/Event.h"

#include <chrono>
#include <condition_variable>
#include <sys/eventfd.h>
#include <unistd.h>

// One per sleeping WaitAny call. woken is set under the waiter's mutex, so the condition-variable
// predicate cannot miss a Set.
struct SEventWaiter {
    std::mutex mutex;
    std::condition_variable cv;
    bool woken = false;
};

namespace {

using Clock = std::chrono::steady_clock;

// An eventfd in counter mode: one read takes the whole count.
void Drain(int fd)
{
    uint64_t v;
    [[maybe_unused]] ssize_t n = ::read(fd, &v, sizeof v);
}

void Raise(int fd)
{
    const uint64_t one = 1;
    // Set raises only on a change from clear to set, so the counter never goes above one.
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

} // namespace

CEvent::CEvent(bool manualReset, bool initiallySet)
    : m_manual(manualReset)
    , m_set(initiallySet)
{
}

CEvent::~CEvent()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int CEvent::Fd() const
{
    std::lock_guard lock(m_mutex);
    if (m_fd < 0) {
        // Created on first use and nonblocking, so Drain never blocks. If the event is already
        // set, the new counter is raised so the descriptor matches the flag.
        m_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_fd >= 0 && m_set.load(std::memory_order_relaxed))
            Raise(m_fd);
    }
    return m_fd;
}

void CEvent::WakeWaiters()
{
    for (SEventLink* l = m_waiters; l; l = l->next) {
        std::lock_guard lock(l->waiter->mutex);
        l->waiter->woken = true;
        l->waiter->cv.notify_one();
    }
}

void CEvent::Set()
{
    std::lock_guard lock(m_mutex);
    // Setting an already set event does nothing: there is no second raise and no second wake.
    if (m_set.exchange(true, std::memory_order_acq_rel))
        return;
    if (m_fd >= 0)
        Raise(m_fd);
    WakeWaiters();
}

void CEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    // The counter is nonzero only while the flag was set, so only that case drains.
    if (m_set.exchange(false, std::memory_order_acq_rel) && m_fd >= 0)
        Drain(m_fd);
}

bool CEvent::TryClaim() const
{
    // Claiming a manual-reset event leaves it set.
    if (m_manual)
        return IsSet();
    // This look without the lock skips the mutex for a clear event. The exchange under the lock
    // decides which of several racing claimers wins.
    if (!IsSet())
        return false;
    std::lock_guard lock(m_mutex);
    if (m_set.exchange(false, std::memory_order_acq_rel)) {
        if (m_fd >= 0)
            Drain(m_fd);
        return true;
    }
    return false;
}

void CEvent::Link(SEventLink* link) const
{
    std::lock_guard lock(m_mutex);
    link->prev = nullptr;
    link->next = m_waiters;
    if (m_waiters)
        m_waiters->prev = link;
    m_waiters = link;
}

void CEvent::Unlink(SEventLink* link) const
{
    std::lock_guard lock(m_mutex);
    if (link->prev)
        link->prev->next = link->next;
    else
        m_waiters = link->next;
    if (link->next)
        link->next->prev = link->prev;
}

EWaitResult CEvent::Wait(uint32_t timeoutMs) const
{
    const CEvent* self = this;
    switch (WaitAny(&self, 1, timeoutMs)) {
    case 0: return EWaitResult::Signalled;
    case -1: return EWaitResult::Timeout;
    default: return EWaitResult::Failed;
    }
}

int WaitAny(std::initializer_list<const CEvent*> events, uint32_t timeoutMs)
{
    return WaitAny(events.begin(), static_cast<int>(events.size()), timeoutMs);
}

int WaitAny(const CEvent* const* events, int count, uint32_t timeoutMs)
{
    // The links array has a fixed size, so zero events, more than 64 events or a null entry return
    // -2.
    constexpr int kMax = 64;
    if (count <= 0 || count > kMax)
        return -2;
    for (int i = 0; i < count; ++i)
        if (!events[i])
            return -2;
    auto claim = [&] {
        for (int i = 0; i < count; ++i)
            if (events[i]->TryClaim())
                return i;
        return -1;
    };
    if (const int i = claim(); i >= 0)
        return i;
    // A zero time-out is a plain poll and never links.
    if (timeoutMs == 0)
        return -1;

    SEventWaiter waiter;
    SEventLink links[kMax];
    for (int i = 0; i < count; ++i) {
        links[i].waiter = &waiter;
        events[i]->Link(&links[i]);
    }
    // The deadline is computed once, so wake-ups that find the signal already taken by another
    // waiter do not extend the wait.
    const auto deadline = timeoutMs == kInfinite ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    int result = -1;
    for (;;) {
        // Linked before this look, so a Set from here on wakes the waiter.
        result = claim();
        if (result >= 0)
            break;
        std::unique_lock lock(waiter.mutex);
        if (timeoutMs == kInfinite) {
            waiter.cv.wait(lock, [&] { return waiter.woken; });
        } else if (!waiter.cv.wait_until(lock, deadline, [&] { return waiter.woken; })) {
            lock.unlock();
            result = claim();  // one last look, as a time-out after a Set is not a time-out
            break;
        }
        // Another waiter may take an auto-reset signal first: look again.
        waiter.woken = false;
    }
    // The links live in this stack frame, so they must leave every event's list before returning;
    // the events must outlive the call.
    for (int i = 0; i < count; ++i)
        events[i]->Unlink(&links[i]);
    return result;
}
