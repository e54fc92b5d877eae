#include "app/MouseRoutes.h"

#include "app/MainWnd.h"
#include "devices/mouse/PelluxMouseDevice.h"
#include "panels/MouseSettingPanel.h"
#include "platform/DebugTrace.h"
#include "settings/MsgWnd.h"

CPelluxMouseDevice* CMouseRoutes::MouseOf(TNotifyUI& msg)
{
    CPelluxUSBDevice* d = m_wnd.FindSelectedDevice();
    auto* mouse = d ? static_cast<CPelluxMouseDevice*>(d->GetInterface(L"PelluxMouseDevice")) : nullptr;
    if (!mouse || !msg.pSender)
        return nullptr;
    for (CControlUI* c = msg.pSender; c; c = c->GetParent())
        if (c == mouse)
            return mouse;
    return nullptr;
}

void CMouseRoutes::Register()
{
    m_wnd.SetFeatureHandler(EFeature::MouseSettings, [this](TNotifyUI& msg) { OnNotify(msg); });
    m_wnd.SetFeatureHandler(EFeature::DesktopSettings, [this](TNotifyUI& msg) { OnDesktopSettings(msg); });
}

bool CMouseRoutes::OnNotify(TNotifyUI& msg)
{
    CPelluxMouseDevice* mouse = MouseOf(msg);
    if (!mouse)
        return false;
    // The configuration page carries the screen size the window took at start-up.
    mouse->SetScreenSize(m_wnd.ScreenWidth(), m_wnd.ScreenHeight());
    return mouse->SettingPanel().OnNotify(msg.sType, msg.pSender->GetName(), msg.wParam);
}

bool CMouseRoutes::OnDesktopSettings(TNotifyUI& msg)
{
    if (!MouseOf(msg) || msg.sType != L"click")
        return false;
    // One page on every desktop: both buttons open the mouse settings.
    if (!CMouseSettingPanel::OpenDesktopMouseSettings()) {
        DebugTrace("鼠标: 桌面没有鼠标设置程序");
        // Say so, rather than a button that seems to do nothing.
        ShowMessageBox(&m_wnd, L"", L"ms_no_desktop_settings", m_wnd.GetPaintManager()->GetDPI(), 1, 0);
    }
    return true;
}
