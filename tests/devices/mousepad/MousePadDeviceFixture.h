#pragma once
// A mousepad device object beside a simulated mousepad on its cable, with a
// temporary home: the object as discovery prepares it, without a view.
#include "../../sim/SimBusFixture.h"
#include "TestSupport.h"
#include "devices/LightingTables.h"
#include "devices/mousepad/PelluxMousePadDevice.h"
#include "profiles/JsonFile.h"

#include <gtest/gtest.h>

#include <functional>

class MousePadDeviceTest : public CSimBusTest {
protected:
    static constexpr int kLights = 15;

    void SetUp() override
    {
        CSimBusTest::SetUp();
        m_pad = &Add(ESimKind::MousePad);
        ASSERT_TRUE(m_pad->PlugCable());
        m_dev.SetDeviceFolderName(L"MousePad");
        m_dev.SetLightConfigName(L"halvo_light");
        m_dev.SetLightCount(kLights);
        m_dev.SetModelNumber(2);
    }
    void TearDown() override
    {
        m_dev.StopThreads();
        CSimBusTest::TearDown();
    }
    // As discovery opens a mousepad: the connection mode is never set.
    bool Open() { return OpenChannel(m_dev.Channel(), *m_pad, ESimRoute::Cable, false); }
    std::vector<uint8_t> Params(size_t from, size_t n)
    {
        return m_pad->Firmware().ReadMemory(ESimMemory::Parameters, from, n);
    }
    Json::Value Section()
    {
        const Json::Value doc = CJsonFile().ReadJsonValue(m_dev.GetProfileFileName());
        return doc["Device"][0];
    }
    void EditProfile(const std::function<void(Json::Value&)>& edit)
    {
        const std::wstring path = m_dev.GetProfileFileName();
        Json::Value doc = CJsonFile().ReadJsonValue(path);
        edit(doc["Device"][0]);
        CJsonFile().WriteJsonValue(path, doc);
    }
    // The light record as the lighting panel hands it over, stored and applied.
    void SetLight(uint8_t mode, uint8_t light, uint8_t speed, uint8_t fx, uint8_t multi, uint8_t r, uint8_t g,
                  uint8_t b)
    {
        LightRecord rec = LightRecord::FromWords(m_dev.GetLightInfo()[0], m_dev.GetLightInfo()[1],
                                                 m_dev.GetLightInfo()[2], m_dev.GetLightInfo()[3]);
        rec.SelectItem = mode;
        rec.Light = light;
        rec.Speed = speed;
        rec.Fx = fx;
        rec.MultiColor = multi;
        rec.Red = r;
        rec.Green = g;
        rec.Blue = b;
        const auto w = rec.ToWords();
        m_dev.SetLightInfo(w[0], w[1], w[2], w[3]);
        m_dev.SaveProfile();
        m_dev.ApplyProfile();
    }
    // Passes of the preview until one runs a step; the number of passes.
    int PassesToStep(uint32_t& now, int limit = 100)
    {
        for (int n = 1; n <= limit; ++n)
            if (m_dev.Preview().Pass(now++))
                return n;
        return -1;
    }
    // The LED entry as red, green, blue, level.
    static std::array<int, 4> Entry(uint32_t e)
    {
        return {int(e & 0xFF), int((e >> 8) & 0xFF), int((e >> 16) & 0xFF), int(e >> 24)};
    }
    static std::array<int, 4> Expect(SRgb c, int level) { return {c.red, c.green, c.blue, level}; }

    CTempHome m_home;
    CSimDevice* m_pad = nullptr;
    CPelluxMousePadDevice m_dev;
};
