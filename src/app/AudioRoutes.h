#pragma once
// The main window's side of audio-reactive lighting: the helper program
// (started while some device shows an audio light mode, restarted by the
// daemon thread of slot 1 when it dies, stopped when no device needs it),
// its packets read on the UI thread and fed to the keyboard, the audio
// styles and their window, the lighting panel's live-colour sliders, and
// game event lighting.
#include "app/AudioGameEvents.h"
#include "app/AudioRecorder.h"
#include "app/AudioStyles.h"
#include "platform/WorkerThread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class CMainWnd;
class CPelluxUSBDevice;

class CAudioRoutes {
public:
    static constexpr int kAudioMode = 29;     // audio-reactive
    static constexpr int kExternalMode = 30;  // the helper's colour

    explicit CAudioRoutes(CMainWnd& wnd);
    ~CAudioRoutes();

    // Starts the daemon that keeps the helper (from folder) running while
    // an audio mode is in use. Only the program and the helper's own tests
    // call this.
    void Start(const std::string& folder);
    // After the worker threads have stopped: goodbye to the helper.
    void Stop();
    // UI thread: connect and read packets as they come.
    void Connect();
    // Replaces the failure message (tests).
    void SetFailureNotice(std::function<void()> notice) { m_notice = std::move(notice); }
    CAudioRecorder& Recorder() { return m_recorder; }
    bool IsConnected() const { return m_connected; }

    // UI thread: whether a shown device uses an audio mode; starts the
    // helper when one does and says goodbye to it when none does any more.
    void UpdateWanted();
    bool IsWanted() const { return m_wanted; }

    // The styles file at "windowinit"; the live-colour sliders show the
    // chosen style.
    void LoadStyles();
    CAudioStyleFile& StyleFile() { return m_styles; }
    // The colour of the record's chosen style to the helper (when linked).
    void SendAudioStyleColour(const SAudioStyles& styles);
    // "music_setting_btn": the audio style window, modal; OK keeps, sends
    // and saves its styles.
    void OpenAudioStyleWindow();
    // Profile reset: the shipped styles (not sent to the helper).
    void ResetStyles();

    // The feature handler: the style window's button and the sliders.
    void OnNotify(TNotifyUI& msg);
    // Registered game messages and their timer.
    void OnGameEvent(WPARAM w, LPARAM m);
    void OnGameTimer();

    // Packet handlers.
    void FeedKeyboard(const int* levels, int count);
    void OnSyncColour(const int* values, int count);

private:
    void DaemonThread(const CEvent& stop);
    void OnLaunched(bool ok);
    void StopWatcher();
    void Disconnect();
    // The chosen style's colour on every lighting panel's sliders.
    void ShowLiveColour();
    void ShowCaptureState();

    CMainWnd& m_wnd;
    CAudioRecorder m_recorder;
    CAudioStyleFile m_styles;
    CAudioGameEvents m_games;
    // Watches a copy of the socket and has the UI thread read when it can;
    // one read request at a time.
    CWorkerThread m_watcher;
    std::atomic<bool> m_readPending{false};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_wanted{false};
    std::atomic<bool> m_evaluatePending{false};
    std::function<void()> m_notice;
    bool m_started = false;
    bool m_launchFailed = false;  // the helper program could not be started
};
