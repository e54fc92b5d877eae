#pragma once
// A simulated bus installed as the sim backend for one test, and helpers to
// talk to simulated devices through CHidDevice.
#include "devicelink/HidBackend.h"
#include "devicelink/HidDevice.h"
#include "sim/SimDevice.h"
#include "sim/SimHidBus.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

class CSimBusTest : public ::testing::Test {
protected:
    void SetUp() override { m_previous = InstallSimHidBackend(&m_bus); }
    void TearDown() override
    {
        m_devices.clear();
        InstallSimHidBackend(m_previous);
    }
    CSimDevice& Add(ESimKind kind)
    {
        m_devices.push_back(std::make_unique<CSimDevice>(m_bus, kind));
        return *m_devices.back();
    }

    CSimHidBus m_bus;
    IHidBackend* m_previous = nullptr;
    std::vector<std::unique_ptr<CSimDevice>> m_devices;
};

// The first usage of a notification report as the listeners take it: the
// read buffer is the collection's input report length, zero beyond the report.
inline int FirstUsage(CHidDevice& dev, const uint8_t* report, uint32_t)
{
    const uint32_t length = dev.Caps().InputReportByteLength();
    auto& records = dev.Data(EHidReportType::Input);
    for (auto& r : records)
        r.isSet = false;
    if (!dev.UnpackReport(report, length, EHidReportType::Input, records.data(),
                          static_cast<uint32_t>(records.size()), dev.PreparsedData()))
        return -1;
    for (const auto& r : records)
        if (r.isSet && r.isButton && !r.usages.empty())
            return r.usages[0];
    return -1;
}
