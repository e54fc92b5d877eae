#include "app/HostLightResume.h"

#include "app/MainWnd.h"
#include "devices/DeviceOptionUI.h"
#include "devices/PelluxUSBDevice.h"
#include "platform/DebugTrace.h"
#include "platform/StringConv.h"

#include <algorithm>

CHostLightResume::CHostLightResume(CMainWnd& wnd) : m_wnd(wnd) {}

void CHostLightResume::AddOnce(std::vector<CPelluxUSBDevice*>& list, CPelluxUSBDevice* device)
{
    if (device && !Contains(list, device))
        list.push_back(device);
}

bool CHostLightResume::Contains(const std::vector<CPelluxUSBDevice*>& list, const CPelluxUSBDevice* device)
{
    return std::find(list.begin(), list.end(), device) != list.end();
}

bool CHostLightResume::DeferConnect(CPelluxUSBDevice* device)
{
    if (!device || m_stopped)
        return false;
    if (!Contains(m_connectedOnce, device)) {
        m_connectedOnce.push_back(device);
        return false;
    }
    // A connect an earlier arrival of the burst started would write the
    // configuration a second time: the settle does it once.
    if (CDeviceOptionUI* item = device->DeviceItem())
        item->KillTimer(CDeviceOptionUI::kTimerConnect);
    AddOnce(m_reconnect, device);
    Schedule();
    return true;
}

void CHostLightResume::OnItemHiding(CDeviceOptionUI* item)
{
    if (!item || !item->IsShown() || !item->IsSynchronised())
        return;
    for (CDeviceOptionUI* i : m_wnd.DeviceItems())
        if (i->GetDevice() && (i == item || (i->IsShown() && i->IsSynchronised())))
            AddOnce(m_members, i->GetDevice());
}

void CHostLightResume::OnLinkRegained(CPelluxUSBDevice* device)
{
    if (!device || m_stopped)
        return;
    AddOnce(m_restore, device);
    Schedule();
}

void CHostLightResume::OnSuspend()
{
    // Asleep nothing is sent; the resume starts the delay again.
    if (m_scheduled)
        m_wnd.KillTimer(kTimerSettle);
    m_scheduled = false;
    int synchronised = 0;
    for (CDeviceOptionUI* i : m_wnd.DeviceItems())
        synchronised += i->IsShown() && i->IsSynchronised() ? 1 : 0;
    if (synchronised < 2)
        return;
    for (CDeviceOptionUI* i : m_wnd.DeviceItems())
        if (i->GetDevice() && i->IsShown() && i->IsSynchronised())
            AddOnce(m_members, i->GetDevice());
}

void CHostLightResume::OnResume()
{
    if (m_stopped)
        return;
    // A device that slept may have lost power, and with it what the host
    // gave it: every connected one is connected again.
    for (int kind = 0; kind < DeviceTables::kKindCount; ++kind)
        for (CPelluxUSBDevice* d : m_wnd.Devices(kind)) {
            if (!d->Channel().IsOpen())
                continue;
            if (Contains(m_connectedOnce, d)) {
                if (CDeviceOptionUI* item = d->DeviceItem())
                    item->KillTimer(CDeviceOptionUI::kTimerConnect);
                AddOnce(m_reconnect, d);
            }
            AddOnce(m_restore, d);
        }
    Schedule();
}

void CHostLightResume::Schedule()
{
    // Each event of a burst starts the delay again.
    m_scheduled = m_wnd.SetTimer(kTimerSettle, m_settleMs);
    if (!m_scheduled)
        Settle();  // no timer to wait for (no window host): at once
}

bool CHostLightResume::OnTimer(uint32_t id)
{
    if (id != kTimerSettle)
        return false;
    m_wnd.KillTimer(kTimerSettle);
    // A timer message left over from before a suspend or a settle does nothing.
    if (m_scheduled && m_wnd.IsSystemAwake() && !m_stopped) {
        m_scheduled = false;
        Settle();
    }
    return true;
}

void CHostLightResume::Stop()
{
    m_stopped = true;
    if (m_scheduled)
        m_wnd.KillTimer(kTimerSettle);
    m_scheduled = false;
    m_reconnect.clear();
    m_restore.clear();
}

void CHostLightResume::Settle()
{
    const std::vector<CPelluxUSBDevice*> reconnect = std::move(m_reconnect);
    std::vector<CPelluxUSBDevice*> restore = std::move(m_restore);
    m_reconnect.clear();
    m_restore.clear();
    DebugTraceF("devices settled: %zu to connect again", reconnect.size());
    // Connected as on the first arrival: the list item's connect step (the
    // receiver's link check, OnConnected, the frame and status timers), now.
    for (CPelluxUSBDevice* d : reconnect) {
        CDeviceOptionUI* item = d->DeviceItem();
        if (!item || !d->Channel().IsOpen())
            continue;
        item->KillTimer(CDeviceOptionUI::kTimerConnect);
        TEventUI tick;
        tick.Type = EUiEvent::Timer;
        tick.pSender = item;
        tick.wParam = CDeviceOptionUI::kTimerConnect;
        item->DoEvent(tick);
        AddOnce(restore, d);
    }
    // The host-lighting flag as the user left it. A keyboard on its cable
    // takes command 0x1C again, and every device sends its frame again
    // whether or not it equals the last one sent before the device went.
    const bool on = m_wnd.ControlsLighting();
    for (CPelluxUSBDevice* d : restore)
        if (d->Channel().IsOpen())
            d->SetHostLighting(on);
    RestoreMembers();
}

void CHostLightResume::RestoreMembers()
{
    if (m_members.empty())
        return;
    std::vector<CDeviceOptionUI*> back;
    int others = 0;
    for (CDeviceOptionUI* i : m_wnd.DeviceItems()) {
        CPelluxUSBDevice* d = i->GetDevice();
        if (!d || !i->IsShown() || !d->Channel().IsOpen())
            continue;
        if (Contains(m_members, d))
            back.push_back(i);
        else if (i->IsSynchronised())
            ++others;
    }
    // One device alone is not synchronised with anything; the members that
    // are still away are put back when they return.
    if (back.size() + static_cast<size_t>(others) < 2)
        return;
    for (CDeviceOptionUI* i : back) {
        // Also where the mark stayed: reading the keyboard's configuration
        // on the connect took the device itself out.
        i->SetSynchronised(true);
        DebugTraceF("synchronised lighting: %s joins again", ToUtf8(i->GetDevice()->DeviceFolderName()).c_str());
        m_members.erase(std::find(m_members.begin(), m_members.end(), i->GetDevice()));
    }
    m_wnd.SyncLight().Wake();
}
