/*
 * Create drops any earlier icon, then asks the installed platform for a new host. Without one,
 * m_host stays null and SetToolTip does nothing.
 */
#include "ui/TrayIcon.h"

#include "platform/DebugTrace.h"

bool CTrayIcon::Create(CWindowWnd* owner, UINT callbackMsg, const std::wstring& iconFile, const std::wstring& toolTip)
{
    // Any earlier icon is removed first, even if the new one cannot be made.
    m_host.reset();
    if (IUiPlatform* p = GetUiPlatform())
        m_host = p->CreateTrayIcon(owner, callbackMsg, iconFile, toolTip);
    if (!m_host)
        DebugTrace("ui: no system tray; tray icon not shown");
    return m_host != nullptr;
}

void CTrayIcon::SetToolTip(const std::wstring& text)
{
    if (m_host)
        m_host->SetToolTip(text);
}
