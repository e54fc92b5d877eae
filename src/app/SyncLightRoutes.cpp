/*
 * Connects the main window to synchronised lighting. Register installs the mark's handler and a
 * sink of two lambdas over the shared device list. OnNotify finds which device item a mark belongs
 * to, changes its taking part and wakes the thread. Light records reach CSyncLight through
 * TakeLight.
 */
#include "app/SyncLightRoutes.h"

#include "app/MainWnd.h"
#include "devices/DeviceOptionUI.h"
#include "devices/PelluxUSBDevice.h"
#include "platform/DebugTrace.h"
#include "platform/StringConv.h"

CSyncLightRoutes::CSyncLightRoutes(CMainWnd& wnd) : m_wnd(wnd) {}

void CSyncLightRoutes::Register()
{
    m_wnd.SetFeatureHandler(EFeature::SyncLight, [this](TNotifyUI& msg) { OnNotify(msg); });
    // The copy captured by the lambdas keeps the list alive for as long as the window holds the
    // sink.
    std::shared_ptr<CSyncLightDevices> devices = m_devices;
    m_wnd.SetSyncLightSink([devices] { return devices->AnyTakingPart(); },
                           [devices](uint32_t packed) { devices->Write(packed); });
}

void CSyncLightRoutes::AddDevice(int kind, CPelluxUSBDevice* device)
{
    m_devices->Add(kind, device);
}

void CSyncLightRoutes::Stop()
{
    m_devices->Clear();
}

void CSyncLightRoutes::OnNotify(TNotifyUI& msg)
{
    CDeviceOptionUI* item = nullptr;
    // Walks up from the sender through its parents to find the device item that contains it; the
    // first match wins.
    for (CDeviceOptionUI* i : m_wnd.DeviceItems())
        for (CControlUI* c = msg.pSender; c && !item; c = c->GetParent())
            if (c == i)
                item = i;
    if (!item || !item->GetDevice())
        return;
    const bool joining = item->IsSynchronised();
    // Checked before SetSynchronised changes the device's flag; afterwards the joining device
    // itself would already count as taking part.
    const bool first = joining && !m_devices->AnyTakingPart();
    // The mark's icons, and the device's taking part, follow the mark.
    item->SetSynchronised(joining);
    DebugTraceF("synchronised lighting: %s %s", joining ? "joins" : "leaves",
                ToUtf8(item->GetDevice()->DeviceFolderName()).c_str());
    // The first device to join brings the light the user sees selected.
    if (first)
        TakeSelectedLight();
    // Woken on joining and leaving alike, so the thread starts counting or falls back to idle
    // waiting.
    m_wnd.SyncLight().Wake();
}

void CSyncLightRoutes::TakeSelectedLight()
{
    CPelluxUSBDevice* device = m_wnd.FindSelectedDevice();
    if (!device)
        return;
    m_wnd.SyncLight().TakeLight(device->ModelCode(), device->LightRecord());
}

void CSyncLightRoutes::TakeLightOf(CPelluxUSBDevice& device)
{
    // Changes to other devices' lighting leave the synchronised light untouched.
    if (m_wnd.FindSelectedDevice() == &device)
        m_wnd.SyncLight().TakeLight(device.ModelCode(), device.LightRecord());
}
