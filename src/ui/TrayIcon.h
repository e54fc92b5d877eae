#pragma once
// The program's icon in the notification area. Clicks arrive at the owner
// window as callbackMsg with lParam WM_LBUTTONUP or WM_RBUTTONUP.
#include "ui/UiPlatform.h"

#include <memory>
#include <string>

class CTrayIcon {
public:
    // False (traced) without a platform or a system tray; the program runs on.
    bool Create(CWindowWnd* owner, UINT callbackMsg, const std::wstring& iconFile, const std::wstring& toolTip);
    void SetToolTip(const std::wstring& text);
    void Remove() { m_host.reset(); }
    bool IsShown() const { return m_host && m_host->IsShown(); }

private:
    std::unique_ptr<ITrayIconHost> m_host;
};
