#include "devices/mousepad/PelluxMousePadDevice.h"

#include "devices/DeviceOptionUI.h"
#include "devices/MpDevicePowerUI.h"
#include "panels/DeviceKeyButtonUI.h"
#include "panels/DeviceProfileUI.h"
#include "panels/LightControlUI.h"
#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonAccess.h"
#include "profiles/JsonFile.h"
#include "profiles/ProfileList.h"
#include "ui/PaintManager.h"
#include "ui/WindowWnd.h"

#include <cwctype>

namespace {

constexpr UINT kMsgLightPage = 0xD00;

}  // namespace

CPelluxMousePadDevice::CPelluxMousePadDevice()
{
    m_modelCode = kModelCode;
    SetProfileData(m_profile, kProfileKind);
    SetNameListSources({.deviceMacroList = true, .savedLightsOfModel = true, .keepSavedWhenAbsent = false});
    // The pad has no receiver.
    SetNotificationThreads({.wiredName = "MS设备同步线程", .stopWaitMs = kThreadStopWaitMs});
}

CPelluxMousePadDevice::~CPelluxMousePadDevice()
{
    // The threads use the members below: they end before any of them goes.
    CPelluxMousePadDevice::StopThreads();
}

void* CPelluxMousePadDevice::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"PelluxMousePadDevice"))
        return this;
    return CPelluxUSBDevice::GetInterface(name);
}

// ---- view -----------------------------------------------------------------

void CPelluxMousePadDevice::OnAttach()
{
    if (m_layoutFile.empty()) {
        CPelluxUSBDevice::OnAttach();
        return;
    }
    BuildDeviceView();
}

void CPelluxMousePadDevice::BuildDeviceView()
{
    CControlUI* picture = FindControl([](CControlUI* c) -> CControlUI* {
        return NameEquals(c->GetName(), kPictureName) ? c : nullptr;
    }, UIFIND_ALL);
    if (!picture)
        picture = FindControl([](CControlUI* c) -> CControlUI* {
            return c->GetClass() == L"SelectPanel" ? c : nullptr;
        }, UIFIND_ALL);
    auto* panel = picture ? static_cast<CContainerUI*>(picture->GetInterface(L"Container")) : nullptr;
    if (!panel)
        return;
    m_selectPanel = picture;
    for (int i = 0; i < panel->GetCount(); ++i) {
        CControlUI* child = panel->GetItemAt(i);
        if (child->GetClass() != L"DeviceKeyButton")
            continue;
        auto* button = static_cast<CDeviceKeyButtonUI*>(child);
        std::wstring prefix;
        int n = 0;
        if (SplitNumberedName(child->GetName(), prefix, n)) {
            if (NameEquals(prefix, L"key_") && n < static_cast<int>(m_keyButtons.size()))
                m_keyButtons[static_cast<size_t>(n)] = button;
            else if (NameEquals(prefix, L"light_") && n < static_cast<int>(m_lightButtons.size()))
                m_lightButtons[static_cast<size_t>(n)] = button;
        }
        // A dot may also carry its LED in the user data.
        if (SplitNumberedName(child->GetUserData(), prefix, n) && NameEquals(prefix, L"light_") &&
            n < static_cast<int>(m_lightButtons.size()) && !m_lightButtons[static_cast<size_t>(n)])
            m_lightButtons[static_cast<size_t>(n)] = button;
    }
    for (CDeviceKeyButtonUI* dot : m_lightButtons)
        if (dot)
            dot->SetLightColour(0xFFFFFF, 255, dot->IsLightOn());
    BindProfilePanel();
}

void CPelluxMousePadDevice::RefreshView()
{
    LoadNameLists();
    if (!m_pManager)
        return;
    BindProfilePanel();
    if (CLightControlUI* light = CLightControlUI::Of(this))
        light->ShowDevice(*this);
}

// ---- profile --------------------------------------------------------------

void CPelluxMousePadDevice::LoadBoundRecords()
{
    m_profile.LoadLightInfo();
    m_profile.LoadLightList();
}

int CPelluxMousePadDevice::LoadProfile()
{
    LoadProfileFiles();
    ApplyProfile();
    return 1;
}

int CPelluxMousePadDevice::ApplyProfile()
{
    const auto w = m_profile.GetLightRecord().ToWords();
    CPelluxUSBDevice::SetLightInfo(w[0], w[1], w[2], w[3]);
    m_preview.SetLight(m_lightRecord);
    OnboardLightPage::TakeLight(m_page, m_lightRecord);
    {
        std::lock_guard lock(m_sequenceLocks[0]);
        m_preview.SetLightList(m_profile.LoadLightList());
        m_preview.SetSequence(m_profile.LoadEffectSteps());
    }
    WakeLighting();
    return 1;
}

void CPelluxMousePadDevice::SetLightInfo(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4)
{
    CPelluxUSBDevice::SetLightInfo(v1, v2, v3, v4);
    m_profile.StoreLightInfo(v1, v2, v3, v4);
    m_preview.SetLight(m_lightRecord);
}

void CPelluxMousePadDevice::RestoreDefaultSettings()
{
    // The default section becomes the bound one; SaveProfile puts it into the
    // profile's own document, which keeps its name and identifier.
    m_profile.LoadSection(DefaultProfilePath());
    m_profile.LoadLightInfo();
    ApplyProfile();
    SaveProfile();
    RefreshView();
}

void CPelluxMousePadDevice::BindSelectedProfile()
{
    LoadProfile();
    RefreshView();
    WriteConfigBlock(0, 0, 1, 0, 0);
}

// ---- connection and onboard page ------------------------------------------

void CPelluxMousePadDevice::OnConnected()
{
    LoadNameLists();
    if (m_channel.IsOpen()) {
        m_channel.BeginConfig();
        m_channel.ReadDeviceInfo(m_deviceInfo.data());
        // The page is read here as well: a write starts from what the pad
        // holds, so that the bytes it keeps for itself go back unchanged.
        ReadLightPage();
        m_channel.EndConfig();
    }
    LoadProfile();
    RefreshView();
    if (LightingThread().IsRunning())
        LightingThread().Stop(kThreadStopWaitMs);
    StartLightingThread("MS灯光线程");
    // Without a power display the list item never polls the pad: its power
    // page (the phone on the pad's charger) is filled once here.
    PollStatus();
}

int CPelluxMousePadDevice::ReadLightPage()
{
    if (!m_channel.IsOpen())
        return CCommandChannel::kStatusFailed;
    const int r = OnboardLightPage::Read(m_channel, m_lightModeValues, m_page);
    if (r == CCommandChannel::kStatusSuccess)
        m_pageRead = true;
    return r;
}

void CPelluxMousePadDevice::OnDeviceNotify()
{
    // The pad leaves synchronised lighting.
    m_channel.SetSynchronised(false);
    ReadLightPage();
    if (m_mainWindow)
        m_mainWindow->SendMessage(kMsgLightPage, m_page[OnboardLightPage::kActivePage], 0);
}

int CPelluxMousePadDevice::WriteConfigBlock(int page, int b, int c, int d, int e)
{
    (void)b;
    (void)c;
    (void)d;
    (void)e;
    if (!m_channel.IsOpen())
        return CCommandChannel::kStatusFailed;
    // A page that was never read whole is not the base of a write: the
    // bytes the pad keeps for itself would go back as zeros.
    if (!m_pageRead) {
        if (ReadLightPage() != CCommandChannel::kStatusSuccess)
            return CCommandChannel::kStatusFailed;
        OnboardLightPage::TakeLight(m_page, m_lightRecord);
    }
    // The written page becomes the active one, so the pad shows what was
    // written rather than the page it showed before.
    OnboardLightPage::Page held = m_page;
    held[OnboardLightPage::kActivePage] = static_cast<uint8_t>(page < 0 ? 0 : page);
    const int r = OnboardLightPage::Write(m_channel, page, held, m_lightModeValues);
    if (r == CCommandChannel::kStatusSuccess && page == 0)
        m_page[OnboardLightPage::kActivePage] = 0;
    return r;
}

// ---- lighting -------------------------------------------------------------

void CPelluxMousePadDevice::TriggerReactiveLights()
{
    m_engine.TriggerReactiveLights(m_lightCount);
}

void CPelluxMousePadDevice::LightingRound()
{
    if (m_channel.IsBusy())
        return;
    m_preview.Pass(UiTickCount());
    // Nothing moves in a still picture: the thread sleeps until the light
    // changes (SetLightInfo and ApplyProfile wake it).
    if (m_preview.IsStill())
        SetLightingIdle();
}

// ---- notifications --------------------------------------------------------

void CPelluxMousePadDevice::HandleNotification(uint16_t usage)
{
    DebugTrace("接收到自动添加设备的同步信息要求  TEST");
    if (usage != kUsageSyncRequest)
        return;
    DebugTrace("接收到自动添加设备的同步信息要求");
    if (m_item)
        m_item->PostDeviceNotify(kNotifyDelayMs);
}

void CPelluxMousePadDevice::NotificationLoop(const CEvent& stop, bool receiver)
{
    (void)receiver;  // wired only
    // A report without a button usage still counts: as usage 0.
    ReadNotifications(stop, m_listening.WiredInterface(),
                      [this](int usage) { HandleNotification(static_cast<uint16_t>(usage < 0 ? 0 : usage)); });
}

void CPelluxMousePadDevice::StopThreads()
{
    StopNotificationThreads();
    CPelluxUSBDevice::StopThreads();
}
