#pragma once
// Dispatch of notifications by event type (the message map of a receiver),
// with named sub-pumps ("virtual windows") that see the same notifications.
#include "ui/UiTypes.h"

#include <functional>
#include <map>
#include <string>

class CNotifyPump {
public:
    using Handler = std::function<void(TNotifyUI&)>;
    virtual ~CNotifyPump() = default;

    // One handler per event type (letter case ignored); a second replaces the first.
    void OnNotifyType(const std::wstring& type, Handler handler);
    // False when the name is taken or pump is null.
    bool AddVirtualWnd(const std::wstring& name, CNotifyPump* pump);
    bool RemoveVirtualWnd(const std::wstring& name);
    // Runs the handler of msg's type, then the sub-pumps'. True when any handler ran.
    bool NotifyPump(TNotifyUI& msg);

private:
    std::map<std::wstring, Handler> m_handlers;     // lower-case type
    std::map<std::wstring, CNotifyPump*> m_virtual; // lower-case name
};
