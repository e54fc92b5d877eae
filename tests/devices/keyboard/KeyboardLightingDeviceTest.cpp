// The keyboard device object drives its lighting picture: the profile's
// light reaches the picture, custom colours are uploaded to the simulated
// keyboard, and host-driven modes stream from the lighting thread only while
// they are selected and only when the picture changes.
#include "KeyboardDeviceFixture.h"
#include "sim/SimFirmwareFacts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

void SetMode(CPelluxKeyboardDevice& dev, uint8_t mode, uint8_t red = 0, uint8_t green = 0, uint8_t blue = 0)
{
    ::LightRecord r = dev.Profile().GetLightRecord();
    r.SelectItem = mode;
    r.Light = 4;
    r.Red = red;
    r.Green = green;
    r.Blue = blue;
    const auto w = r.ToWords();
    dev.SetLightInfo(w[0], w[1], w[2], w[3]);
}

bool WaitFor(const std::function<bool()>& done, int ms = 2000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST_F(KeyboardDeviceTest, ExternalColourModeStreamsFromTheLightingThreadAndStopsWhenLeft)
{
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    ASSERT_TRUE(m_dev.Lighting().IsThreadRunning());
    auto& fw = m_kb->Firmware();
    SetMode(m_dev, 30);
    const uint32_t colour[6] = {0, 0, 255, 0, 0, 0};
    m_dev.SetSyncColour(colour, 6);
    ASSERT_TRUE(WaitFor([&] { return fw.StreamFrameCount() >= 1; }));
    // The keyboard's own LED slot of the A key holds blue at full level.
    uint8_t led = 255;
    for (const SSimKeyboardKey& k : SimKeyboardKeys())
        if (k.keyId == 64)
            led = k.led;
    ASSERT_NE(led, 255);
    EXPECT_TRUE(WaitFor([&] {
        return fw.ReadMemory(ESimMemory::StreamFrame, 3u * led, 3) == std::vector<uint8_t>{0, 0, 255 * 254 >> 8};
    }));
    // A still picture is sent once.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uint32_t still = fw.StreamFrameCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(fw.StreamFrameCount(), still);
    // Leaving the mode ends the stream, also for an animated effect.
    SetMode(m_dev, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint32_t left = fw.StreamFrameCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(fw.StreamFrameCount(), left);
    EXPECT_GT(m_dev.Lighting().StepCount(), 5u);
}

TEST_F(KeyboardDeviceTest, ProfileInCustomModeUploadsItsGroupOnApply)
{
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    EditProfile([](Json::Value& s) {
        s["LightInfo"]["SelectItem"] = 19;
        s["CustomLightMode"]["CustomLightModeGroupIndex"] = 1;
        Json::Value& c = s["CustomLightMode"]["LightColorInfo"][1][64];
        c["Red"] = 11;
        c["Green"] = 22;
        c["Blue"] = 33;
        c["Alpha"] = 255;
    });
    const uint32_t uploads = m_kb->Firmware().CommandCount(0x0B);
    m_dev.LoadProfile();
    EXPECT_EQ(m_dev.Lighting().Mode(), 19);
    EXPECT_GT(m_kb->Firmware().CommandCount(0x0B), uploads);
    uint8_t led = 255;
    for (const SSimKeyboardKey& k : SimKeyboardKeys())
        if (k.keyId == 64)
            led = k.led;
    EXPECT_EQ(m_kb->Firmware().ReadMemory(ESimMemory::CustomLighting, 3u * led, 3), (std::vector<uint8_t>{11, 22, 33}));
    EXPECT_TRUE(WaitFor([&] { return (m_dev.Lighting().Entry(64) & 0xFFFFFF) == (11u | 22u << 8 | 33u << 16); }));
}

}  // namespace
