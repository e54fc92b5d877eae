#pragma once
// Puts an IControlHandler on the D-Bus session bus: the object
// /org/vantoli/Vantoli/Control with the interface org.vantoli.Vantoli.Control1
// (introspectable, with its Version property), beside the program's name
// org.vantoli.Vantoli. Calls arrive on the thread of the event loop; the
// handler's refusals go back as D-Bus errors of the same names.
#include "platform/ControlInterface.h"

#include <memory>
#include <string>

class CControlBusExport {
public:
    explicit CControlBusExport(IControlHandler& handler);
    ~CControlBusExport();
    CControlBusExport(const CControlBusExport&) = delete;
    CControlBusExport& operator=(const CControlBusExport&) = delete;

    // busAddress empty: the session bus of the environment, where the
    // single-instance check owns the name already; on another bus this
    // connection takes it. False without a bus or when the path is taken.
    bool Start(const std::string& busAddress);

    // How long a profile switch may take before the caller hears it failed.
    static constexpr int kSwitchTimeoutMs = 5000;

private:
    struct SImpl;
    std::unique_ptr<SImpl> m_impl;
};
