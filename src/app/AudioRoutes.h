#pragma once
// The main window's side of the audio helper: the daemon thread (slot 1)
// that restarts a helper that is gone, connecting on the UI thread, reading
// its packets there and feeding the keyboard, the lighting sliders' control
// codes, and the goodbye at shutdown.
#include "app/AudioRecorder.h"
#include "platform/WorkerThread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class CMainWnd;

class CAudioRoutes {
public:
    explicit CAudioRoutes(CMainWnd& wnd);
    ~CAudioRoutes();

    // Starts the daemon, launches the helper from folder and connects a
    // moment later. Only the real program calls this; tests start nothing.
    void Start(const std::string& folder);
    // After the worker threads have stopped: goodbye to the helper.
    void Stop();
    // UI thread: connect and read packets as they come.
    void Connect();
    // Replaces the failure message (tests).
    void SetFailureNotice(std::function<void()> notice) { m_notice = std::move(notice); }
    CAudioRecorder& Recorder() { return m_recorder; }

private:
    void DaemonThread(const CEvent& stop);
    void OnLaunched(bool ok);
    void FeedKeyboard(const int* levels, int count);
    void SyncColour(const int* values, int count);

    CMainWnd& m_wnd;
    CAudioRecorder m_recorder;
    // Watches a copy of the socket and has the UI thread read when it can;
    // one read request at a time.
    CWorkerThread m_watcher;
    std::atomic<bool> m_readPending{false};
    std::atomic<bool> m_connected{false};
    void StopWatcher();
    std::function<void()> m_notice;
    bool m_started = false;
};
