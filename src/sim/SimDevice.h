#pragma once
// One simulated physical device on the simulated HID bus: its firmware, its
// interfaces by cable and (keyboard, mouse) through its receiver, and the
// events a test or the demo can cause: plugging, moving between cable and
// receiver, switching the device behind the receiver, notifications, battery.
#include "sim/SimDeviceTable.h"
#include "sim/SimFirmware.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CSimHidBus;

class CSimDevice {
public:
    CSimDevice(CSimHidBus& bus, ESimKind kind);
    // Unplugs every interface; no handler of this device runs afterwards.
    ~CSimDevice();
    CSimDevice(const CSimDevice&) = delete;
    CSimDevice& operator=(const CSimDevice&) = delete;

    ESimKind Kind() const { return m_row.kind; }
    const SSimDeviceRow& Row() const { return m_row; }
    CSimFirmware& Firmware() { return m_firmware; }
    const CSimFirmware& Firmware() const { return m_firmware; }
    bool HasReceiver() const { return m_row.receiverProductId != 0; }

    // Whole connections. False when the device has no receiver, or an
    // interface could not be plugged.
    bool PlugCable();
    void UnplugCable();  // the keyboard leaves host lighting with the cable
    bool PlugReceiver();
    void UnplugReceiver();
    bool IsCablePlugged() const;
    bool IsReceiverPlugged() const;
    // Cable pulled with the receiver in place, and back.
    bool MoveToReceiver();
    bool MoveToCable();
    // The device behind its receiver: off, the receiver answers 0xAA alone.
    void SetPoweredOn(bool on);

    // Single interfaces, by interface number.
    bool PlugInterface(ESimRoute route, uint8_t interfaceNumber);
    bool UnplugInterface(ESimRoute route, uint8_t interfaceNumber);
    bool IsInterfacePlugged(ESimRoute route, uint8_t interfaceNumber) const;

    // Every path of the connection, and the paths of its command and
    // notification collections (empty when not plugged).
    std::vector<std::wstring> Paths(ESimRoute route) const;
    std::wstring CommandPath(ESimRoute route) const;
    std::wstring NotificationPath(ESimRoute route) const;

    // A notification on the consumer-control collection: by cable when the
    // cable is plugged, else through the receiver. False when there is none,
    // or when the device behind the receiver is switched off.
    bool SendNotification(uint16_t usage);
    bool SendNotification(uint16_t usage, ESimRoute route);

    // The user switches the onboard profile on the device itself: the
    // keyboard's active slot or the mouse's active page changes and the
    // device says so with notification 0x10 | slot. With a value (0..15) it
    // sends 0x11 instead and also stores the value: the keyboard's block byte
    // 17, the mouse's active DPI stage. False for other kinds or bad numbers.
    bool SelectOnboardProfile(uint8_t slot, int value = -1);

    void SetBattery(uint8_t percent);
    // Realistic timing: host writes take one USB frame (the bus's write delay)
    // and replies come a frame later, later still through the receiver.
    void SetTiming(const SSimTiming& timing);

    // Runs (on the host's writing thread, after the reply is on its way) when
    // a configuration exchange stored something. The demo saves here.
    void SetPersistHandler(std::function<void()> handler);

private:
    struct SPlugged {
        ESimRoute route;
        uint8_t interfaceNumber;
        int busId;
    };
    struct SHandlerState;

    const SSimInterfaceSpec* FindInterface(uint8_t number) const;
    int BusIdOf(ESimRoute route, uint8_t interfaceNumber) const;
    int CommandBusId(ESimRoute route) const;
    void OnOutput(ESimRoute route, int busId, const uint8_t* report, size_t length);
    void UnplugRoute(ESimRoute route);
    void UpdateChargeState();
    std::wstring PathOfCollection(ESimRoute route, bool commands) const;

    CSimHidBus& m_bus;
    const SSimDeviceRow& m_row;
    CSimFirmware m_firmware;
    mutable std::mutex m_mutex;
    std::vector<SPlugged> m_plugged;
    std::function<void()> m_persist;
    uint32_t m_writeDelayMs = 0;
};
