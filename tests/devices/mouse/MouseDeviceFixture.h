#pragma once
// A mouse device object beside a simulated mouse, reached by its cable or
// through its receiver, with a temporary home.
#include "../../sim/SimBusFixture.h"
#include "TestSupport.h"
#include "devices/mouse/PelluxMouseDevice.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"
#include "sim/SimFirmwareFacts.h"

#include <gtest/gtest.h>

#include <functional>

// Byte n of onboard page p in the mouse's parameter memory.
inline size_t PageByte(int page, int n) { return kSimMousePageSize * static_cast<size_t>(page) + static_cast<size_t>(n); }

class MouseDeviceTest : public CSimBusTest, public ::testing::WithParamInterface<ESimRoute> {
protected:
    void SetUp() override
    {
        CSimBusTest::SetUp();
        m_mouse = &Add(ESimKind::Mouse);
        ASSERT_TRUE(Route() == ESimRoute::Cable ? m_mouse->PlugCable() : m_mouse->PlugReceiver());
        m_dev.SetDeviceFolderName(L"mouse");
        m_dev.SetLightConfigName(L"halvo_light");
        m_dev.SetKeyCount(CPelluxMouseDevice::DefaultKeyCount());
        m_dev.SetLightCount(CPelluxMouseDevice::DefaultLightCount());
        m_dev.SetModelNumber(1);
        m_dev.SetScreenSize(2560, 1440);
    }
    void TearDown() override
    {
        m_dev.StopThreads();
        CSimBusTest::TearDown();
    }
    ESimRoute Route() const { return GetParam(); }
    bool Open() { return OpenChannel(m_dev.Channel(), *m_mouse, Route()); }
    // Opened and connected: information, slots and the profile.
    void Connect()
    {
        ASSERT_TRUE(Open());
        m_dev.OnConnected();
        ASSERT_FALSE(m_dev.GetProfileFileName().empty());
    }
    CSimFirmware& Fw() { return m_mouse->Firmware(); }
    std::vector<uint8_t> Params(size_t from, size_t n) { return Fw().ReadMemory(ESimMemory::Parameters, from, n); }
    std::vector<uint8_t> Slot(int slot) { return Fw().ReadMemory(ESimMemory::KeyTable, 3u * slot, 3); }
    Json::Value Section() { return CJsonFile().ReadJsonValue(m_dev.GetProfileFileName())["Device"][0]; }
    // The command codes the mouse received since the log was cleared.
    std::vector<uint8_t> Codes()
    {
        std::vector<uint8_t> codes;
        for (const SSimLogEntry& e : Fw().Log())
            codes.push_back(e.request[3]);
        return codes;
    }
    void AssignButton(int button, uint8_t type, uint8_t v1, uint8_t v2)
    {
        std::vector<KeyRecord> keys = m_dev.KeyList();
        ASSERT_LT(static_cast<size_t>(button), keys.size());
        keys[static_cast<size_t>(button)].Type = type;
        keys[static_cast<size_t>(button)].Value1 = v1;
        keys[static_cast<size_t>(button)].Value2 = v2;
        m_dev.SetKeyList(keys);
    }

    CTempHome m_home;
    CSimDevice* m_mouse = nullptr;
    CPelluxMouseDevice m_dev;
};
