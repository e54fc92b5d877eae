/*
 * Keeps one handler per lower-cased notification type and a set of named sub-pumps. NotifyPump
 * runs its own handler, then hands the message to each sub-pump in name order, and each sub-pump
 * repeats this for its own handlers and sub-pumps.
 */
#include "ui/NotifyPump.h"

void CNotifyPump::OnNotifyType(const std::wstring& type, Handler handler)
{
    m_handlers[ToLowerName(type)] = std::move(handler);
}

bool CNotifyPump::AddVirtualWnd(const std::wstring& name, CNotifyPump* pump)
{
    if (!pump || pump == this)
        return false;
    return m_virtual.emplace(ToLowerName(name), pump).second;
}

bool CNotifyPump::RemoveVirtualWnd(const std::wstring& name)
{
    return m_virtual.erase(ToLowerName(name)) > 0;
}

bool CNotifyPump::NotifyPump(TNotifyUI& msg)
{
    bool handled = false;
    if (auto it = m_handlers.find(ToLowerName(msg.sType)); it != m_handlers.end() && it->second) {
        it->second(msg);
        handled = true;
    }
    // A copy: a handler may add or remove sub-pumps.
    auto subs = m_virtual;
    for (auto& [name, pump] : subs)
        handled = pump->NotifyPump(msg) || handled;
    return handled;
}
