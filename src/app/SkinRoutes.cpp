/*
 * Installs the Skin feature handler: a click on "skinbtn" opens the skin picker under that button,
 * and every other notification is ignored.
 */
#include "app/SkinRoutes.h"

#include "app/MainWnd.h"
#include "app/SkinFrame.h"

namespace SkinRoutes {

void Register(CMainWnd& wnd)
{
    wnd.SetFeatureHandler(EFeature::Skin, [&wnd](TNotifyUI& msg) { OnNotify(wnd, msg); });
}

void OnNotify(CMainWnd& wnd, TNotifyUI& msg)
{
    if (msg.sType == L"click" && msg.pSender && NameEquals(msg.pSender->GetName(), L"skinbtn"))
        CSkinFrame::Open(&wnd, msg.pSender);
}

}  // namespace SkinRoutes
