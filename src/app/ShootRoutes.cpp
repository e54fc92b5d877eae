#include "app/ShootRoutes.h"

#include "app/MainWnd.h"
#include "devices/PelluxUSBDevice.h"
#include "devices/mouse/ShootData.h"
#include "panels/ShootControlUI.h"

namespace {

CShootControlUI* PanelOf(CControlUI* control)
{
    for (CControlUI* c = control; c; c = c->GetParent())
        if (auto* panel = static_cast<CShootControlUI*>(c->GetInterface(L"ShootControl")))
            return panel;
    return nullptr;
}

bool Inside(const CControlUI* control, const CControlUI* ancestor)
{
    for (const CControlUI* c = control; c; c = c->GetParent())
        if (c == ancestor)
            return true;
    return false;
}

}  // namespace

int DownloadMouseShootData(CPelluxUSBDevice& mouse)
{
    return ShootData::Download(mouse.Channel(), mouse.DeviceInfo(), mouse.UserFolder());
}

void CShootRoutes::Register()
{
    m_wnd.SetFeatureHandler(EFeature::Shooting, [this](TNotifyUI& msg) { OnNotify(msg); });
}

bool CShootRoutes::OnNotify(TNotifyUI& msg)
{
    CPelluxUSBDevice* device = m_wnd.FindSelectedDevice();
    if (!msg.pSender || !device || !device->GetInterface(L"PelluxMouseDevice") || !Inside(msg.pSender, device))
        return false;
    CShootControlUI* panel = PanelOf(msg.pSender);
    if (!panel)
        return false;
    if (msg.sType == L"click" && NameEquals(msg.pSender->GetName(), L"shootdate_save_btn")) {
        // Transfer errors are not the user's concern here: the data stays in
        // the files and the next write sends it whole again.
        DownloadMouseShootData(*device);
        return true;
    }
    return panel->HandleNotify(msg);
}
