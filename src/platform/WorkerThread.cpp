/*
 * Runs a body on a std::thread that shares an SState with its owner. The body polls the stop
 * event, and the lambda sets the done event when the body returns. Join waits on done with a
 * timeout and then joins or detaches, and Stop sets stop, joins and traces the message for the
 * result. Because the lambda holds its own shared_ptr to the state, a detached thread keeps its
 * events alive after the owner restarts or is destroyed.
 */
#include "platform/WorkerThread.h"

#include "platform/DebugTrace.h"

#include <algorithm>
#include <pthread.h>

const SThreadExitMessages kDeviceThreadExitMessages{
    "线程退出：：对象处于激发状态\n",
    "线程退出：：对象处于激发状态，但其中有未释放的Mutex 对象\n",
    "线程退出：：对象处于非激发状态，超时\n",
    "线程退出：：错误\n",
};

const SThreadExitMessages kWindowThreadExitMessages{
    "所有对象处于激发状态\n",
    "所有对象处于激发状态，但其中有未释放的Mutex 对象\n",
    "所有对象处于非激发状态，超时\n",
    "错误\n",
};

// Failed, and any value outside the enum, yields the failed message.
const char* SThreadExitMessages::For(EWaitResult r) const
{
    switch (r) {
    case EWaitResult::Signalled: return signalled;
    case EWaitResult::Abandoned: return abandoned;
    case EWaitResult::Timeout: return timeout;
    case EWaitResult::Failed: break;
    }
    return failed;
}

CWorkerThread::~CWorkerThread()
{
    // Bounded to 1000 ms; on timeout Join detaches the thread, so destruction never blocks longer.
    if (m_thread.joinable())
        Stop(1000);
}

void SetCurrentThreadName(const std::string& name)
{
    // The kernel keeps 15 bytes; never cut a UTF-8 sequence in two.
    size_t n = std::min<size_t>(name.size(), 15);
    // Steps back over UTF-8 continuation bytes (10xxxxxx). With 14 ASCII bytes and then a 3-byte
    // character, n starts at 15, name[15] is a continuation byte, and n drops to 14, the lead
    // byte.
    if (n < name.size())
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
            --n;
    const std::string shortName = name.substr(0, n);
    // An empty name, or one cut to nothing, gets the fixed fallback name.
    pthread_setname_np(pthread_self(), shortName.empty() ? "vantoli-worker" : shortName.c_str());
}

bool CWorkerThread::Start(std::string name, Body body, std::string threadName)
{
    if (IsRunning())
        return false;
    if (m_thread.joinable())
        m_thread.join();  // ended by itself; reap it before reuse
    // Each start gets a new state, so a thread detached earlier cannot set the new thread's done
    // event.
    auto state = std::make_shared<SState>();
    m_state = state;
    if (threadName.empty())
        threadName = name;
    m_thread = std::thread([state, name = std::move(name), body = std::move(body), threadName = std::move(threadName)] {
        SetCurrentThreadName(threadName);
        body(state->stop);
        if (!name.empty())
            DebugTrace(name + "设定退出");
        state->done.Set();
    });
    return true;
}

bool CWorkerThread::IsRunning() const
{
    return m_thread.joinable() && m_state && !m_state->done.IsSet();
}

void CWorkerThread::RequestStop()
{
    if (m_state)
        m_state->stop.Set();
}

EWaitResult CWorkerThread::Join(uint32_t timeoutMs)
{
    if (!m_thread.joinable())
        return EWaitResult::Signalled;
    // Joining the calling thread itself would throw std::system_error, so it is refused.
    if (std::this_thread::get_id() == m_thread.get_id())
        return EWaitResult::Failed;  // a thread cannot wait for itself
    // m_state is set here, because a joinable thread implies Start ran.
    const EWaitResult r = m_state->done.Wait(timeoutMs);
    if (r == EWaitResult::Signalled)
        m_thread.join();
    else
        m_thread.detach();  // keeps m_state alive through its own copy
    return r;
}

EWaitResult CWorkerThread::WaitForEnd(uint32_t timeoutMs)
{
    if (!m_state)
        return EWaitResult::Signalled;
    if (m_thread.joinable()) {
        if (std::this_thread::get_id() == m_thread.get_id())
            return EWaitResult::Failed;
        return Join(timeoutMs);
    }
    // After Join detached the thread, only the old state's done event is left to wait on.
    return m_state->done.Wait(timeoutMs);
}

EWaitResult CWorkerThread::Stop(uint32_t timeoutMs, const SThreadExitMessages& messages)
{
    if (!m_thread.joinable())
        return EWaitResult::Signalled;
    RequestStop();
    const EWaitResult r = Join(timeoutMs);
    DebugTrace(std::string_view(messages.For(r)));
    return r;
}
