#pragma once
// A simulated bus installed as the sim backend for one test, and helpers to
// talk to simulated devices through CHidDevice.
#include "devicelink/HidBackend.h"
#include "devicelink/HidDevice.h"
#include "sim/SimDevice.h"
#include "sim/SimHidBus.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <tuple>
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

struct SRow {
    uint16_t vid, pid, iface, col, usagePage, usage;
    auto Key() const { return std::make_tuple(vid, pid, iface, col, usagePage, usage); }
};

// The supported interfaces, as the discovery code matches them.
inline const std::vector<SRow> kInterfaceRows = {
    {0x320F, 0x5055, 1, 4, 0xFF1C, 0x92}, {0x320F, 0x5055, 1, 3, 0x000C, 0x01},
    {0x320F, 0x5088, 1, 4, 0xFF1C, 0x92}, {0x320F, 0x5088, 1, 3, 0x000C, 0x01},
    {0x320F, 0x221C, 1, 4, 0xFF1C, 0x92}, {0x320F, 0x221C, 1, 3, 0x000C, 0x01},
    {0x320F, 0x221D, 1, 4, 0xFF1C, 0x92}, {0x320F, 0x221D, 1, 3, 0x000C, 0x01},
    {0x320F, 0x1004, 1, 4, 0xFF1C, 0x92}, {0x320F, 0x1004, 1, 3, 0x000C, 0x01},
    {0x0C76, 0x1630, 3, 0, 0x000C, 0x01},
};

// Every present path that matches a row, as the discovery scan finds them:
// row numbers, and the path of each.
inline std::multiset<size_t> ScanRows(std::vector<std::wstring>* paths = nullptr)
{
    std::multiset<size_t> found;
    CHidDevice scanner;
    EXPECT_TRUE(scanner.FindDevices());
    while (const wchar_t* p = scanner.GetNextDevicePath()) {
        const std::wstring path = p;
        CHidDevice dev;
        if (!dev.Open(path, true, false, true, false))
            continue;
        const SRow seen{dev.Attributes().vendorId, dev.Attributes().productId, GetInterfaceFromPath(path),
                        GetCollectionFromPath(path), dev.Caps().usagePage, dev.Caps().usage};
        EXPECT_EQ(GetVidFromPath(path), seen.vid);
        EXPECT_EQ(GetPidFromPath(path), seen.pid);
        for (size_t r = 0; r < kInterfaceRows.size(); ++r) {
            if (kInterfaceRows[r].Key() == seen.Key()) {
                found.insert(r);
                if (paths)
                    paths->push_back(path);
            }
        }
    }
    scanner.FreeDeviceList();
    return found;
}

#include "devicelink/CommandChannel.h"

// Opens a channel on a simulated device the way discovery does: the
// interface under the I/O lock, then the open flag and the connection mode.
inline bool OpenChannel(CCommandChannel& channel, CSimDevice& device, ESimRoute route, bool setMode = true)
{
    const bool receiver = route == ESimRoute::Receiver;
    std::lock_guard lock(channel.IoLock());
    CHidDevice& hid = receiver ? channel.ReceiverInterface() : channel.WiredInterface();
    if (!hid.Open(device.CommandPath(route), true, true, true, false))
        return false;
    channel.SetOpen(true);
    if (setMode)
        channel.SetConnectionMode(receiver ? 2 : 1);
    return true;
}
