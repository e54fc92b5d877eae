#pragma once
// Puts an IControlHandler on the D-Bus session bus: the object
// /org/vantoli/Vantoli/Control with the interface org.vantoli.Vantoli.Control1
// (introspectable, with its Version property), beside the program's name
// org.vantoli.Vantoli. Calls arrive on the thread of the event loop; the
// handler's refusals go back as D-Bus errors of the same names.
//
// Each method takes exactly the types it declares; anything else is refused
// with org.freedesktop.DBus.Error.InvalidArgs before the handler sees it.
// A call that arrives before a handler is set, or while the handler's
// devices are still connecting, waits for them (at most kSettleWaitMs).
#include "platform/ControlInterface.h"

#include <memory>
#include <string>

class CControlBusExport {
public:
    explicit CControlBusExport(IControlHandler* handler = nullptr);
    ~CControlBusExport();
    CControlBusExport(const CControlBusExport&) = delete;
    CControlBusExport& operator=(const CControlBusExport&) = delete;

    // busAddress empty: the session bus of the environment. With takeName
    // the connection also takes the program's name once the object is
    // there (the single-instance check takes it on the session bus). False
    // without a bus or when the path is taken.
    bool Start(const std::string& busAddress, bool takeName = true);

    // The handler calls go to; null holds them. Calls held for a handler
    // that comes later are served once it is settled.
    void SetHandler(IControlHandler* handler);

    // How long a profile switch may take before the caller hears it failed.
    static constexpr int kSwitchTimeoutMs = 5000;
    // How long a call waits for the devices present at start.
    static constexpr int kSettleWaitMs = 5000;
    // Calls held while waiting; past this they are served at once.
    static constexpr size_t kMaxHeldCalls = 256;
    // No argument of the interface needs more: longer text is refused
    // before it is copied around.
    static constexpr int kMaxTextArgument = 4096;

private:
    struct SImpl;
    std::unique_ptr<SImpl> m_impl;
};
