#pragma once
// The worker-thread pattern: a manual-reset stop event the body polls, an
// owner that sets it, waits a bounded time and writes one fixed message. A
// thread cannot be killed safely on Linux, so one that misses its deadline is
// reported and detached; its state is shared so that it may still end later.
#include "platform/Event.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

// The four messages an owner writes after waiting, by wait result.
struct SThreadExitMessages {
    const char* signalled;
    const char* abandoned;
    const char* timeout;
    const char* failed;
    const char* For(EWaitResult r) const;
};

// Device objects' threads.
extern const SThreadExitMessages kDeviceThreadExitMessages;
// The main window's thread slots.
extern const SThreadExitMessages kWindowThreadExitMessages;

// Names the calling thread for the system (at most 15 bytes are kept, cut at
// a character boundary).
void SetCurrentThreadName(const std::string& name);

class CWorkerThread {
public:
    using Body = std::function<void(const CEvent& stop)>;

    CWorkerThread() = default;
    // Stops a running thread with the device threads' 1000 ms rule.
    ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Starts body on a new thread; false when one is still running. When the
    // body returns, "<name>设定退出" is traced (nothing for an empty name).
    // The system knows the thread as threadName (what `top -H` shows; at
    // most 15 bytes are kept), or by the start of name when that is empty.
    bool Start(std::string name, Body body, std::string threadName = {});
    bool IsRunning() const;

    void RequestStop();
    // Waits for the thread to end; the result says how the wait ended.
    // Timeout detaches the thread. Writes no message.
    EWaitResult Join(uint32_t timeoutMs);
    // RequestStop + Join + the fixed message for the result.
    EWaitResult Stop(uint32_t timeoutMs, const SThreadExitMessages& messages = kDeviceThreadExitMessages);
    // Waits for the last thread started to end, also one that Join gave up
    // on: an owner about to free what the body uses calls this after Stop.
    EWaitResult WaitForEnd(uint32_t timeoutMs);

private:
    struct SState {
        CEvent stop{true};
        CEvent done{true};
    };
    std::shared_ptr<SState> m_state;
    std::thread m_thread;
};
