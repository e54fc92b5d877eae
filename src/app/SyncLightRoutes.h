#pragma once
// The main window's side of synchronised lighting: the mark of each device
// list item ("synchro_device_select") makes its device join or leave, the
// thread of slot 8 writes into the devices that take part, and the
// synchronised light follows the selected device's lighting when the user
// changes it.
#include "app/SyncLightDevices.h"
#include "ui/UiTypes.h"

#include <memory>

class CMainWnd;
class CPelluxUSBDevice;

class CSyncLightRoutes {
public:
    explicit CSyncLightRoutes(CMainWnd& wnd);

    // The feature handler and the thread's sink; before "windowinit".
    void Register();
    // Every device object, as the main window creates it.
    void AddDevice(int kind, CPelluxUSBDevice* device);
    // Before the devices go: the thread writes nothing more.
    void Stop();
    // "synchro_device_select" of an item changed.
    void OnNotify(TNotifyUI& msg);
    // The selected device's light record is taken over.
    void TakeSelectedLight();
    // A device's light record changed through the lighting panel: taken over
    // when it is the selected device's.
    void TakeLightOf(CPelluxUSBDevice& device);
    const CSyncLightDevices& Devices() const { return *m_devices; }

private:
    CMainWnd& m_wnd;
    // Shared with the thread's sink, which may outlive this object by the
    // time the window's thread slots stop; Stop has emptied it by then.
    std::shared_ptr<CSyncLightDevices> m_devices = std::make_shared<CSyncLightDevices>();
};
