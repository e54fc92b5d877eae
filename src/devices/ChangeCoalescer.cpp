/*
 * Coalesces setting changes so that each device's newest values are applied together at a bounded
 * rate. Put stores each (device, setting) value in m_pending under the caller's waiter id,
 * releasing any older waiter that held that slot, and then asks Schedule for a Flush. Schedule
 * arranges that Flush after the rest of the interval, or runs it at once when no schedule can be
 * arranged. Flush applies one device at a time and releases every waiter involved with that
 * device's outcome. A waiter's done runs once its open count reaches zero and carries the first
 * error it saw.
 */
#include "devices/ChangeCoalescer.h"

CChangeCoalescer::CChangeCoalescer(int intervalMs, FApply apply, FSchedule schedule)
    : m_interval(intervalMs), m_apply(std::move(apply)), m_schedule(std::move(schedule))
{
}

CChangeCoalescer::~CChangeCoalescer()
{
    // The waiters are moved out before any callback runs, so a callback that reaches back into the
    // coalescer finds no waiters left.
    auto waiters = std::move(m_waiters);
    m_waiters.clear();
    for (auto& [id, w] : waiters)
        if (w.done)
            w.done({IControlHandler::kErrFailed, "the change was not applied: Vantoli is closing"});
}

void CChangeCoalescer::Put(int device, const std::vector<std::pair<int, int64_t>>& values, FDone done)
{
    if (values.empty()) {
        done({});
        return;
    }
    // Ids start at 1, so a waiter of 0 in SPending means the slot has no holder.
    const uint64_t id = ++m_nextWaiter;
    m_waiters[id].done = std::move(done);
    for (const auto& [setting, value] : values) {
        SPending& p = m_pending[{device, setting}];
        const uint64_t replaced = p.waiter;
        p.value = value;
        // The same setting named twice in one call only updates the value, so open counts that
        // setting once.
        if (replaced == id)
            continue;
        p.waiter = id;
        ++m_waiters[id].open;
        // The older caller's value never reaches the device; as far as it
        // can tell, it did and was then changed again.
        if (replaced != 0)
            Release(replaced, {});
    }
    Schedule();
}

void CChangeCoalescer::Schedule()
{
    if (m_scheduled || m_applying || m_pending.empty())
        return;
    const auto since = std::chrono::steady_clock::now() - m_lastApplied;
    // Example: with a 100 ms interval and 30 ms since the last apply, the wait is 70 + 1 = 71 ms.
    // The extra millisecond makes up for the truncating cast, so the flush never comes before the
    // interval has passed.
    const auto wait = since >= m_interval ? std::chrono::milliseconds(0)
                                          : std::chrono::duration_cast<std::chrono::milliseconds>(m_interval - since) +
                                                std::chrono::milliseconds(1);
    m_scheduled = m_schedule && m_schedule(static_cast<int>(wait.count()));
    if (!m_scheduled)
        Flush();
}

void CChangeCoalescer::Flush()
{
    m_scheduled = false;
    // A Flush started from inside an apply or a callback does nothing. Its values stay pending
    // until the Schedule call at the end of the outer Flush.
    if (m_applying)
        return;
    auto pending = std::move(m_pending);
    m_pending.clear();
    m_applying = true;
    // The map is ordered by (device, setting), so one device's entries sit next to each other. The
    // inner loop gathers them into one apply call.
    for (auto it = pending.begin(); it != pending.end();) {
        const int device = it->first.first;
        SValues values;
        std::vector<uint64_t> waiters;
        for (; it != pending.end() && it->first.first == device; ++it) {
            values[it->first.second] = it->second.value;
            waiters.push_back(it->second.waiter);
        }
        const SControlError error = m_apply(device, values);
        m_lastApplied = std::chrono::steady_clock::now();
        for (uint64_t w : waiters)
            Release(w, error);
    }
    m_applying = false;
    // What arrived while applying waits for the next turn.
    Schedule();
}

void CChangeCoalescer::Release(uint64_t waiter, const SControlError& error)
{
    const auto it = m_waiters.find(waiter);
    if (it == m_waiters.end())
        return;
    SWaiter& w = it->second;
    if (error && !w.error)
        w.error = error;
    // Only the first error is kept. Later releases just count down open until it reaches zero.
    if (--w.open > 0)
        return;
    FDone done = std::move(w.done);
    const SControlError result = w.error;
    m_waiters.erase(it);
    if (done)
        done(result);
}
