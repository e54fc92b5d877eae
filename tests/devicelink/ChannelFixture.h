#pragma once
// A command channel connected to a scripted device on the sim bus, wired or
// through a receiver, with the protocol's pauses recorded instead of slept.
#include "ScriptedDevice.h"

#include "devicelink/CommandChannel.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

class ChannelTest : public ::testing::Test {
protected:
    enum { kWired = 1, kReceiver = 2 };

    void Connect(int mode)
    {
        dev = std::make_unique<CScriptedDevice>(sim.bus, mode == kReceiver ? 0x5088 : 0x5055);
        channel = std::make_unique<CCommandChannel>();
        CHidDevice& hid = mode == kReceiver ? channel->ReceiverInterface() : channel->WiredInterface();
        {
            std::lock_guard lock(channel->IoLock());
            ASSERT_TRUE(hid.Open(dev->Path(4), true, true, true, false));
            channel->SetOpen(true);
            channel->SetConnectionMode(mode);
        }
        channel->SetSleepFunction([this](uint32_t ms) {
            std::lock_guard lock(sleepMutex);
            sleeps.push_back({ms, dev->ReceivedCount()});
        });
    }

    struct SSleep {
        uint32_t ms;
        size_t afterReports;  // reports the device had received when the pause began
        bool operator==(const SSleep&) const = default;
    };

    CSimBusInstall sim;
    std::unique_ptr<CScriptedDevice> dev;
    std::unique_ptr<CCommandChannel> channel;
    std::mutex sleepMutex;
    std::vector<SSleep> sleeps;
};

inline uint32_t WireOffset16(const CScriptedDevice::Report& r) { return r[5] | (r[6] << 8); }
