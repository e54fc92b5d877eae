/*
 * Starts worker threads by slot number and stops them all at shutdown, reporting how many slots
 * did not stop within the time given.
 */
#include "app/ThreadSlots.h"

#include "platform/DebugTrace.h"

bool CThreadSlots::Start(int slot, std::string name, CWorkerThread::Body body)
{
    // Out-of-range slots are refused instead of indexing past m_slots.
    if (slot < 0 || slot >= kSlotCount)
        return false;
    return m_slots[slot].Start(std::move(name), std::move(body));
}

bool CThreadSlots::IsRunning(int slot) const
{
    return slot >= 0 && slot < kSlotCount && m_slots[slot].IsRunning();
}

int CThreadSlots::StopAll(uint32_t perSlotMs)
{
    // Every thread hears the stop at once, so the waits overlap.
    for (auto& t : m_slots)
        t.RequestStop();
    int missed = 0;
    for (int i = 0; i < kSlotCount; ++i) {
        const EWaitResult r = m_slots[i].Stop(perSlotMs, kWindowThreadExitMessages);
        if (r == EWaitResult::Failed)
            DebugTraceF("%d", i);
        // Timeouts and failures both count as missed.
        if (r == EWaitResult::Timeout || r == EWaitResult::Failed)
            ++missed;
    }
    return missed;
}
