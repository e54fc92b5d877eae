#pragma once
// The device object of the USB headset (model 7), by cable only. Its device behaviour (configuration,
// lighting modes, notifications) is built on the base's contract.
#include "devices/PelluxUSBDevice.h"

class CPelluxAV7420Device : public CPelluxUSBDevice {
public:
    static constexpr uint32_t kModelCode = DeviceTables::kModelHeadset;
    static constexpr int kKindRow = DeviceTables::kKindHeadset;
    // How long the owner waits for one of the device's threads to end.
    static constexpr uint32_t kThreadStopWaitMs = 1000;

    CPelluxAV7420Device() { m_modelCode = kModelCode; }
    std::wstring GetClass() const override { return L"PelluxAV7420Device"; }
    void* GetInterface(std::wstring_view name) override
    {
        if (NameEquals(name, L"PelluxAV7420Device"))
            return this;
        return CPelluxUSBDevice::GetInterface(name);
    }
    static int DefaultLightCount() { return DeviceTables::DeviceLayoutTable[kKindRow].lightCount; }
    static int DefaultKeyCount() { return DeviceTables::DeviceLayoutTable[kKindRow].keyCount; }
};
