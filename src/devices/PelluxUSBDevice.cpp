#include "devices/PelluxUSBDevice.h"

#include "panels/DeviceKeyButtonUI.h"
#include "platform/DebugTrace.h"
#include "profiles/DataFolders.h"
#include "ui/PaintManager.h"
#include "ui/TabLayout.h"

#include <chrono>
#include <cwctype>
#include <thread>

CPelluxUSBDevice::CPelluxUSBDevice() = default;

CPelluxUSBDevice::~CPelluxUSBDevice()
{
    CPelluxUSBDevice::StopThreads();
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
    if (m_pManager && m_pManager != manager)
        m_pManager->RemoveNotifier(this);
    const bool joined = manager && manager != m_pManager;
    CHorizontalLayoutUI::SetManager(manager, parent, init);
    if (joined)
        manager->AddNotifier(this);
}

// ---- picture ------------------------------------------------------------

namespace {

// "key_12" -> ("key_", 12); false without a trailing number.
bool SplitName(const std::wstring& name, std::wstring& prefix, int& number)
{
    size_t digits = name.size();
    while (digits > 0 && std::iswdigit(name[digits - 1]))
        --digits;
    if (digits == name.size() || name.size() - digits > 6)
        return false;
    prefix = name.substr(0, digits);
    number = std::stoi(name.substr(digits));
    return true;
}

} // namespace

void CPelluxUSBDevice::OnAttach()
{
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
        if (!SplitName(child->GetName(), prefix, number))
            continue;
        if (NameEquals(prefix, L"key_") && number < static_cast<int>(m_keyButtons.size()))
            m_keyButtons[static_cast<size_t>(number)] = button;
        else if (NameEquals(prefix, L"light_") && number < static_cast<int>(m_lightButtons.size())) {
            m_lightButtons[static_cast<size_t>(number)] = button;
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
    m_keyCount = count < 0 ? 0 : count;
    m_keyButtons.assign(static_cast<size_t>(m_keyCount), nullptr);
}

void CPelluxUSBDevice::SetLightCount(int count)
{
    m_lightCount = count < 0 ? 0 : count;
    m_engine.SetLightCount(m_lightCount);
    m_lightButtons.assign(static_cast<size_t>(m_lightCount), nullptr);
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
    if (!IsHostLighting())
        return;
    for (int i = 0; i < m_lightCount; ++i) {
        CDeviceKeyButtonUI* button = m_lightButtons[static_cast<size_t>(i)];
        if (!button || !button->IsVisible())
            continue;
        const uint32_t e = m_engine.GetLedEntry(i);
        const uint32_t red = e & 0xFF, green = (e >> 8) & 0xFF, blue = (e >> 16) & 0xFF;
        button->SetLightColour(red | blue << 8 | green << 16, static_cast<uint8_t>(e >> 24), true);
    }
    if (m_channel.IsReceiverMode())
        return;  // nothing is streamed through a receiver
    if (m_directStreaming) {
        uint8_t frame[CLightEngine::kStreamBufferSize];
        const size_t length = m_engine.BuildStreamFrame(frame);
        if (SendFrame(frame, length) != 1) {
            ++m_failedStreams;
            std::this_thread::sleep_for(std::chrono::milliseconds(m_failurePauseMs.load()));
        }
        return;
    }
    {
        std::lock_guard lock(m_frameMutex);
        m_pendingLength = m_engine.BuildStreamFrame(m_pendingFrame);
        m_framePending = true;
        m_streamIdle.Reset();
    }
    if (!m_streamThread.IsRunning())
        m_streamThread.Start("灯效发送线程", [this](const CEvent& stop) { StreamLoop(stop); });
    m_frameReady.Set();
}

int CPelluxUSBDevice::SendFrame(const uint8_t* frame, size_t length)
{
    const int r = m_channel.StreamLighting(frame, static_cast<uint32_t>(length));
    if (r == 1)
        ++m_streamedFrames;
    return r;
}

void CPelluxUSBDevice::StreamLoop(const CEvent& stop)
{
    uint8_t frame[CLightEngine::kStreamBufferSize];
    for (;;) {
        if (WaitAny({&stop, &m_frameReady}, kInfinite) != 1)
            return;
        size_t length = 0;
        {
            std::lock_guard lock(m_frameMutex);
            if (!m_framePending)
                continue;
            std::copy(m_pendingFrame, m_pendingFrame + m_pendingLength, frame);
            length = m_pendingLength;
            m_framePending = false;
        }
        if (SendFrame(frame, length) != 1) {
            ++m_failedStreams;
            // A device that stops answering is not flooded.
            if (stop.Wait(m_failurePauseMs.load()) == EWaitResult::Signalled)
                return;
        }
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
    if (m_lightingThread.IsRunning())
        m_lightingThread.Stop(1000);
    if (m_streamThread.IsRunning())
        m_streamThread.Stop(1000);
    m_streamIdle.Set();
}

bool CPelluxUSBDevice::StartLightingThread(const std::string& name)
{
    return m_lightingThread.Start(name, [this](const CEvent& stop) {
        while (stop.Wait(1) != EWaitResult::Signalled) {
            if (!m_channel.IsOpen()) {
                if (stop.Wait(100) == EWaitResult::Signalled)
                    return;
                continue;
            }
            if (m_channel.IsSynchronised())
                continue;
            LightingRound();
        }
    });
}

bool CPelluxUSBDevice::OpenListeningInterface(const std::wstring& path, bool receiver)
{
    bool opened = false;
    {
        std::scoped_lock lock(m_listening.IoLock(), m_listening.ListenerLock());
        CHidDevice& hid = receiver ? m_listening.ReceiverInterface() : m_listening.WiredInterface();
        opened = hid.Open(path, true, false, true, false);
    }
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
    // A keyboard behind its receiver keeps the cable row as its identity
    // (model 1), so the connection decides: 0x1C goes over the cable only.
    if (on && m_modelCode == DeviceTables::kModelKeyboard && !m_channel.IsReceiverMode())
        m_channel.EnterHostLighting();
}

void CPelluxUSBDevice::SetPollPaused(bool on)
{
    if (m_powerDisplay != 0)
        m_pollPaused = on;
}

void CPelluxUSBDevice::SetLightInfo(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4)
{
    m_lightRecord = ::LightRecord::FromWords(v1, v2, v3, v4 & 0xFFFFFF);
    const ::LightRecord& r = m_lightRecord;
    m_engine.SetEffect(r.Light, r.Speed, r.Fx == 0, r.MultiColor != 0, r.Red, r.Green, r.Blue);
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
    if (!m_functionSwitch || !m_keyFunctionSwitch)
        return;
    int function = 0, keyFunction = -1;  // -1: left as it was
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
    while (p && p != this)
        p = p->GetParent();
    if (!p)
        return;
    DebugTrace("测试成功   、n");
    NotifyPump(msg);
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
