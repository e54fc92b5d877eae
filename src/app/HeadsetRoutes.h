#pragma once
// The main window's handler of the headset's panels (feature Headset): each
// notification goes to the selected device when it is the headset.
#include "ui/UiTypes.h"

class CMainWnd;

namespace HeadsetRoutes {

void Register(CMainWnd& wnd);
// True when the notification was taken by the headset.
bool OnNotify(CMainWnd& wnd, TNotifyUI& msg);

}  // namespace HeadsetRoutes
