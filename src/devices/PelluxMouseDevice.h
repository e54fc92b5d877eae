#pragma once
// The device object of a gaming mouse, by cable (model 2) or through its receiver (6). Its device behaviour (configuration,
// lighting modes, notifications) is built on the base's contract.
#include "devices/PelluxUSBDevice.h"

class CPelluxMouseDevice : public CPelluxUSBDevice {
public:
    static constexpr uint32_t kModelCode = DeviceTables::kModelMouse;
    static constexpr int kKindRow = DeviceTables::kKindMouse;
    // How long the owner waits for one of the device's threads to end.
    static constexpr uint32_t kThreadStopWaitMs = 1000;

    CPelluxMouseDevice() { m_modelCode = kModelCode; }
    std::wstring GetClass() const override { return L"PelluxMouseDevice"; }
    void* GetInterface(std::wstring_view name) override
    {
        if (NameEquals(name, L"PelluxMouseDevice"))
            return this;
        return CPelluxUSBDevice::GetInterface(name);
    }
    static int DefaultLightCount() { return DeviceTables::DeviceLayoutTable[kKindRow].lightCount; }
    static int DefaultKeyCount() { return DeviceTables::DeviceLayoutTable[kKindRow].keyCount; }
};
