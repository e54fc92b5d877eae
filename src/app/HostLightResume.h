#pragma once
// What lives only on the host comes back by itself after the system resumed
// and after a device re-enumerated (unplugged and plugged again, a receiver
// that came back, the cable taking over from the receiver): the host-driven
// streaming of the keyboard (the host-lighting flag and command 0x1C),
// synchronised lighting's members, and the light and audio records the
// keyboard's own effects run from.
//
// Such events come in bursts (a resume and the re-enumeration after it,
// several removals and arrivals while a connector wobbles). Each one only
// restarts one window timer; when it has been quiet for the settling delay,
// every device concerned is connected once as on its first arrival (read,
// merge with the profile, write back: one configuration write per device),
// then the host-only state is put back. Nothing the user chose is reset:
// the profile is the one bound, and the members are the ones they ticked.
#include <cstdint>
#include <vector>

class CMainWnd;
class CPelluxUSBDevice;
class CDeviceOptionUI;

class CHostLightResume {
public:
    // A window timer of the main window.
    static constexpr uint32_t kTimerSettle = 1071;
    // USB devices come back from a resume, and a replugged device's nodes
    // appear, within about a second; discovery looks every 100 ms. 1.5 s
    // covers such a burst and is still short for a user waiting to see the
    // lighting back.
    static constexpr uint32_t kDefaultSettleMs = 1500;

    explicit CHostLightResume(CMainWnd& wnd);
    CHostLightResume(const CHostLightResume&) = delete;
    CHostLightResume& operator=(const CHostLightResume&) = delete;

    void SetSettleDelay(uint32_t ms) { m_settleMs = ms; }
    uint32_t SettleDelay() const { return m_settleMs; }
    bool IsSettling() const { return m_scheduled; }

    // The command interface of a device opened (arrival, cable taking
    // over). False on its first arrival: the caller connects it as always.
    // True for a device that was connected before: it waits for the settle.
    bool DeferConnect(CPelluxUSBDevice* device);
    // A device's item is about to hide (lost, or its receiver link went):
    // the synchronised members of that moment are remembered, as hiding
    // leaves a lone member nothing to be synchronised with.
    void OnItemHiding(CDeviceOptionUI* item);
    // A device behind its receiver is linked again.
    void OnLinkRegained(CPelluxUSBDevice* device);
    void OnSuspend();
    // After the devices were reconciled with the bus.
    void OnResume();
    // WM_TIMER: true when it was the settle timer.
    bool OnTimer(uint32_t id);
    // The device layer stops: nothing more is done.
    void Stop();

    // Devices whose synchronised membership waits to be put back (tests).
    const std::vector<CPelluxUSBDevice*>& RememberedMembers() const { return m_members; }

private:
    void Schedule();
    void Settle();
    void RestoreMembers();
    static void AddOnce(std::vector<CPelluxUSBDevice*>& list, CPelluxUSBDevice* device);
    static bool Contains(const std::vector<CPelluxUSBDevice*>& list, const CPelluxUSBDevice* device);

    CMainWnd& m_wnd;
    uint32_t m_settleMs = kDefaultSettleMs;
    bool m_scheduled = false;
    bool m_stopped = false;
    // Device objects live as long as the window: plain pointers, in the
    // order the events came.
    std::vector<CPelluxUSBDevice*> m_connectedOnce;
    std::vector<CPelluxUSBDevice*> m_reconnect;
    std::vector<CPelluxUSBDevice*> m_restore;
    std::vector<CPelluxUSBDevice*> m_members;
};
