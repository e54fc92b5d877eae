/*
 * Connects the audio helper to the main window and the keyboards. A daemon thread wakes about once
 * a second. Each time it reaps ended helpers and asks the UI thread to recheck whether any open
 * keyboard uses the audio or external light mode. While one does, the thread launches the helper
 * or asks the UI thread to connect. After a connection a watcher thread polls a copy of the socket
 * and posts ReadPackets to the UI thread, whose level and sync-colour callbacks go to the first
 * keyboard device. The chosen style colour is sent to the helper, saved with the styles and
 * mirrored in each panel's sliders, and game events are passed on before the same recheck.
 */
#include "app/AudioRoutes.h"

#include "app/MainWnd.h"
#include "app/ThreadSlots.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "panels/LightControlUI.h"
#include "panels/MusicWnd.h"
#include "platform/DebugTrace.h"
#include "settings/MsgWnd.h"
#include "ui/Progress.h"
#include "ui/ResourceManager.h"

#include <poll.h>
#include <unistd.h>

namespace {

// Index 0, 1 and 2 are red, green and blue, the same order used for the colour arrays and the
// control codes.
const wchar_t* const kLiveSliders[3] = {L"R_light_slider", L"G_light_slider", L"B_light_slider"};
const wchar_t* const kLiveLabels[3] = {L"R_light_label", L"G_light_label", L"B_light_label"};

CProgressUI* AsSlider(CControlUI* c)
{
    // Yields null both for a missing control and for one without the "Progress" interface.
    return c ? static_cast<CProgressUI*>(c->GetInterface(L"Progress")) : nullptr;
}

}  // namespace

CAudioRoutes::CAudioRoutes(CMainWnd& wnd) : m_wnd(wnd), m_games(wnd)
{
    // The recorder is a member, so these callbacks only run while this object exists.
    m_recorder.SetFeed([this](const int* v, int n) { FeedKeyboard(v, n); });
    m_recorder.SetSyncColour([this](const int* v, int n) { OnSyncColour(v, n); });
    m_recorder.SetCaptureStateChanged([this](int64_t) { ShowCaptureState(); });
    // Shown by OnLaunched at most once per run of failed launches.
    m_notice = [this] { ShowMessageBox(&m_wnd, L"", L"Record open failed!", 96, 0, 0); };
    // Routes the window's notifications for the audio lighting feature to OnNotify.
    m_wnd.SetFeatureHandler(EFeature::AudioLighting, [this](TNotifyUI& msg) { OnNotify(msg); });
}

// Stops the watcher thread so that it posts no more tasks that capture this.
CAudioRoutes::~CAudioRoutes() { StopWatcher(); }

// ---- the helper ----------------------------------------------------------

void CAudioRoutes::Start(const std::string& folder)
{
    // A second call does nothing, so only one daemon thread is started.
    if (m_started)
        return;
    m_started = true;
    m_recorder.SetProgramFolder(folder);
    m_wnd.Threads().Start(CThreadSlots::kAudioDaemonSlot, "AudioDaemonThreadPrc",
                          [this](const CEvent& stop) { DaemonThread(stop); });
    // A device already in an audio mode starts the helper now; the daemon
    // connects once it listens.
    m_wanted = false;
    UpdateWanted();
}

void CAudioRoutes::DaemonThread(const CEvent& stop)
{
    for (;;) {
        // Waits 1 ms and then 1000 ms; any result other than a timeout, such as the stop event,
        // ends the loop.
        if (stop.Wait(1) != EWaitResult::Timeout || stop.Wait(1000) != EWaitResult::Timeout)
            break;
        m_recorder.Reap();
        // A profile switch or a device coming or going can change the
        // modes in use: the UI thread looks again.
        if (!m_evaluatePending.exchange(true))
            m_wnd.PostTask([this] {
                // The flag is cleared before the check so that the next tick may post again; the
                // exchange keeps at most one such task queued.
                m_evaluatePending = false;
                UpdateWanted();
            });
        if (!m_wanted)
            continue;
        if (CAudioRecorder::IsRunning()) {
            // A helper is already running, perhaps one started elsewhere, so the thread only asks
            // for a connection.
            if (!m_connected)
                m_wnd.PostTask([this] { Connect(); });
            continue;
        }
        // Launch runs on this thread, but its result is handled on the UI thread, which owns the
        // message box and the panels.
        const bool ok = m_recorder.Launch();
        m_wnd.PostTask([this, ok] { OnLaunched(ok); });
        // Half a second gives the new helper time to listen before the UI thread connects, so a
        // failing helper is retried about every 1.5 s.
        if (stop.Wait(500) != EWaitResult::Timeout)
            break;
        m_wnd.PostTask([this] { Connect(); });
    }
    DebugTrace("AudioDaemonThreadPrc stop");
}

void CAudioRoutes::OnLaunched(bool ok)
{
    // Kept so that ShowCaptureState can show "audio_helper_not_started" until a launch works.
    m_launchFailed = !ok;
    ShowCaptureState();
    // The daemon retries every second and a half: say it once per failure burst.
    if (m_recorder.NoteLaunch(ok) && m_notice)
        m_notice();
}

void CAudioRoutes::UpdateWanted()
{
    bool want = false;
    for (CPelluxUSBDevice* d : m_wnd.Devices(DeviceTables::kKindKeyboard)) {
        const int mode = d->LightRecord().SelectItem;
        // The mode counts only for a keyboard whose channel is open; every keyboard is visited.
        want = want || (d->Channel().IsOpen() && (mode == kAudioMode || mode == kExternalMode));
    }
    // The capture texts are refreshed on every check, even when the wish did not change.
    ShowCaptureState();
    if (want == m_wanted)
        return;
    m_wanted = want;
    DebugTrace(want ? "audio helper: an audio light mode is in use" : "audio helper: no audio light mode in use");
    // Before Start, only the wish is recorded; Start launches when needed.
    if (!m_started)
        return;
    if (want) {
        if (!CAudioRecorder::IsRunning())
            OnLaunched(m_recorder.Launch());
    } else {
        // Nobody shows what it sends: it may go.
        StopWatcher();
        m_recorder.Stop();
        // Cleared here because the watcher that would notice the end was stopped first.
        m_connected = false;
    }
}

void CAudioRoutes::Connect()
{
    // A connect request that is still queued is dropped once no audio mode is in use.
    if (!m_wanted)
        return;
    // At most one watcher runs, and it always belongs to the current link.
    StopWatcher();
    m_connected = m_recorder.Connect();
    ShowCaptureState();
    if (!m_connected)
        return;
    // The helper starts with a plain colour: it gets the chosen style's.
    SendAudioStyleColour(m_styles.Current());
    // The watcher gets its own descriptor, so the UI thread can close the recorder's socket on
    // Disconnect while the thread still polls; the thread closes its copy when it ends.
    const int fd = dup(m_recorder.Fd());
    if (fd < 0)
        return;
    m_watcher.Start("AudioPacketWatch", [this, fd](const CEvent& stop) {
        while (stop.Wait(0) == EWaitResult::Timeout && m_connected) {
            pollfd p{fd, POLLIN, 0};
            // The 50 ms timeout lets the thread see stop and m_connected often; m_readPending
            // keeps one read task queued at a time.
            if (poll(&p, 1, 50) <= 0 || m_readPending)
                continue;
            m_readPending = true;
            // On hang-up or error one last read is still posted, and it sees the end and clears
            // m_connected.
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
    // Cleared so that a flag left by the old watcher cannot hold off the next one.
    m_readPending = false;
}

void CAudioRoutes::Stop()
{
    StopWatcher();
    // Without Start there is no helper of this program to tell.
    if (m_started)
        m_recorder.Stop();
    m_started = false;
    m_connected = false;
}

// Beside the effect choice of each keyboard in an audio mode: why its keys
// get no sound, while the helper cannot be started or says it cannot capture.
void CAudioRoutes::ShowCaptureState()
{
    const int64_t state = m_recorder.CaptureState();
    // Launch failure comes first, then no sound server, then ended capture; in any other state the
    // texts are hidden.
    const wchar_t* key = m_launchFailed                       ? L"audio_helper_not_started"
                         : state == AudioLink::kCaptureNoServer ? L"audio_no_sound_server"
                         : state == AudioLink::kCaptureEnded  ? L"audio_capture_ended"
                                                              : nullptr;
    for (CPelluxUSBDevice* d : m_wnd.Devices(DeviceTables::kKindKeyboard)) {
        CLightControlUI* panel = CLightControlUI::Of(d);
        CControlUI* text = panel ? panel->Child(L"audio_capture_state_text") : nullptr;
        if (!text)
            continue;
        const int mode = d->LightRecord().SelectItem;
        // For example, a keyboard in a plain light mode hides the text even after a failed launch.
        const bool show = key && (mode == kAudioMode || mode == kExternalMode);
        if (show)
            text->SetText(CResourceManager::Instance().GetText(key));
        text->SetVisible(show);
    }
}

// ---- packets -------------------------------------------------------------

void CAudioRoutes::FeedKeyboard(const int* levels, int count)
{
    // Only the first keyboard device of this type gets the levels.
    for (CPelluxUSBDevice* d : m_wnd.Devices(DeviceTables::kKindKeyboard))
        if (auto* k = dynamic_cast<CPelluxKeyboardDevice*>(d)) {
            k->Lighting().FeedAudioLevels(levels, count);
            return;
        }
}

void CAudioRoutes::OnSyncColour(const int* values, int count)
{
    // Missing entries stay zero, and values are reinterpreted as unsigned.
    uint32_t v[AudioLink::kSyncCount] = {};
    for (int i = 0; i < count && i < AudioLink::kSyncCount; ++i)
        v[i] = static_cast<uint32_t>(values[i]);
    for (CPelluxUSBDevice* d : m_wnd.Devices(DeviceTables::kKindKeyboard))
        if (auto* k = dynamic_cast<CPelluxKeyboardDevice*>(d)) {
            k->SetSyncColour(v, count);
            return;
        }
}

// ---- styles --------------------------------------------------------------

void CAudioRoutes::LoadStyles()
{
    m_styles.Load();
    // The helper is not linked yet: nothing is sent.
    SendAudioStyleColour(m_styles.Current());
    // The sliders show the loaded style even without a helper.
    ShowLiveColour();
}

void CAudioRoutes::SendAudioStyleColour(const SAudioStyles& styles)
{
    if (!m_connected || styles.index >= SAudioStyles::kCount)
        return;
    const auto& c = styles.colours[styles.index];
    m_recorder.SendStyleColour(c[0], c[1], c[2]);
}

void CAudioRoutes::OpenAudioStyleWindow()
{
    // Only one style window is open at a time.
    if (MusicWnd::Current())
        return;
    SAudioStyles styles = m_styles.LoadAudioStyles();
    // Any result other than 1 leaves the styles as they were.
    if (MusicWnd::Open(&m_wnd, m_wnd.GetPaintManager()->GetDPI(), styles) != 1)
        return;
    SendAudioStyleColour(styles);
    m_styles.StoreAudioStyles(styles);
    // A failed save is only traced; the stored styles are still used.
    if (!m_styles.SaveAudioFile())
        DebugTrace("AudioFile.json: not written");
    ShowLiveColour();
}

void CAudioRoutes::ResetStyles()
{
    // Only the sliders are refreshed here; nothing is sent to the helper.
    m_styles.ResetAudioFile();
    ShowLiveColour();
}

void CAudioRoutes::ShowLiveColour()
{
    const SAudioStyles& s = m_styles.Current();
    // An index out of range shows nothing.
    if (s.index >= SAudioStyles::kCount)
        return;
    for (CPelluxUSBDevice* d : m_wnd.Devices(DeviceTables::kKindKeyboard)) {
        CLightControlUI* panel = CLightControlUI::Of(d);
        if (!panel)
            continue;
        for (int c = 0; c < 3; ++c) {
            const int v = s.colours[s.index][static_cast<size_t>(c)];
            if (CProgressUI* slider = AsSlider(panel->Child(kLiveSliders[c])))
                slider->SetValue(v);
            if (CControlUI* label = panel->Child(kLiveLabels[c]))
                label->SetText(std::wstring(1, L"RGB"[c]) + L" " + std::to_wstring(v));
        }
    }
}

void CAudioRoutes::OnNotify(TNotifyUI& msg)
{
    if (!msg.pSender)
        return;
    const std::wstring name = msg.pSender->GetName();
    if (msg.sType == L"click" && NameEquals(name, L"music_setting_btn")) {
        OpenAudioStyleWindow();
        return;
    }
    if (msg.sType != L"valuechanged")
        return;
    for (int c = 0; c < 3; ++c) {
        if (!NameEquals(name, kLiveSliders[c]))
            continue;
        const CProgressUI* slider = AsSlider(msg.pSender);
        // Uses the slider's value, or wParam when the sender is not a slider, clamped to
        // 0..kMaxStep.
        const int value = std::clamp(slider ? slider->GetValue() : static_cast<int>(msg.wParam), 0,
                                     static_cast<int>(SAudioStyles::kMaxStep));
        if (m_connected)
            m_recorder.SendControl(AudioLink::kCtlRed + static_cast<uint32_t>(c), value);
        // The live colour is the chosen style's: kept with it, so the style
        // window and the next start show what the keys show now.
        SAudioStyles s = m_styles.Current();
        // The file is written only when the value really changed, not on every repeated event.
        if (s.index < SAudioStyles::kCount && s.colours[s.index][static_cast<size_t>(c)] != value) {
            s.colours[s.index][static_cast<size_t>(c)] = static_cast<uint8_t>(value);
            m_styles.StoreAudioStyles(s);
            if (!m_styles.SaveAudioFile())
                DebugTrace("AudioFile.json: not written");
        }
        ShowLiveColour();
        return;
    }
}

// ---- game events ---------------------------------------------------------

void CAudioRoutes::OnGameEvent(WPARAM w, LPARAM m)
{
    m_games.OnGameEvent(w, m);
    // A game mode can switch a keyboard into or out of an audio mode, so the need for the helper
    // is checked again.
    UpdateWanted();
}

void CAudioRoutes::OnGameTimer()
{
    m_games.OnReturnTimer();
    // The return to the kept mode can change the modes in use just as the game event did.
    UpdateWanted();
}
