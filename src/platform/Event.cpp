#include "platform/Event.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

void Drain(int fd)
{
    uint64_t v;
    while (::read(fd, &v, sizeof v) > 0) {
    }
}

// Milliseconds left until deadline for poll(): -1 means wait for ever.
int Remaining(uint32_t timeoutMs, Clock::time_point start)
{
    if (timeoutMs == kInfinite)
        return -1;
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    return spent >= timeoutMs ? 0 : static_cast<int>(timeoutMs - spent);
}

} // namespace

CEvent::CEvent(bool manualReset, bool initiallySet)
    : m_manual(manualReset)
{
    m_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (initiallySet)
        Set();
}

CEvent::~CEvent()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void CEvent::Set()
{
    if (m_fd < 0)
        return;
    std::lock_guard lock(m_mutex);
    if (!m_set.exchange(true, std::memory_order_acq_rel)) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(m_fd, &one, sizeof one);
    }
}

void CEvent::Reset()
{
    if (m_fd < 0)
        return;
    std::lock_guard lock(m_mutex);
    if (m_set.exchange(false, std::memory_order_acq_rel))
        Drain(m_fd);
}

bool CEvent::TryClaim() const
{
    if (m_manual)
        return IsSet();
    std::lock_guard lock(m_mutex);
    if (m_set.exchange(false, std::memory_order_acq_rel)) {
        Drain(m_fd);
        return true;
    }
    return false;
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
    constexpr int kMax = 64;
    if (count <= 0 || count > kMax)
        return -2;
    pollfd fds[kMax];
    for (int i = 0; i < count; ++i) {
        if (!events[i] || events[i]->Fd() < 0)
            return -2;
        fds[i] = {events[i]->Fd(), POLLIN, 0};
    }
    const auto start = Clock::now();
    for (;;) {
        for (int i = 0; i < count; ++i)
            if (events[i]->TryClaim())
                return i;
        const int wait = Remaining(timeoutMs, start);
        if (wait == 0)
            return -1;
        const int r = ::poll(fds, static_cast<nfds_t>(count), wait);
        if (r < 0 && errno != EINTR)
            return -2;
        // r == 0 is a time-out, checked at the top after one last claim try;
        // a readable fd may already have been claimed by another waiter.
    }
}
