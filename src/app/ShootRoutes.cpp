#include "app/ShootRoutes.h"

#include "app/MainWnd.h"
#include "devices/mouse/PelluxMouseDevice.h"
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

void CShootRoutes::Register()
{
    m_wnd.SetFeatureHandler(EFeature::Shooting, [this](TNotifyUI& msg) { OnNotify(msg); });
}

bool CShootRoutes::OnNotify(TNotifyUI& msg)
{
    CPelluxUSBDevice* device = m_wnd.FindSelectedDevice();
    auto* mouse = device ? static_cast<CPelluxMouseDevice*>(device->GetInterface(L"PelluxMouseDevice")) : nullptr;
    if (!msg.pSender || !mouse || !Inside(msg.pSender, mouse))
        return false;
    CShootControlUI* panel = PanelOf(msg.pSender);
    if (!panel)
        return false;
    if (msg.sType == L"click" && NameEquals(msg.pSender->GetName(), L"shootdate_save_btn")) {
        // Transfer errors are not the user's concern here: the data stays in
        // the files and the next write sends it whole again.
        mouse->DownloadShootData();
        return true;
    }
    return panel->HandleNotify(msg);
}
