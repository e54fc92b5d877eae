#pragma once
// The device object of a keyboard, by cable (model 1) or through its receiver (9). Its device behaviour (configuration,
// lighting modes, notifications) is built on the base's contract.
#include "devices/PelluxUSBDevice.h"

class CPelluxKeyboardDevice : public CPelluxUSBDevice {
public:
    static constexpr uint32_t kModelCode = DeviceTables::kModelKeyboard;
    static constexpr int kKindRow = DeviceTables::kKindKeyboard;
    // How long the owner waits for one of the device's threads to end.
    static constexpr uint32_t kThreadStopWaitMs = 500;

    CPelluxKeyboardDevice() { m_modelCode = kModelCode; }
    std::wstring GetClass() const override { return L"PelluxKeyboardDevice"; }
    void* GetInterface(std::wstring_view name) override
    {
        if (NameEquals(name, L"PelluxKeyboardDevice"))
            return this;
        return CPelluxUSBDevice::GetInterface(name);
    }
    static int DefaultLightCount() { return DeviceTables::DeviceLayoutTable[kKindRow].lightCount; }
    static int DefaultKeyCount() { return DeviceTables::DeviceLayoutTable[kKindRow].keyCount; }
};
