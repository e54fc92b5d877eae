/*
 * Implements the common device object behind every device kind. It places the key and light
 * buttons found on its page and drives a light engine whose frames are painted on the light
 * buttons and streamed to the device. It runs the lighting, stream, link-query and notification
 * worker threads, switches the function tabs, and binds the device to its profile files and name
 * lists. Light settings go from SetLightInfo into the engine, whose change hook counts frame
 * changes and can wake a sleeping frame timer. PushLightFrame paints the buttons and either sends
 * the frame at once or hands it to the stream thread through the pending and sent slots guarded by
 * m_frameMutex. StopThreads cancels the channel before waiting, and the destructor waits without
 * limit for any worker that outlasts that wait.
 */
#include "devices/PelluxUSBDevice.h"

#include "devices/MpDevicePowerUI.h"
#include "devices/keyboard/KeyMap.h"
#include "devices/keyboard/KeyTables.h"
#include "macros/MacroDocuments.h"
#include "macros/MacroImage.h"
#include "panels/DeviceKeyButtonUI.h"
#include "panels/DeviceProfileUI.h"
#include "panels/KeySetControlUI.h"
#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "profiles/BasicProfiledata.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonAccess.h"
#include "profiles/JsonFile.h"
#include "profiles/ProfileList.h"
#include "ui/PaintHost.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"
#include "ui/TabLayout.h"
#include "ui/WindowWnd.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwctype>
#include <thread>

// The proceed callback lets a transfer under way check between reports whether streaming is still
// allowed. The engine hook sends every frame change into the change counter and the sleep
// handshake.
CPelluxUSBDevice::CPelluxUSBDevice()
    : m_streamProceed([this] { return StreamAllowed(); })
{
    m_engine.SetChangeHook([this] { NotifyLightFrameChanged(); });
}

CPelluxUSBDevice::~CPelluxUSBDevice()
{
    // The wake is dropped first so that a frame change during teardown calls no wake function.
    DropLightFrameWake();
    CPelluxUSBDevice::StopThreads();
    // A worker the stop wait gave up on still uses this object: it ends at
    // once now that the channel is cancelled, and nothing is freed before.
    for (CWorkerThread* t : {&m_lightingThread, &m_streamThread, &m_linkThread})
        t->WaitForEnd(kInfinite);
    // Drops the notifier registration that SetManager made, once no worker is left to use this
    // object.
    if (m_pManager)
        m_pManager->RemoveNotifier(this);
    m_lightSequences.clear();
    for (auto& m : m_keyLightMaps)
        m.clear();
    for (auto& d : m_documents)
        d = Json::Value();
}

void* CPelluxUSBDevice::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"PelluxUSBDevice"))
        return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

void CPelluxUSBDevice::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    // The old manager drops this only when a different manager takes over, and the new one adds it
    // only when it differs from the current one. A repeated call with the same manager therefore
    // registers once, and a null manager only unregisters.
    if (m_pManager && m_pManager != manager)
        m_pManager->RemoveNotifier(this);
    const bool joined = manager && manager != m_pManager;
    CHorizontalLayoutUI::SetManager(manager, parent, init);
    if (joined)
        manager->AddNotifier(this);
}

// ---- picture ------------------------------------------------------------

bool CPelluxUSBDevice::SplitNumberedName(const std::wstring& name, std::wstring& prefix, int& number)
{
    // Splits a trailing run of digits off a control name: "key_12" gives the prefix "key_" and the
    // number 12. A name with no trailing digits, or with more than six, is refused, so stoi never
    // sees an empty or overlong number.
    size_t digits = name.size();
    while (digits > 0 && std::iswdigit(name[digits - 1]))
        --digits;
    if (digits == name.size() || name.size() - digits > 6)
        return false;
    prefix = name.substr(0, digits);
    number = std::stoi(name.substr(digits));
    return true;
}

void CPelluxUSBDevice::OnAttach()
{
    // With no layout file there is no picture: both counts drop to zero and the per-light data is
    // cleared.
    if (m_layoutFile.empty()) {
        SetKeyCount(0);
        SetLightCount(0);
        m_lightSequences.clear();
        for (auto& m : m_keyLightMaps)
            m.clear();
        return;
    }
    m_selectPanel = FindControl([](CControlUI* c) -> CControlUI* {
        return c->GetClass() == L"SelectPanel" ? c : nullptr;
    }, UIFIND_ALL);
    auto* panel = m_selectPanel ? static_cast<CContainerUI*>(m_selectPanel->GetInterface(L"Container")) : nullptr;
    if (!panel)
        return;
    for (int i = 0; i < panel->GetCount(); ++i) {
        CControlUI* child = panel->GetItemAt(i);
        if (child->GetClass() != L"DeviceKeyButton")
            continue;
        auto* button = static_cast<CDeviceKeyButtonUI*>(child);
        std::wstring prefix;
        int number = 0;
        if (!SplitNumberedName(child->GetName(), prefix, number))
            continue;
        // Buttons are placed by the number in their names, and a number at or past the current
        // count is skipped. The counts therefore have to be set before attach for any button to be
        // placed.
        if (NameEquals(prefix, L"key_") && number < static_cast<int>(m_keyButtons.size()))
            m_keyButtons[static_cast<size_t>(number)] = button;
        else if (NameEquals(prefix, L"light_") && number < static_cast<int>(m_lightButtons.size())) {
            m_lightButtons[static_cast<size_t>(number)] = button;
            // Each light button starts white at level 255 and keeps its current on state.
            button->SetLightColour(0xFFFFFF, 255, button->IsLightOn());
        }
    }
}

CDeviceKeyButtonUI* CPelluxUSBDevice::KeyButton(int key) const
{
    return key >= 0 && key < static_cast<int>(m_keyButtons.size()) ? m_keyButtons[static_cast<size_t>(key)] : nullptr;
}

CDeviceKeyButtonUI* CPelluxUSBDevice::LightButton(int light) const
{
    return light >= 0 && light < static_cast<int>(m_lightButtons.size()) ? m_lightButtons[static_cast<size_t>(light)]
                                                                          : nullptr;
}

void CPelluxUSBDevice::SetKeyCount(int count)
{
    // Negative counts become zero. Resizing resets every button pointer to null, so the buttons
    // are placed again only by OnAttach.
    m_keyCount = count < 0 ? 0 : count;
    m_keyButtons.assign(static_cast<size_t>(m_keyCount), nullptr);
}

void CPelluxUSBDevice::SetLightCount(int count)
{
    m_lightCount = count < 0 ? 0 : count;
    m_engine.SetLightCount(m_lightCount);
    m_lightButtons.assign(static_cast<size_t>(m_lightCount), nullptr);
    // The light sequences are reset to one empty entry per light as well.
    m_lightSequences.assign(static_cast<size_t>(m_lightCount), {});
}

void CPelluxUSBDevice::SetPowerControl(CMpDevicePowerUI* power, int displayParameter)
{
    m_power = power;
    m_powerDisplay = displayParameter;
}

void CPelluxUSBDevice::BindIdentity(const SInterfaceRow& row)
{
    m_identity = row;
    m_modelCode = row.model;
    m_role = row.role;
}

// ---- lighting -----------------------------------------------------------

void CPelluxUSBDevice::StepFlash()
{
    m_engine.StepFlash(UiTickCount());
}

void CPelluxUSBDevice::StepFlashFourColours()
{
    m_engine.StepFlashFourColours(UiTickCount());
}

void CPelluxUSBDevice::PushLightFrame()
{
    // Only host lighting produces frames. Through a receiver the buttons are still painted, but
    // nothing is streamed.
    if (!IsHostLighting())
        return;
    PaintLightButtons();
    if (m_channel.IsReceiverMode())
        return;  // nothing is streamed through a receiver
    uint8_t frame[CLightEngine::kStreamBufferSize];
    const size_t length = m_engine.BuildStreamFrame(frame);
    // The epoch is taken before the comparison, so a frame sent before a reconnection or a
    // host-lighting toggle no longer matches.
    const uint64_t epoch = StreamEpoch();
    {
        std::lock_guard lock(m_frameMutex);
        // The frame the device already shows (or the one waiting to go):
        // nothing to stream, and no worker to wake.
        if (m_framePending ? SameFrame(m_pendingFrame, m_pendingLength, frame, length)
                           : m_sentValid && m_sentEpoch == epoch && SameFrame(m_sentFrame, m_sentLength, frame, length))
            return;
        // In threaded mode the newest frame replaces any pending one, so the stream thread sends
        // only the latest frame. Resetting the idle event makes WaitStreamIdle wait for it.
        if (!m_directStreaming) {
            std::copy(frame, frame + length, m_pendingFrame);
            m_pendingLength = length;
            m_framePending = true;
            m_streamIdle.Reset();
        }
    }
    if (m_directStreaming) {
        // Direct streaming sends on the caller's thread, and after a failed send it blocks the
        // caller for the failure pause.
        if (!SendFrame(frame, length, epoch)) {
            ++m_failedStreams;
            std::this_thread::sleep_for(std::chrono::milliseconds(m_failurePauseMs.load()));
        }
        return;
    }
    // The stream thread is started only when the first frame is queued.
    if (!m_streamThread.IsRunning())
        m_streamThread.Start("灯效发送线程", [this](const CEvent& stop) { StreamLoop(stop); }, ThreadName("stream-"));
    m_frameReady.Set();
}

void CPelluxUSBDevice::PaintLightButtons()
{
    // Each light control repaints itself, and only when its light changed.
    for (int i = 0; i < m_lightCount; ++i) {
        CDeviceKeyButtonUI* button = m_lightButtons[static_cast<size_t>(i)];
        if (!button || !button->IsVisible())
            continue;
        const uint32_t e = m_engine.GetLedEntry(i);
        // The engine entry holds red in the low byte, then green, then blue, with the level in the
        // top byte; the button colour swaps green and blue. Entry 0x80332211 gives colour 0x223311
        // at level 0x80.
        const uint32_t red = e & 0xFF, green = (e >> 8) & 0xFF, blue = (e >> 16) & 0xFF;
        const uint32_t colour = red | blue << 8 | green << 16;
        const auto level = static_cast<uint8_t>(e >> 24);
        // While the picture is held nothing is painted. The first visible button that differs from
        // its entry sets m_paintOwed and ends the scan.
        if (m_pictureHeld) {
            // Held: only whether a paint is owed.
            if (colour != button->GetLightColour() || level != button->GetLightLevel() || !button->IsLightOn()) {
                m_paintOwed = true;
                return;
            }
            continue;
        }
        button->SetLightColour(colour, level, true);
    }
}

void CPelluxUSBDevice::NotifyLightFrameChanged()
{
    m_frameChanges.fetch_add(1);
    // Paired with SleepLightFrames: either the sleeper sees this change, or
    // this sees the sleep and wakes it (both may happen; a wake is harmless).
    if (!m_framesAsleep.load() || !m_framesAsleep.exchange(false))
        return;
    // The wake runs under the wake mutex, so DropLightFrameWake cannot clear it in the middle of
    // the call.
    std::lock_guard lock(m_frameWakeMutex);
    if (m_frameWake)
        m_frameWake();
}

// Returns true when the caller may sleep. The wake is installed before the flag is raised, so a
// notifier that takes the flag always finds a wake to run.
bool CPelluxUSBDevice::SleepLightFrames(uint64_t seen, std::function<void()> wake)
{
    {
        std::lock_guard lock(m_frameWakeMutex);
        m_frameWake = std::move(wake);
    }
    m_framesAsleep.store(true);
    if (m_frameChanges.load() == seen)
        return true;
    // A change came in: stay awake, unless its writer already took the sleep
    // and runs the wake.
    return !m_framesAsleep.exchange(false);
}

void CPelluxUSBDevice::DropLightFrameWake()
{
    // Once the flag is down, notifiers skip the wake path; the mutex then waits for any wake still
    // running before clearing it.
    m_framesAsleep = false;
    std::lock_guard lock(m_frameWakeMutex);
    m_frameWake = nullptr;
}

void CPelluxUSBDevice::SetWindowActive(bool on)
{
    if (m_windowActive == on)
        return;
    m_windowActive = on;
    NotifyLightFrameChanged();  // the picture comes into view or leaves it
}

void CPelluxUSBDevice::SetSynchronised(bool on)
{
    if (m_channel.IsSynchronised() == on)
        return;
    m_channel.SetSynchronised(on);
    NotifyLightFrameChanged();
}

void CPelluxUSBDevice::ForgetSentFrame()
{
    {
        std::lock_guard lock(m_frameMutex);
        m_sentValid = false;
    }
    NotifyLightFrameChanged();
}

bool CPelluxUSBDevice::SameFrame(const uint8_t* a, size_t aLength, const uint8_t* b, size_t bLength)
{
    return aLength == bLength && std::memcmp(a, b, aLength) == 0;
}

uint64_t CPelluxUSBDevice::StreamEpoch() const
{
    // The host-lighting epoch fills the high 32 bits and the connection generation the low bits:
    // epoch 3 on generation 7 gives 0x0000000300000007.
    return static_cast<uint64_t>(m_hostLightingEpoch.load()) << 32 | m_channel.ConnectionGeneration();
}

bool CPelluxUSBDevice::StreamAllowed() const
{
    return IsHostLighting() && !m_channel.IsReceiverMode();
}

bool CPelluxUSBDevice::SendFrame(const uint8_t* frame, size_t length, uint64_t epoch)
{
    // The flag or the connection may have changed since the frame was taken:
    // a stale frame is not sent, and a transfer under way stops between reports.
    if (!StreamAllowed()) {
        std::lock_guard lock(m_frameMutex);
        m_sentValid = false;
        // Returns true so that a withdrawn frame does not count as a failure or cause a pause.
        return true;
    }
    CCommandChannel::SStreamControl control;
    control.proceed = &m_streamProceed;
    const int r = m_channel.StreamLighting(frame, static_cast<uint32_t>(length), &control);
    // A result of 1 counts as a streamed frame even when reports were dropped.
    if (r == 1)
        ++m_streamedFrames;
    std::unique_lock lock(m_frameMutex);
    // Only a frame the device took whole counts as shown.
    m_sentValid = r == 1 && control.dropped == 0;
    if (m_sentValid) {
        std::copy(frame, frame + length, m_sentFrame);
        m_sentLength = length;
        m_sentEpoch = epoch;
        return true;
    }
    lock.unlock();
    // The frame timer offers it again on its next tick, as it always did.
    NotifyLightFrameChanged();
    // False only when the transfer failed while streaming is still allowed. A transfer with
    // dropped reports returns true, so the caller does not pause for it.
    return r == 1 || !StreamAllowed();
}

void CPelluxUSBDevice::StreamLoop(const CEvent& stop)
{
    uint8_t frame[CLightEngine::kStreamBufferSize];
    for (;;) {
        // Sleeps until a frame is handed over or the worker is told to stop.
        if (WaitAny({&stop, &m_frameReady}, kInfinite) != 1)
            return;
        size_t length = 0;
        uint64_t epoch = 0;
        {
            std::lock_guard lock(m_frameMutex);
            if (!m_framePending) {
                m_streamIdle.Set();  // withdrawn (host lighting turned off)
                continue;
            }
            std::copy(m_pendingFrame, m_pendingFrame + m_pendingLength, frame);
            length = m_pendingLength;
            m_framePending = false;
            // The epoch is read together with the frame under the lock, so a host-lighting toggle
            // after this point leaves the recorded frame on an old epoch.
            epoch = StreamEpoch();
        }
        if (!SendFrame(frame, length, epoch)) {
            ++m_failedStreams;
            // A device that stops answering is not flooded.
            if (stop.Wait(m_failurePauseMs.load()) == EWaitResult::Signalled)
                return;
        }
        // The idle event is set only if no new frame arrived during the send.
        std::lock_guard lock(m_frameMutex);
        if (!m_framePending)
            m_streamIdle.Set();
    }
}

bool CPelluxUSBDevice::WaitStreamIdle(uint32_t timeoutMs)
{
    return m_streamIdle.Wait(timeoutMs) == EWaitResult::Signalled;
}

void CPelluxUSBDevice::StopThreads()
{
    // One exchange can take 2 x 1000 ms (2 x 5000 ms through a receiver),
    // longer than the wait below: end it first.
    // Which threads ran is taken before the cancel, which may end them at
    // once: each of them still gets its wait and its exit message.
    CWorkerThread* const threads[] = {&m_lightingThread, &m_streamThread, &m_linkThread};
    bool running[3];
    for (int i = 0; i < 3; ++i) {
        running[i] = threads[i]->IsRunning();
        threads[i]->RequestStop();
    }
    // The cancel comes after every stop request, so a worker released by it finds its stop already
    // set.
    m_channel.Cancel();
    for (int i = 0; i < 3; ++i)
        if (running[i])
            threads[i]->Stop(1000);
    m_linkQuerying = false;
    // Setting the idle event releases any WaitStreamIdle caller, since no stream thread is left to
    // set it.
    m_streamIdle.Set();
}

std::string CPelluxUSBDevice::ThreadName(const char* prefix) const
{
    // The thread is named after the folder, or after the class when no folder is set.
    return prefix + ToUtf8(m_folderName.empty() ? std::wstring(GetClass()) : m_folderName);
}

void CPelluxUSBDevice::StartLinkQuery(std::function<void(bool linked)> done)
{
    // A running query is stopped first, so only one link thread runs at a time.
    StopLinkQuery();
    // Each query takes a new id. The posted result is dropped unless its query is still the latest
    // and querying has not been stopped, so done runs at most once per query.
    const uint64_t id = ++m_linkQueryId;
    m_linkQuerying = true;
    CWindowWnd* window = m_mainWindow;
    m_linkThread.Start("", [this, id, window, done = std::move(done)](const CEvent& stop) {
        bool linked = false;
        // Tries kLinkQueryAttempts times with kLinkQueryPauseMs between attempts. A stop seen
        // before or during a pause returns without posting anything.
        for (int attempt = 0; attempt < kLinkQueryAttempts; ++attempt) {
            if (m_channel.QueryReceiverLink()) {
                linked = true;
                break;
            }
            if (stop.IsSet())
                return;
            if (attempt < kLinkQueryAttempts - 1)
                DebugTrace("获取2.4G模式失败");
            if (stop.Wait(kLinkQueryPauseMs) == EWaitResult::Signalled)
                return;
        }
        if (!window)
            return;
        // The window drops the task when it is gone; a later query (or a stop) makes this one stale.
        window->PostTask([this, id, linked, done] {
            if (id != m_linkQueryId || !m_linkQuerying)
                return;
            m_linkQuerying = false;
            done(linked);
        });
    }, ThreadName("link-"));
}

void CPelluxUSBDevice::StopLinkQuery()
{
    // Clearing the flag first makes any result already posted be dropped, even if the thread has
    // already ended.
    m_linkQuerying = false;
    if (!m_linkThread.IsRunning())
        return;
    m_linkThread.RequestStop();
    // A receiver that does not answer holds the query up to 2 x 5000 ms.
    m_channel.ReceiverInterface().Cancel();
    m_linkThread.Stop(1000);
}

bool CPelluxUSBDevice::StartLightingThread(const std::string& name)
{
    // Cleared before the start so that the first rounds draw the effect.
    m_lightingIdle = false;
    return m_lightingThread.Start(name, [this](const CEvent& stop) {
        bool synchronised = false;
        // Effects count a tick each 2 ms: a round sooner would find nothing to count.
        while (stop.Wait(2) != EWaitResult::Signalled) {
            // While the channel is closed the thread wakes on a state change or every 100 ms;
            // index 0 is the stop event.
            if (!m_channel.IsOpen()) {
                if (WaitAny({&stop, &m_channel.StateChanged()}, 100) == 0)
                    return;
                continue;
            }
            // Back from synchronised lighting: the frame holds its colour, so
            // even a still picture is drawn once more.
            if (synchronised && !m_channel.IsSynchronised())
                m_lightingIdle = false;
            synchronised = m_channel.IsSynchronised();
            // Nothing to count while synchronised lighting owns the frame or
            // the effect shows a still picture: sleep until that changes.
            if (synchronised || m_lightingIdle.load()) {
                if (WaitAny({&stop, &m_channel.StateChanged(), &m_lightingWake}, kInfinite) == 0)
                    return;
                continue;
            }
            LightingRound();
        }
    }, ThreadName("light-"));
}

void CPelluxUSBDevice::SetLightingIdle()
{
    // Once idle, the lighting thread sleeps until WakeLighting, a channel state change or a stop.
    m_lightingIdle = true;
}

void CPelluxUSBDevice::WakeLighting()
{
    // The flag is cleared before the event is set, so the woken thread sees it cleared and runs a
    // round.
    m_lightingIdle = false;
    m_lightingWake.Set();
}

void CPelluxUSBDevice::StartNotificationThread(bool receiver)
{
    const char* name = receiver ? m_notifySpec.receiverName : m_notifySpec.wiredName;
    CWorkerThread& t = m_notifyThreads[receiver ? 1 : 0];
    // A kind with no thread name for this connection gets no notification thread, and a running
    // thread is not started a second time.
    if (!name || t.IsRunning())
        return;
    t.Start(name, [this, receiver](const CEvent& stop) { NotificationLoop(stop, receiver); },
            receiver ? m_notifySpec.receiverThreadName : m_notifySpec.wiredThreadName);
}

void CPelluxUSBDevice::StopNotificationThread(bool receiver)
{
    CWorkerThread& t = m_notifyThreads[receiver ? 1 : 0];
    if (t.IsRunning())
        t.Stop(m_notifySpec.stopWaitMs);
}

void CPelluxUSBDevice::StopNotificationThreads()
{
    for (bool receiver : {false, true}) {
        CWorkerThread& t = m_notifyThreads[receiver ? 1 : 0];
        if (!t.IsRunning())
            continue;
        // A read that waits forever ends when its interface closes.
        t.RequestStop();
        {
            // The close takes both locks, like OpenListeningInterface, so it cannot fall between
            // ReadNotifications' checks made under the listener lock.
            std::scoped_lock lock(m_listening.IoLock(), m_listening.ListenerLock());
            (receiver ? m_listening.ReceiverInterface() : m_listening.WiredInterface()).Close();
        }
        // Joined and reported even when the close has ended it already.
        t.Stop(m_notifySpec.stopWaitMs);
    }
}

void CPelluxUSBDevice::WaitNotificationThreadsEnd()
{
    for (CWorkerThread& t : m_notifyThreads)
        t.WaitForEnd(kInfinite);
}

bool CPelluxUSBDevice::OpenListeningInterface(const std::wstring& path, bool receiver)
{
    bool opened = false;
    {
        std::scoped_lock lock(m_listening.IoLock(), m_listening.ListenerLock());
        CHidDevice& hid = receiver ? m_listening.ReceiverInterface() : m_listening.WiredInterface();
        opened = hid.Open(path, true, false, true, false);
    }
    // The notification thread starts only after a successful open and outside the locks.
    if (opened)
        StartNotificationThread(receiver);
    return opened;
}

void CPelluxUSBDevice::CloseListeningInterface(bool receiver)
{
    CHidDevice& hid = receiver ? m_listening.ReceiverInterface() : m_listening.WiredInterface();
    // Closing ends a read that waits forever, so the thread can stop.
    {
        std::scoped_lock lock(m_listening.IoLock(), m_listening.ListenerLock());
        hid.Close();
    }
    StopNotificationThread(receiver);
}

void CPelluxUSBDevice::SetHostLighting(bool on)
{
    m_hostLighting.store(on, std::memory_order_relaxed);
    {
        // The device leaves or (re-)enters host lighting: what it shows is
        // no longer the last frame sent, and a frame held back is stale.
        std::lock_guard lock(m_frameMutex);
        // The bumped epoch changes StreamEpoch, so a frame taken before the toggle can no longer
        // match frames taken after it.
        ++m_hostLightingEpoch;
        m_sentValid = false;
        if (!on)
            m_framePending = false;
    }
    NotifyLightFrameChanged();
    // A keyboard behind its receiver keeps the cable row as its identity
    // (model 1), so the connection decides: 0x1C goes over the cable only.
    if (on && m_modelCode == DeviceTables::kModelKeyboard && !m_channel.IsReceiverMode())
        m_channel.EnterHostLighting();
}

void CPelluxUSBDevice::SetPollPaused(bool on)
{
    // Only a device with a power display records the pause; for the others the flag keeps its
    // value.
    if (m_powerDisplay != 0)
        m_pollPaused = on;
}

void CPelluxUSBDevice::SetLightInfo(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4)
{
    // Only the low 24 bits of the fourth word enter the record.
    m_lightRecord = ::LightRecord::FromWords(v1, v2, v3, v4 & 0xFFFFFF);
    const ::LightRecord& r = m_lightRecord;
    // The engine gets the record's brightness and speed, whether Fx is 0, the seven-colour flag
    // and the colour. The wake makes the lighting thread draw the new effect even if it was idle.
    m_engine.SetEffect(r.Light, r.Speed, r.Fx == 0, r.MultiColor != 0, r.Red, r.Green, r.Blue);
    WakeLighting();
}

void CPelluxUSBDevice::SetAudioLightInfo(uint32_t a, uint32_t b, uint32_t c)
{
    m_audioLight[0] = a;
    m_audioLight[1] = b;
    m_audioLight[2] = c;
}

void CPelluxUSBDevice::GetAudioLightInfo(uint32_t& a, uint32_t& b, uint32_t& c)
{
    a = m_audioLight[0];
    b = m_audioLight[1];
    c = m_audioLight[2];
}

// ---- function pages -----------------------------------------------------

void CPelluxUSBDevice::SelectFunctionPage(int page)
{
    m_functionPage = page;
    // The frame of the key being assigned belongs to the keys page.
    MarkSelectedKey(page == 2 ? m_selectedKey : -1);
    // Each tab layout is looked up once and cached: first among this device's descendants, then
    // anywhere in the manager.
    auto lookUp = [this](CTabLayoutUI*& slot, const wchar_t* name) {
        if (slot || !m_pManager)
            return;
        CControlUI* c = m_pManager->FindSubControlByName(this, name);
        if (!c)
            c = m_pManager->TryFindControl(name);
        slot = c ? static_cast<CTabLayoutUI*>(c->GetInterface(L"TabLayout")) : nullptr;
    };
    lookUp(m_functionSwitch, L"device_function_switch");
    lookUp(m_keyFunctionSwitch, L"device_key_function_switch");
    // Without both tab layouts nothing switches, though m_functionPage and the key frame are
    // already updated.
    if (!m_functionSwitch || !m_keyFunctionSwitch)
        return;
    int function = 0, keyFunction = -1;  // -1: left as it was
    // Page 3 selects function tab 1 and leaves the key tab as it was. Page 4 goes to function tab
    // 3 on keyboard and mouse, or to key tab 2 with function tab 0 on the others. Unknown pages
    // show function tab 0 and key tab 0.
    switch (page) {
    case 1: keyFunction = 0; break;
    case 2: keyFunction = 1; break;
    case 3: function = 1; break;
    case 4:
        if (m_modelCode == DeviceTables::kModelKeyboard || m_modelCode == DeviceTables::kModelMouse)
            function = 3;
        else
            keyFunction = 2;
        break;
    case 5: function = 2; break;
    case 6: keyFunction = 1; break;
    case 7: keyFunction = 2; break;
    case 8: function = 1; break;
    case 9: function = 4; break;
    default: keyFunction = 0; break;
    }
    m_functionSwitch->SelectItem(function);
    if (keyFunction >= 0)
        m_keyFunctionSwitch->SelectItem(keyFunction);
}

// ---- notifications and folders -----------------------------------------

void CPelluxUSBDevice::Notify(TNotifyUI& msg)
{
    CControlUI* sender = msg.pSender;
    if (!sender || sender == this)
        return;
    CControlUI* p = sender->GetParent();
    // Only messages from this object's descendants are passed on: the walk up stops at this object
    // or runs out at the root.
    while (p && p != this)
        p = p->GetParent();
    if (!p)
        return;
    DebugTrace("测试成功   、n");
    NotifyPump(msg);
}

CControlUI* CPelluxUSBDevice::FindOnPage(const wchar_t* name)
{
    // With a manager, the search is by name among this device's descendants. Without one, own
    // children are searched only when m_findOwnChildren is set.
    if (m_pManager)
        return m_pManager->FindSubControlByName(this, name);
    if (!m_findOwnChildren)
        return nullptr;
    return FindControl([name](CControlUI* c) -> CControlUI* { return NameEquals(c->GetName(), name) ? c : nullptr; },
                       UIFIND_ALL);
}

std::wstring CPelluxUSBDevice::Translate(const std::wstring& key)
{
    // With a text label on the page, the key is set as the label's text and the label's GetText
    // result is returned; without the label, the resource manager looks the key up.
    if (CControlUI* label = FindOnPage(L"text_test")) {
        label->SetText(key);
        return label->GetText();
    }
    return CResourceManager::Instance().GetText(key);
}

std::wstring CPelluxUSBDevice::KeyFunctionText(const KeyRecord& r)
{
    const KeyboardKeys::SKeyCode code{r.Type, r.Value1, r.Value2};
    // A macro is named by its index in the macro-name list. An index past the list, like a code
    // with no function name, shows close_text.
    if (code.IsMacro()) {
        if (r.Value1 < m_macroNames.size())
            return m_macroNames[r.Value1];
        return Translate(L"close_text");
    }
    if (auto key = KeyboardKeys::FunctionNameKey(code))
        return Translate(FromUtf8(*key));
    return Translate(L"close_text");
}

void CPelluxUSBDevice::PostToUi(std::function<void()> task)
{
    CPaintManagerUI* pm = m_pManager;
    if (pm && pm->GetHost())
        pm->GetHost()->PostTask(std::move(task));
}

void CPelluxUSBDevice::PollPowerStatus(bool checkLink, bool sendStatusByte)
{
    constexpr size_t kStatusSize = 6;
    constexpr uint32_t kMsgStatusByte = 0xD01;
    if (!m_channel.IsOpen())
        return;
    const bool receiver = m_channel.IsReceiverMode();
    // When asked to check, a receiver without a link is not read at all.
    if (checkLink && receiver && !m_channel.QueryReceiverLink())
        return;
    uint8_t status[kStatusSize] = {};
    if (m_channel.ReadBlock(status, kStatusSize, 0) != CCommandChannel::kStatusSuccess)
        return;
    // Byte 3 is overwritten with the connection kind, which SetStatus reads as the wireless flag.
    status[3] = receiver ? 1 : 0;
    if (m_power)
        m_power->SetStatus(status, kStatusSize);
    if (sendStatusByte && m_mainWindow)
        m_mainWindow->SendMessage(kMsgStatusByte, status[4], 0);
}

int CPelluxUSBDevice::ReceiverLinkUp()
{
    // 1 only for an open channel in receiver mode whose link query succeeds; in any other state
    // the query is not made.
    return m_channel.IsOpen() && m_channel.IsReceiverMode() && m_channel.QueryReceiverLink() ? 1 : 0;
}

void CPelluxUSBDevice::EditKeyBelow(int key, int limit)
{
    // Keys outside 0..limit-1 are ignored.
    if (key < 0 || key >= limit)
        return;
    m_selectedKey = key;
    LoadKeySetPanel();
    SelectFunctionPage(2);
}

void CPelluxUSBDevice::MarkSelectedKey(int key)
{
    for (size_t i = 0; i < m_keyButtons.size(); ++i)
        if (m_keyButtons[i])
            m_keyButtons[i]->SetKeySelected(static_cast<int>(i) == key);
}

int CPelluxUSBDevice::WriteMacroImage(const std::vector<std::wstring>& macros)
{
    return MacroImage::Write(m_channel, m_deviceInfo.data(), CMacroDocuments(GetUserDataPath()),
                             MacroImage::ParseNumbers(macros));
}

std::wstring CPelluxUSBDevice::DefaultDataFolder() const
{
    return GetDefaultDataPath();
}

std::wstring CPelluxUSBDevice::DefaultProfilePath() const
{
    return GetDefaultProfilePath(m_folderName);
}

std::wstring CPelluxUSBDevice::UserFolder() const
{
    return GetDeviceDataPath(m_folderName);
}

// ---- profile binding ------------------------------------------------------

void CPelluxUSBDevice::SetProfileData(CBasicProfiledata& profile, int profileKind)
{
    m_profileData = &profile;
    m_profileKind = profileKind;
}

void CPelluxUSBDevice::SetModelNumber(int number)
{
    m_modelNumber = number;
    // A new model number resets the profile's section index to 0.
    if (m_profileData)
        m_profileData->SetSectionIndex(0);
}

std::wstring CPelluxUSBDevice::GetProfileFileName()
{
    // Only an identifier in time-stamp form names a profile file; any other gives an empty path.
    if (!IsTimeStampId(ToUtf8(m_profileUUID)))
        return std::wstring();
    return UserFolder() + m_profileUUID + L".Json";
}

CDeviceProfileUI* CPelluxUSBDevice::ProfilePanel()
{
    CControlUI* c = m_pManager ? m_pManager->FindSubControlByName(this, L"DeviceProfileItem") : nullptr;
    return c ? static_cast<CDeviceProfileUI*>(c->GetInterface(L"DeviceProfile")) : nullptr;
}

void CPelluxUSBDevice::BindProfilePanel()
{
    // Binds only once, and only after profile data has been set.
    if (m_profilePanelBound || !m_profileData)
        return;
    CDeviceProfileUI* panel = ProfilePanel();
    if (!panel)
        return;
    m_profilePanelBound = true;
    panel->SetDeviceKind(m_profileKind);
    panel->SetPaths(UserFolder(), DefaultProfilePath());
    panel->InitProfiles();
    panel->SelectTab(1);
    // The panel calls BindSelectedProfile when it binds a profile.
    panel->onProfileBound = [this] { BindSelectedProfile(); };
    OnProfilePanelBound();
}

void CPelluxUSBDevice::LoadProfileFiles()
{
    if (!m_profileData)
        return;
    BindProfilePanel();
    if (CDeviceProfileUI* panel = ProfilePanel()) {
        m_profileUUID = panel->GetCurrentUUID();
    } else {
        // No page (a device without a view): the list file itself.
        CProfileList list;
        list.SetDeviceKind(m_profileKind);
        list.SetPaths(UserFolder(), DefaultProfilePath());
        list.InitProfiles();
        m_profileUUID = list.GetCurrentUUID();
    }
    CBasicProfiledata& profile = *m_profileData;
    profile.SetDefaultProfilePath(DefaultProfilePath());
    // An identifier that names no file leaves the path as it was.
    profile.SetProfilePath(GetProfileFileName());
    // The light config file defaults to halvo_light.config in the user folder.
    profile.SetLightConfigPath(UserFolder() + (m_lightConfigName.empty() ? L"halvo_light" : m_lightConfigName) +
                               L".config");
    if (!profile.GetProfilePath().empty())
        profile.LoadSection(profile.GetProfilePath());
    profile.LoadLightConfig(profile.GetLightConfigPath());
    LoadBoundRecords();
}

// ---- name lists -------------------------------------------------------------

void CPelluxUSBDevice::SetNameListSources(const SNameListSources& sources)
{
    m_nameSources = sources;
    m_hasNameLists = true;
}

int CPelluxUSBDevice::MacroCount()
{
    // A missing file, or a MacroInfo that is not an array, counts as zero macros.
    const Json::Value doc = CJsonFile().ReadJsonValue(GetUserDataPath() + L"macro.config");
    const Json::Value& list = JsonMember(doc, "MacroInfo");
    return list.isArray() ? static_cast<int>(list.size()) : 0;
}

void CPelluxUSBDevice::LoadNameLists()
{
    if (!m_hasNameLists)
        return;
    CJsonFile json;
    m_macroNames.clear();
    // Macro names come from the device's own list in its folder when deviceMacroList is set, and
    // from the shared user list otherwise.
    const Json::Value macros = json.ReadJsonValue(m_nameSources.deviceMacroList ? UserFolder() + L"halvo_macro.config"
                                                                                : GetUserDataPath() + L"macro.config");
    const Json::Value& info = JsonMember(macros, "MacroInfo");
    if (info.isArray())
        for (const Json::Value& m : info)
            m_macroNames.push_back(FromUtf8(JsonToString(JsonMember(m, "MacroName"))));

    // Mode names, flags and device codes keep their old contents when the
    // model has no entry; the area names do not.
    const Json::Value lights = json.ReadJsonValue(DefaultDataFolder() + L"default_light.json");
    const Json::Value& modes = JsonMember(lights, "DefaultLightName");
    const Json::Value& areas = JsonMember(lights, "AreaLightName");
    // A negative model number reads entry 0.
    const auto m = static_cast<Json::ArrayIndex>(m_modelNumber < 0 ? 0 : m_modelNumber);
    if (modes.isArray() && m < modes.size() && modes[m].isArray()) {
        m_lightModeNames.clear();
        m_lightModeVisible.clear();
        m_lightModeValues.clear();
        for (const Json::Value& e : modes[m]) {
            m_lightModeNames.push_back(FromUtf8(JsonToString(JsonMember(e, "LightName"))));
            m_lightModeVisible.push_back(JsonToInt(JsonMember(e, "visible")) != 0);
            m_lightModeValues.push_back(JsonToInt(JsonMember(e, "value")));
        }
    }
    m_areaLightNames.clear();
    if (areas.isArray() && m < areas.size() && areas[m].isArray())
        for (const Json::Value& e : areas[m])
            m_areaLightNames.push_back(FromUtf8(JsonToString(JsonMember(e, "LightName"))));

    const Json::Value saved = json.ReadJsonValue(UserFolder() + L"halvo_light.config");
    const Json::Value& savedList = JsonMember(saved, "LightInfo");
    // The saved light list is indexed by model only when savedLightsOfModel is set; otherwise
    // entry 0 is used.
    const Json::ArrayIndex entry = m_nameSources.savedLightsOfModel ? m : 0u;
    const bool present = savedList.isArray() && entry < savedList.size() && savedList[entry].isArray();
    // With keepSavedWhenAbsent set, a missing entry keeps the old names; without it they are
    // cleared.
    if (!present && m_nameSources.keepSavedWhenAbsent)
        return;
    m_savedLightNames.clear();
    if (present)
        for (const Json::Value& e : savedList[entry])
            m_savedLightNames.push_back(FromUtf8(JsonToString(JsonMember(e, "LightName"))));
}

CKeySetControlUI* CPelluxUSBDevice::KeySetPanel()
{
    CControlUI* c = m_pManager ? m_pManager->FindSubControlByName(this, L"KeySetControlItem") : nullptr;
    return c ? static_cast<CKeySetControlUI*>(c->GetInterface(L"KeySetControl")) : nullptr;
}

KeyRecord CPelluxUSBDevice::SelectedKeyRecord() const
{
    // An out-of-range selection returns a default record.
    if (m_selectedKey < 0 || m_selectedKey >= static_cast<int>(m_keyList.size()))
        return {};
    return m_keyList[static_cast<size_t>(m_selectedKey)];
}

void CPelluxUSBDevice::SetSelectedKeyRecord(uint32_t w0, uint32_t w1, uint32_t w2)
{
    if (m_selectedKey < 0 || m_selectedKey >= static_cast<int>(m_keyList.size()))
        return;
    m_keyList[static_cast<size_t>(m_selectedKey)] = KeyMap::FromWords(w0, w1, w2);
    // m_keyList already holds the edit. The profile data receives it only through SetKeyList,
    // which does nothing when the device keeps no key list.
    SetKeyList(m_keyList);
}

void CPelluxUSBDevice::SetKeyList(const std::vector<KeyRecord>& keys)
{
    if (!m_hasKeyList)
        return;
    m_keyList = keys;
    if (m_profileData)
        m_profileData->StoreKeyList(m_keyList);
}

void CPelluxUSBDevice::SaveProfile()
{
    // Inside a change batch the save is deferred and runs once when the outermost batch ends.
    if (m_changeBatch > 0) {
        m_saveOwed = true;
        return;
    }
    if (m_profileData)
        m_profileData->SaveSection();
}

void CPelluxUSBDevice::EndChangeBatch()
{
    // An end without a matching begin is ignored. Only the end that brings the count to zero runs
    // the owed work: with two begins, the first end does nothing and the second one saves.
    if (m_changeBatch == 0 || --m_changeBatch > 0)
        return;
    if (m_saveOwed) {
        m_saveOwed = false;
        SaveProfile();
    }
    // One write of the block as the last change left it.
    if (m_lightingBlockOwed) {
        m_lightingBlockOwed = false;
        WriteConfigBlock(0, 0, 1, 0, 0);
    }
}

void CPelluxUSBDevice::LoadKeySetPanel()
{
    if (CKeySetControlUI* panel = KeySetPanel())
        panel->Load(SelectedKeyRecord());
}

bool CPelluxUSBDevice::ReadNotifications(const CEvent& stop, CHidDevice& hid, const std::function<void(int usage)>& onUsage)
{
    std::vector<uint8_t> report;
    // Checks the stop event for 1 ms between reads.
    while (stop.Wait(1) != EWaitResult::Signalled) {
        uint32_t length = 0;
        {
            std::lock_guard lock(m_listening.ListenerLock());
            if (!hid.IsOpen())
                return false;
            // The report length is read under the listener lock each round. Zero means there is no
            // input report, and the loop ends with false.
            length = hid.Caps().InputReportByteLength();
        }
        if (length == 0)
            return false;
        report.assign(length, 0);
        uint32_t got = 0;
        // Not under the lock: the read waits forever, and a close ends it.
        if (!hid.ReadReport(report.data(), length, &got, kInfinite)) {
            // A failed read on an interface that is still open is tried again.
            if (!hid.IsOpen())
                return false;
            continue;
        }
        int usage = -1;
        {
            std::lock_guard lock(m_listening.ListenerLock());
            // If the interface closed or its report length changed during the read, the report is
            // discarded and the loop ends.
            if (!hid.IsOpen() || hid.Caps().InputReportByteLength() != length)
                return false;
            auto& records = hid.Data(EHidReportType::Input);
            for (auto& r : records)
                r.isSet = false;
            if (hid.UnpackReport(report.data(), length, EHidReportType::Input, records.data(),
                                 static_cast<uint32_t>(records.size()), hid.PreparsedData()))
                for (const auto& r : records)
                    if (r.isSet && r.isButton && !r.usages.empty()) {
                        // Takes the first usage of the first set button record. Without one, usage
                        // stays -1 and onUsage is still called with it.
                        usage = r.usages[0];
                        break;
                    }
        }
        onUsage(usage);
    }
    // True only when the stop event ended the loop.
    return true;
}
