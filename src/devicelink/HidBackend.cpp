/*
 * Keeps the installed hidraw and simulated backends in atomics; the hidraw slot serves the system
 * backend until any install, even of nullptr, so the first install returns that system backend.
 */
#include "devicelink/HidBackend.h"

#include <atomic>

namespace {

std::atomic<IHidBackend*> g_hidraw{nullptr};
std::atomic<bool> g_hidrawChosen{false};
std::atomic<IHidBackend*> g_sim{nullptr};

} // namespace

IHidBackend* InstallHidrawBackend(IHidBackend* backend)
{
    IHidBackend* old = HidrawBackend();
    g_hidraw = backend;
    g_hidrawChosen = true;
    return old;
}

IHidBackend* InstallSimHidBackend(IHidBackend* backend)
{
    return g_sim.exchange(backend);
}

IHidBackend* HidrawBackend()
{
    // Until someone chooses, the system's own nodes are served.
    return g_hidrawChosen ? g_hidraw.load() : SystemHidrawBackend();
}

IHidBackend* SimHidBackend()
{
    return g_sim;
}
