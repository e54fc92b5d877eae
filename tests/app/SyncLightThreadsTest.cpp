// Synchronised lighting's thread writes into the devices while the UI thread
// adds devices, makes them join and leave, and finally takes them away.
#include "app/SyncLight.h"
#include "app/SyncLightDevices.h"
#include "devices/DeviceTables.h"
#include "devices/LightingTables.h"
#include "devices/PelluxUSBDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

TEST(SyncLightThreads, TheThreadSeesAConsistentDeviceListWhileDevicesAreAdded)
{
    CSyncLight light;
    SSyncLightEffect e;
    e.type = 3;  // spectrum: a new value every 7 ticks
    e.speed = 4;
    light.SetEffect(e);
    CSyncLightDevices devices;
    CEvent stop;
    std::thread thread([&] {
        light.Run(stop, [&] { return devices.AnyTakingPart(); }, [&](uint32_t packed) { devices.Write(packed); });
    });

    // Devices arrive one by one while the thread writes into those that take part.
    std::vector<std::unique_ptr<CPelluxUSBDevice>> pads;
    for (int i = 0; i < 40; ++i) {
        auto pad = std::make_unique<CPelluxUSBDevice>();
        pad->SetLightCount(15);
        pad->Channel().SetOpen(true);
        pad->SetSynchronised(i % 4 != 3);  // a few never join
        devices.Add(i % DeviceTables::kKindCount, pad.get());
        pads.push_back(std::move(pad));
        light.Wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(devices.Count(), pads.size());

    // Every taking-part device shows the steady colour in every light, the
    // others stay dark.
    const uint32_t steady = 40u | 50u << 8 | 60u << 16 | uint32_t(LightingTables::BrightnessLevel(4)) << 24;
    auto settled = [&] {
        for (size_t i = 0; i < pads.size(); ++i)
            for (int l = 0; l < pads[i]->LightCount(); ++l)
                if (pads[i]->GetLedEntry(l) != (i % 4 == 3 ? 0u : steady))
                    return false;
        return true;
    };
    e.type = 1;
    e.red = 40, e.green = 50, e.blue = 60;
    light.SetEffect(e);
    bool same = false;
    for (int i = 0; i < 500 && !same; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        same = settled();
    }
    EXPECT_TRUE(same);

    // A device that left and one whose channel closed get no later value.
    pads[0]->SetSynchronised(false);
    pads[1]->Channel().SetOpen(false);
    e.red = 41;
    light.SetEffect(e);
    bool moved = false;
    for (int i = 0; i < 500 && !moved; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        moved = (pads[2]->GetLedEntry(0) & 0xFF) == 41;
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(pads[0]->GetLedEntry(0) & 0xFF, 40u);
    EXPECT_EQ(pads[1]->GetLedEntry(0) & 0xFF, 40u);

    // The list is emptied before the devices go, while the thread still runs.
    devices.Clear();
    pads.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    stop.Set();
    thread.join();
}
