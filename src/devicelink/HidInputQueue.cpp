/*
 * Keeps a fixed ring of kDepth slots of m_slotSize bytes under m_mutex. Push copies a report into
 * the slot after the newest and sets m_ready. Pop takes the oldest, or waits on m_ready and the
 * caller's stop event for the time left. Shut empties the ring and leaves m_ready set, so every
 * waiting and later Pop returns Failed.
 */
#include "devicelink/HidInputQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>

CHidInputQueue::CHidInputQueue(size_t slotSize)
    : m_slotSize(std::max<size_t>(slotSize, 1))
    , m_slots(kDepth * m_slotSize)
{
}

bool CHidInputQueue::Push(const uint8_t* report, size_t length)
{
    std::lock_guard lock(m_mutex);
    if (m_shut || m_count == kDepth)
        return false;
    // The slot after the newest: with head 62 and 3 queued, the report goes to (62 + 3) % 64 = 1.
    const size_t slot = (m_head + m_count) % kDepth;
    // A longer report is cut to the slot size, and the cut length is what is stored.
    const size_t n = std::min(length, m_slotSize);
    if (n)
        std::memcpy(&m_slots[slot * m_slotSize], report, n);
    m_lengths[slot] = n;
    ++m_count;
    m_ready.Set();
    return true;
}

void CHidInputQueue::Shut()
{
    std::lock_guard lock(m_mutex);
    m_shut = true;
    m_count = 0;
    m_ready.Set();
}

bool CHidInputQueue::IsShut() const
{
    std::lock_guard lock(m_mutex);
    return m_shut;
}

size_t CHidInputQueue::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

EHidIo CHidInputQueue::Pop(uint8_t* buffer, size_t length, size_t& bytesRead, uint32_t timeoutMs, const CEvent& stop)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    bytesRead = 0;
    for (;;) {
        {
            std::lock_guard lock(m_mutex);
            if (m_shut)
                return EHidIo::Failed;
            if (m_count) {
                // A read yields the collection's whole input length, as the
                // system the program was written for does: a shorter report
                // (another report id of the same collection) is zero-padded,
                // so UnpackReport can read it.
                const size_t whole = std::min(length, m_slotSize);
                const size_t n = std::min(whole, m_lengths[m_head]);
                if (n)
                    std::memcpy(buffer, &m_slots[m_head * m_slotSize], n);
                if (whole > n)
                    std::memset(buffer + n, 0, whole - n);
                bytesRead = whole;
                m_head = (m_head + 1) % kDepth;
                if (--m_count == 0)
                    m_ready.Reset();
                return EHidIo::Ok;
            }
        }
        // The time left is recomputed on every turn, so wake-ups lost to other readers do not
        // stretch the total; with a 100 ms timeout and 40 ms spent, the wait is 60.
        uint32_t wait = timeoutMs;
        if (timeoutMs != kInfinite) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            wait = spent >= timeoutMs ? 0 : static_cast<uint32_t>(timeoutMs - spent);
        }
        // Index 0 is stop, 1 is m_ready, and -1 means the wait timed out.
        switch (WaitAny({&stop, &m_ready}, wait)) {
        case 0: return EHidIo::Stopped;
        case 1: break;  // look again: another reader may have taken it
        case -1: return EHidIo::Timeout;
        default: return EHidIo::Failed;
        }
    }
}
