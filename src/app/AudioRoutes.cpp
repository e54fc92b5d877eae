#include "app/AudioRoutes.h"

#include "app/MainWnd.h"
#include "app/ThreadSlots.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "platform/DebugTrace.h"
#include "settings/MsgWnd.h"

#include <QSocketNotifier>
#include <QTimer>

CAudioRoutes::CAudioRoutes(CMainWnd& wnd) : m_wnd(wnd)
{
    m_recorder.SetFeed([this](const int* v, int n) { FeedKeyboard(v, n); });
    m_recorder.SetSyncColour([this](const int* v, int n) { SyncColour(v, n); });
    m_notice = [this] { ShowMessageBox(&m_wnd, L"", L"Record open failed!", 96, 0, 0); };
}

CAudioRoutes::~CAudioRoutes() = default;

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
    QTimer::singleShot(100, [this] { Connect(); });
}

void CAudioRoutes::DaemonThread(const CEvent& stop)
{
    for (;;) {
        if (stop.Wait(1) != EWaitResult::Timeout || stop.Wait(1000) != EWaitResult::Timeout)
            break;
        m_recorder.Reap();
        if (CAudioRecorder::IsRunning())
            continue;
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
    m_notifier.reset();
    if (!m_recorder.Connect())
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_recorder.Fd(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        if (!m_recorder.ReadPackets())
            m_notifier.reset();
    });
}

void CAudioRoutes::Stop()
{
    m_notifier.reset();
    if (m_started)
        m_recorder.Stop();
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
