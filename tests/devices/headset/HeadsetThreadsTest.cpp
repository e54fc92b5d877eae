// The headset's lighting thread, report worker and notification thread beside
// a UI thread that changes the light and pushes frames: run under
// ThreadSanitizer (label tsan).
#include "../../sim/SimBusFixture.h"
#include "AudioSdkFixture.h"
#include "devices/headset/PelluxAV7420Device.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

class HeadsetThreads : public CSimBusTest {
protected:
    // A temporary home for the profile the device writes.
    CTempHome m_home;
};

TEST_F(HeadsetThreads, PreviewReportsAndNotificationsRunBesideTheUiThreadAndStop)
{
    // Builds the headset by hand on the simulated bus with no window: folder, model, light count,
    // audio, a cable channel and an identity row whose path points at the simulated cable.
    // OnConnected comes last, after all of these are set.
    WriteSimAudio(StandardEndpoints());
    CSimDevice& sim = Add(ESimKind::Headset);
    ASSERT_TRUE(sim.PlugCable());
    // The library is declared outside the device's scope, so it outlives the device.
    CHeadsetAudio audio;
    ASSERT_TRUE(audio.Load(CAudioSdk::ELibrary::Simulated));
    {
        CPelluxAV7420Device dev;
        dev.SetDeviceFolderName(L"HD");
        dev.SetModelNumber(3);
        dev.SetLightCount(CPelluxAV7420Device::DefaultLightCount());
        dev.SetAudio(&audio);
        ASSERT_TRUE(OpenChannel(dev.Channel(), sim, ESimRoute::Cable));
        SInterfaceRow row = DeviceTables::InterfaceTable[10];
        row.path = sim.CommandPath(ESimRoute::Cable);
        dev.BindIdentity(row);
        dev.OnConnected();

        LightRecord light;
        light.Light = 4;
        light.Speed = 4;
        // Nine mode values cycled over the rounds.
        const uint8_t modes[] = {0, 6, 7, 2, 5, 3, 1, 4, 8};
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
        // For 600 ms each round changes the light, pushes ten frames 5 ms apart, sends a
        // notification every fifth round (round 0, 5, 10 and so on) and sets band 1 + round % 10
        // to round % 7.
        for (int round = 0; std::chrono::steady_clock::now() < end; ++round) {
            light.SelectItem = modes[round % std::size(modes)];
            light.MultiColor = static_cast<uint8_t>(round % 2);
            light.Red = static_cast<uint8_t>(round);
            const auto w = light.ToWords();
            dev.SetLightInfo(w[0], w[1], w[2], w[3]);
            for (int push = 0; push < 10; ++push) {
                dev.PushLightFrame();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (round % 5 == 0)
                sim.SendNotification(0x0401);
            dev.SetBand(1 + round % 10, round % 7);
        }
        EXPECT_TRUE(dev.WaitReportsIdle(3000));
        EXPECT_GT(dev.SentReportFrames(), 0u);
        // The light reports that reached the headset must be a whole multiple of 12.
        EXPECT_EQ(sim.Firmware().LightReportCount() % 12, 0u);
        // After StopThreads a pushed frame must send nothing more: the count stays the same for 50
        // ms.
        dev.StopThreads();
        const uint32_t after = sim.Firmware().LightReportCount();
        dev.PushLightFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(sim.Firmware().LightReportCount(), after);
    }
}

}  // namespace
