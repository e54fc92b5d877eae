// The ALSA library through its entry points, against a user-space mixer: an
// external ALSA control plugin with the elements of a USB headset card (this
// machine has no sound card, and snd-dummy needs a kernel module). The
// library is a build of the shipped one that opens that control device
// instead of looking for the headset's card.
#include "TestSupport.h"
#include "audiosdk/OsConfApi.h"
#include "devices/headset/HeadsetAudio.h"
#include "platform/StringConv.h"
#include "platform/SystemFolders.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>

namespace {

class AlsaLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string folder = ToUtf8(GetProgramFolder()) + "SDK-test/";
        // ALSA's configuration for this process: the plugin as a control device.
        const std::string conf = m_home.Path() + "/asound.conf";
        std::ofstream(conf) << "ctl.vantolitest { type vantolitest }\n"
                            << "ctl_type.vantolitest { lib \"" << folder << "alsa-test-mixer.so\" }\n";
        setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
        m_library = folder + "osConfLib-alsa-test.so";
        m_handle = dlopen(m_library.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr) << dlerror();
        auto use = reinterpret_cast<void (*)(const char*)>(dlsym(m_handle, "VantoliAlsaUseDeviceForTest"));
        ASSERT_NE(use, nullptr);
        use("vantolitest");
        ASSERT_TRUE(m_audio.Sdk().LoadFile(FromUtf8(m_library)));
    }
    void TearDown() override
    {
        if (m_handle)
            dlclose(m_handle);
        unsetenv("ALSA_CONFIG_PATH");
    }
    // The plugin's element value (the plugin is loaded by ALSA in this process).
    long Mixer(const char* name)
    {
        void* plugin = dlopen((ToUtf8(GetProgramFolder()) + "SDK-test/alsa-test-mixer.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!plugin)
            return -2000;
        auto value = reinterpret_cast<long (*)(const char*)>(dlsym(plugin, "VantoliTestMixerValue"));
        const long v = value ? value(name) : -3000;
        dlclose(plugin);
        return v;
    }

    CTempHome m_home;
    std::string m_library;
    void* m_handle = nullptr;
    CHeadsetAudio m_audio;
    std::vector<std::wstring> m_messages;
};

TEST_F(AlsaLibrary, StartReadsTheCardsMicrophoneAndMonitorAndReportsNoEqualiserOrVoiceChanger)
{
    SAudioState state;
    state.MagicEnable = 1;
    m_audio.Start(state, [this](const std::wstring& t) { m_messages.push_back(t); });
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(m_audio.Playback().type, kOsTypeHeadsetPlayback);
    EXPECT_EQ(m_audio.Recording().type, kOsTypeRecording);
    EXPECT_EQ(m_audio.RecordingFeatures()[0],
              kOsFeatureVolume | kOsFeatureMute | kOsFeatureMonitorVolume | kOsFeatureMonitorMute);
    EXPECT_EQ(m_audio.PlaybackFeatures()[0], 0);
    EXPECT_FALSE(m_audio.IsVoiceChangerAvailable());
    // The plugin starts with the microphone at 23 of 46, on; monitor 10 of 31, off.
    EXPECT_EQ(state.MicInValue, 50);
    EXPECT_EQ(state.MicInSelect, 1);
    EXPECT_EQ(state.MicMoniterValue, 32);
    EXPECT_EQ(state.MicMoniterSelect, 0);
    EXPECT_EQ(state.MagicEnable, 1);
    EXPECT_EQ(m_audio.MicLevelText(), "-23.00");
    EXPECT_EQ(m_audio.MonitorLevelText(), "-21.00");
}

TEST_F(AlsaLibrary, MicrophoneAndMonitorChangesReachTheMixerAndTheRestIsKept)
{
    SAudioState state;
    m_audio.Start(state, nullptr);
    ASSERT_TRUE(m_audio.SetMicLevel(100));
    EXPECT_EQ(Mixer("Mic Capture Volume"), 46);
    EXPECT_EQ(m_audio.MicLevelText(), "0.00");
    ASSERT_TRUE(m_audio.SetMicLevel(25));
    EXPECT_EQ(Mixer("Mic Capture Volume"), 12);
    ASSERT_TRUE(m_audio.SetMicMuted(true));
    EXPECT_EQ(Mixer("Mic Capture Switch"), 0);
    ASSERT_TRUE(m_audio.SetMonitorLevel(100));
    EXPECT_EQ(Mixer("Mic Playback Volume"), 31);
    ASSERT_TRUE(m_audio.SetMonitorMuted(false));
    EXPECT_EQ(Mixer("Mic Playback Switch"), 1);
    // The card's own volume is never touched.
    EXPECT_EQ(Mixer("PCM Playback Volume"), 70);

    // Equaliser and voice changer: accepted and kept, read back as set.
    ASSERT_TRUE(m_audio.ApplyCurve(CHeadsetAudio::PresetCurves()[0]));
    ASSERT_TRUE(m_audio.SelectVoice(2));
    SAudioState again;
    CHeadsetAudio::Curve curve{};
    m_audio.ReadState(again, &curve);
    EXPECT_EQ(curve, CHeadsetAudio::PresetCurves()[0]);
    EXPECT_EQ(again.MagicType, 2);
    EXPECT_EQ(again.MicInValue, 26);  // 12 of 46 steps
    EXPECT_EQ(again.MicInSelect, 0);
    EXPECT_EQ(again.MicMoniterValue, 100);
    EXPECT_EQ(again.MicMoniterSelect, 1);
}

}  // namespace
