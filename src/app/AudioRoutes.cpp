#include "app/AudioRoutes.h"

#include "app/MainWnd.h"
#include "app/ThreadSlots.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "platform/DebugTrace.h"
#include "settings/MsgWnd.h"

#include <poll.h>
#include <unistd.h>

CAudioRoutes::CAudioRoutes(CMainWnd& wnd) : m_wnd(wnd)
{
    m_recorder.SetFeed([this](const int* v, int n) { FeedKeyboard(v, n); });
    m_recorder.SetSyncColour([this](const int* v, int n) { SyncColour(v, n); });
    m_notice = [this] { ShowMessageBox(&m_wnd, L"", L"Record open failed!", 96, 0, 0); };
}

CAudioRoutes::~CAudioRoutes() { StopWatcher(); }

void CAudioRoutes::Start(const std::string& folder)
{
    if (m_started)
        return;
    m_started = true;
    m_recorder.SetProgramFolder(folder);
    m_wnd.Threads().Start(CThreadSlots::kAudioDaemonSlot, "AudioDaemonThreadPrc",
                          [this](const CEvent& stop) { DaemonThread(stop); });
    if (!CAudioRecorder::IsRunning())
        OnLaunched(m_recorder.Launch());
    // The daemon connects once the helper listens.
}

void CAudioRoutes::DaemonThread(const CEvent& stop)
{
    for (;;) {
        if (stop.Wait(1) != EWaitResult::Timeout || stop.Wait(1000) != EWaitResult::Timeout)
            break;
        m_recorder.Reap();
        if (CAudioRecorder::IsRunning()) {
            if (!m_connected)
                m_wnd.PostTask([this] { Connect(); });
            continue;
        }
        const bool ok = m_recorder.Launch();
        m_wnd.PostTask([this, ok] { OnLaunched(ok); });
        if (stop.Wait(500) != EWaitResult::Timeout)
            break;
        m_wnd.PostTask([this] { Connect(); });
    }
    DebugTrace("AudioDaemonThreadPrc stop");
}

void CAudioRoutes::OnLaunched(bool ok)
{
    // The daemon retries every second and a half: say it once per failure burst.
    if (m_recorder.NoteLaunch(ok) && m_notice)
        m_notice();
}

void CAudioRoutes::Connect()
{
    StopWatcher();
    m_connected = m_recorder.Connect();
    if (!m_connected)
        return;
    const int fd = dup(m_recorder.Fd());
    if (fd < 0)
        return;
    m_watcher.Start("AudioPacketWatch", [this, fd](const CEvent& stop) {
        while (stop.Wait(0) == EWaitResult::Timeout && m_connected) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0 || m_readPending)
                continue;
            m_readPending = true;
            const bool ended = (p.revents & (POLLHUP | POLLERR)) != 0;
            m_wnd.PostTask([this] {
                if (!m_recorder.ReadPackets())
                    m_connected = false;
                m_readPending = false;
            });
            if (ended)
                break;
        }
        close(fd);
    });
}

void CAudioRoutes::StopWatcher()
{
    m_watcher.Stop(1000);
    m_watcher.WaitForEnd(1000);
    m_readPending = false;
}

void CAudioRoutes::Stop()
{
    StopWatcher();
    if (m_started)
        m_recorder.Stop();
    m_connected = false;
}

void CAudioRoutes::FeedKeyboard(const int* levels, int count)
{
    for (CPelluxUSBDevice* d : m_wnd.Devices(DeviceTables::kKindKeyboard))
        if (auto* k = dynamic_cast<CPelluxKeyboardDevice*>(d)) {
            k->Lighting().FeedAudioLevels(levels, count);
            return;
        }
}

void CAudioRoutes::SyncColour(const int* values, int count)
{
    uint32_t v[AudioLink::kSyncCount] = {};
    for (int i = 0; i < count && i < AudioLink::kSyncCount; ++i)
        v[i] = static_cast<uint32_t>(values[i]);
    for (CPelluxUSBDevice* d : m_wnd.Devices(DeviceTables::kKindKeyboard))
        if (auto* k = dynamic_cast<CPelluxKeyboardDevice*>(d)) {
            k->SetSyncColour(v, count);
            return;
        }
}
