#pragma once
// The device object of the RGB mousepad (model 3), by cable only. Its device behaviour (configuration,
// lighting modes, notifications) is built on the base's contract.
#include "devices/PelluxUSBDevice.h"

class CPelluxMousePadDevice : public CPelluxUSBDevice {
public:
    static constexpr uint32_t kModelCode = DeviceTables::kModelMousePad;
    static constexpr int kKindRow = DeviceTables::kKindMousePad;
    // How long the owner waits for one of the device's threads to end.
    static constexpr uint32_t kThreadStopWaitMs = 1000;

    CPelluxMousePadDevice() { m_modelCode = kModelCode; }
    std::wstring GetClass() const override { return L"PelluxMousePadDevice"; }
    void* GetInterface(std::wstring_view name) override
    {
        if (NameEquals(name, L"PelluxMousePadDevice"))
            return this;
        return CPelluxUSBDevice::GetInterface(name);
    }
    static int DefaultLightCount() { return DeviceTables::DeviceLayoutTable[kKindRow].lightCount; }
    static int DefaultKeyCount() { return DeviceTables::DeviceLayoutTable[kKindRow].keyCount; }
};
