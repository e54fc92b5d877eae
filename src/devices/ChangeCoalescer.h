#pragma once
// Changes to device settings that can arrive faster than a device and the
// disk take them (a script on the bus setting values in a loop). The newest
// value of each setting of each device wins; the owner applies what is
// pending, one call per device, at most once per interval, and every caller
// hears the outcome once: when its value was applied, or at once when a
// newer value of the same setting replaced it before that. So memory is
// bounded by the number of settings, not by the number of calls, and the
// device and the disk see a bounded rate however fast callers are.
//
// Single-threaded: Put, Flush and the callbacks run on the owner's thread.
#include "platform/ControlInterface.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

class CChangeCoalescer {
public:
    using FDone = std::function<void(const SControlError&)>;
    using SValues = std::map<int, int64_t>;  // setting -> value
    // Applies one device's newest values together.
    using FApply = std::function<SControlError(int device, const SValues& values)>;
    // Arranges one call of Flush after delayMs on the owner's thread; false
    // when it cannot (then Put applies at once).
    using FSchedule = std::function<bool(int delayMs)>;

    CChangeCoalescer(int intervalMs, FApply apply, FSchedule schedule);
    // Callers still waiting hear that their change was not applied.
    ~CChangeCoalescer();
    CChangeCoalescer(const CChangeCoalescer&) = delete;
    CChangeCoalescer& operator=(const CChangeCoalescer&) = delete;

    // New values of some settings of a device; done is called once.
    void Put(int device, const std::vector<std::pair<int, int64_t>>& values, FDone done);
    // Applies everything pending now (the schedule's call, and before the
    // devices go away).
    void Flush();

    size_t PendingValues() const { return m_pending.size(); }
    size_t WaitingCallers() const { return m_waiters.size(); }

private:
    struct SPending {
        int64_t value = 0;
        uint64_t waiter = 0;
    };
    struct SWaiter {
        FDone done;
        int open = 0;           // settings of the call not yet applied or replaced
        SControlError error;    // the first failure among them
    };
    void Release(uint64_t waiter, const SControlError& error);
    void Schedule();

    const std::chrono::milliseconds m_interval;
    FApply m_apply;
    FSchedule m_schedule;
    std::map<std::pair<int, int>, SPending> m_pending;  // (device, setting)
    std::unordered_map<uint64_t, SWaiter> m_waiters;
    uint64_t m_nextWaiter = 0;
    bool m_scheduled = false;
    bool m_applying = false;
    std::chrono::steady_clock::time_point m_lastApplied{};
};
