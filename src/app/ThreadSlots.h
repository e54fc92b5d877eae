#pragma once
// The main window's 20 worker-thread slots. Shutdown sets every stop event
// first and then waits for each running slot in turn, at most the given
// time each, writing the fixed message per slot; a thread that misses its
// deadline is detached, so a device thread hanging in a read cannot hold the
// program open.
#include "platform/WorkerThread.h"

#include <array>
#include <string>

class CThreadSlots {
public:
    static constexpr int kSlotCount = 20;
    static constexpr int kDiscoverySlot = 0;
    static constexpr int kAudioDaemonSlot = 1;
    static constexpr int kSyncLightSlot = 8;

    ~CThreadSlots() { StopAll(1000); }
    // False for a bad slot or one still running.
    bool Start(int slot, std::string name, CWorkerThread::Body body);
    bool IsRunning(int slot) const;
    // Returns how many slots missed the deadline.
    int StopAll(uint32_t perSlotMs);

private:
    std::array<CWorkerThread, kSlotCount> m_slots;
};
