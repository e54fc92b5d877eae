#pragma once
// A keyboard device object beside a simulated keyboard on its cable, with a
// temporary home and a fixed clock (09:05:07 on Sunday 3 March).
#include "../../sim/SimBusFixture.h"
#include "TestSupport.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"

#include <gtest/gtest.h>

#include <functional>

// Block byte n of slot s in the keyboard's parameter memory.
inline size_t At(int slot, int n) { return ConfigBlock::kSlotSize * static_cast<size_t>(slot) + static_cast<size_t>(n); }

class KeyboardDeviceTest : public CSimBusTest {
protected:
    void SetUp() override
    {
        CSimBusTest::SetUp();
        m_kb = &Add(ESimKind::Keyboard);
        ASSERT_TRUE(m_kb->PlugCable());
        m_dev.SetDeviceFolderName(L"keyboard");
        m_dev.SetLightConfigName(L"halvo_light");
        m_dev.SetModelNumber(0);
        m_dev.SetClock([] { return ConfigBlock::SClock{7, 5, 9, 0, 3, 3}; });
    }
    void TearDown() override
    {
        m_dev.StopThreads();
        CSimBusTest::TearDown();
    }
    bool Open(ESimRoute route = ESimRoute::Cable) { return OpenChannel(m_dev.Channel(), *m_kb, route); }
    std::vector<uint8_t> Params(size_t from, size_t n)
    {
        return m_kb->Firmware().ReadMemory(ESimMemory::Parameters, from, n);
    }
    Json::Value Section()
    {
        const Json::Value doc = CJsonFile().ReadJsonValue(m_dev.GetProfileFileName());
        return doc["Device"][0];
    }
    // The first profile document, as the profile list names it.
    void EditProfile(const std::function<void(Json::Value&)>& edit)
    {
        const std::wstring path = m_dev.GetProfileFileName();
        Json::Value doc = CJsonFile().ReadJsonValue(path);
        edit(doc["Device"][0]);
        CJsonFile().WriteJsonValue(path, doc);
    }

    CTempHome m_home;
    CSimDevice* m_kb = nullptr;
    CPelluxKeyboardDevice m_dev;
};
