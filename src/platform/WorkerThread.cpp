#include "platform/WorkerThread.h"

#include "platform/DebugTrace.h"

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
    if (m_thread.joinable())
        Stop(1000);
}

bool CWorkerThread::Start(std::string name, Body body)
{
    if (IsRunning())
        return false;
    if (m_thread.joinable())
        m_thread.join();  // ended by itself; reap it before reuse
    auto state = std::make_shared<SState>();
    m_state = state;
    m_thread = std::thread([state, name = std::move(name), body = std::move(body)] {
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
    if (std::this_thread::get_id() == m_thread.get_id())
        return EWaitResult::Failed;  // a thread cannot wait for itself
    const EWaitResult r = m_state->done.Wait(timeoutMs);
    if (r == EWaitResult::Signalled)
        m_thread.join();
    else
        m_thread.detach();  // keeps m_state alive through its own copy
    return r;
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
