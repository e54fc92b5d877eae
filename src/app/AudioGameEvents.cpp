#include "app/AudioGameEvents.h"

#include "app/AppMessages.h"
#include "app/LightingRoutes.h"
#include "app/MainWnd.h"
#include "devices/DeviceOptionUI.h"
#include "devices/PelluxUSBDevice.h"
#include "panels/LightControlUI.h"
#include "platform/DebugTrace.h"

namespace {

// The device leaves synchronised lighting, shows the mode on its panel and
// stores, saves, applies and writes the record.
void ShowMode(CPelluxUSBDevice& device, LightRecord r)
{
    if (CDeviceOptionUI* item = device.DeviceItem())
        item->SetSynchronised(false);
    else
        device.SetSynchronised(false);
    if (CLightControlUI* panel = CLightControlUI::Of(&device))
        panel->ShowLight(r);
    CLightingRoutes::Commit(device, r);
}

}  // namespace

void CAudioGameEvents::OnGameEvent(WPARAM w, LPARAM m)
{
    CPelluxUSBDevice* device = m_wnd.FindSelectedDevice();
    if (device && w <= 2) {
        CLightControlUI* panel = CLightControlUI::Of(device);
        // The mode comes from another program: one the device's list does not
        // have would be stored in its profile and shown as nothing.
        if (!panel || m < 0 || m >= panel->ModeCount()) {
            DebugTraceF("game event: mode %lld is not one of the device's", static_cast<long long>(m));
        } else {
            LightRecord r = device->LightRecord();
            if (w == 0)
                r.OldLedmode = r.SelectItem == 0 || r.SelectItem > 20 ? 1 : r.SelectItem;
            r.SelectItem = static_cast<uint8_t>(m);
            ShowMode(*device, r);
        }
    }
    m_wnd.SetTimer(kTimerGameLightEnd, kReturnMs);
}

void CAudioGameEvents::OnReturnTimer()
{
    m_wnd.KillTimer(kTimerGameLightEnd);
    CPelluxUSBDevice* device = m_wnd.FindSelectedDevice();
    if (!device)
        return;
    LightRecord r = device->LightRecord();
    r.SelectItem = r.OldLedmode;
    ShowMode(*device, r);
}
