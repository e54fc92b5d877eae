#pragma once
// The main window's handler of the skin button ("skinbtn"): opens the skin
// picker under it.
#include "ui/UiTypes.h"

class CMainWnd;

namespace SkinRoutes {

void Register(CMainWnd& wnd);
void OnNotify(CMainWnd& wnd, TNotifyUI& msg);

}  // namespace SkinRoutes
