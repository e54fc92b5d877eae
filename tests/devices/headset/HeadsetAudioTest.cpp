// The library start and the audio operations against the simulated audio
// library loaded from the SDK/ folder beside the test program.
#include "AudioSdkFixture.h"
#include "platform/StringConv.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Each test gets a temporary home where SimAudio.json is written, and messages from a start are
// collected in m_messages across every start in the test.
class HeadsetAudio : public ::testing::Test {
protected:
    // A fresh session of the simulated library (the library itself stays
    // loaded; its start reads the state file again).
    CHeadsetAudio& Start(SAudioState& state)
    {
        // Replacing m_audio ends the previous session before the next one loads, so a test can
        // rewrite the state file and start again.
        m_audio = std::make_unique<CHeadsetAudio>();
        EXPECT_TRUE(m_audio->Load(CAudioSdk::ELibrary::Simulated));
        m_audio->Start(state, [this](const std::wstring& text) { m_messages.push_back(text); });
        return *m_audio;
    }

    CTempHome m_home;
    std::unique_ptr<CHeadsetAudio> m_audio;
    std::vector<std::wstring> m_messages;
};

// Playback goes to the first enabled endpoint of type 1, then type 12, then 7, then 4. In case
// two, handle 11 has type 1 but is disabled, so handle 13 (type 12) beats handle 12 (type 7). In
// the last case, type 3 and a disabled type 12 leave no choice, and the handle is 0.
TEST_F(HeadsetAudio, PlaybackEndpointIsTheFirstEnabledOfTypeOneThenTwelveSevenFour)
{
    struct Case {
        std::vector<SSimEndpoint> playback;
        int chosenHandle;  // 0: none
    };
    const std::string f = PlaybackFeatures();
    const Case cases[] = {
        {{{0, 11, 4, 1, f}, {0, 12, 1, 1, f}}, 12},
        {{{0, 11, 1, 0, f}, {0, 12, 7, 1, f}, {0, 13, 12, 1, f}}, 13},  // no enabled type 1: type 12
        {{{0, 11, 4, 1, f}, {0, 12, 7, 1, f}}, 12},
        {{{0, 11, 4, 1, f}}, 11},
        {{{0, 11, 3, 1, f}, {0, 12, 12, 0, f}}, 0},
    };
    for (const Case& c : cases) {
        std::vector<SSimEndpoint> all = c.playback;
        // Every case adds the same recording endpoint with handle 2, so only the playback choice
        // varies.
        all.push_back({1, 2, 2, 1, RecordingFeatures()});
        WriteSimAudio(all);
        SAudioState state;
        CHeadsetAudio& audio = Start(state);
        EXPECT_EQ(audio.Playback().handle, c.chosenHandle);
        EXPECT_EQ(audio.Recording().handle, 2);
        // Every playback property works exactly when an endpoint was chosen.
        EXPECT_EQ(audio.SetBand(3, 5), c.chosenHandle != 0);
    }
}

// Recording goes to the first endpoint of type 2, so handle 5 (type 3) is passed over for handle
// 6. Fields 0, 4 and 6 of a feature text become the three words ("7,1,2,3,40,5,60" gives 7, 40,
// 60), and 131072 in the first recording word makes the voice changer available.
TEST_F(HeadsetAudio, RecordingEndpointIsTheFirstOfTypeTwoAndFeatureWordsAreFieldsZeroFourSix)
{
    WriteSimAudio({{0, 1, 1, 1, "7,1,2,3,40,5,60"}, {1, 5, 3, 1, "1,0,0,0,0,0,0"}, {1, 6, 2, 1, "131072,9,9,9,8,9,7"}});
    SAudioState state;
    CHeadsetAudio& audio = Start(state);
    EXPECT_EQ(audio.Recording().handle, 6);
    EXPECT_EQ(audio.PlaybackFeatures(), (std::array<int32_t, 3>{7, 40, 60}));
    EXPECT_EQ(audio.RecordingFeatures(), (std::array<int32_t, 3>{131072, 8, 7}));
    EXPECT_TRUE(audio.IsVoiceChangerAvailable());
    EXPECT_TRUE(m_messages.empty());
}

// Init result 3 and a six-field feature text each produce their own message, with the init failure
// first.
TEST_F(HeadsetAudio, SixFieldFeatureTextShowsItsMessageAndAFailedInitShowsItsOwn)
{
    WriteSimAudio({{0, 1, 1, 1, "0,0,0,0,0,0"}, {1, 2, 2, 1, RecordingFeatures()}}, 3);
    SAudioState state;
    Start(state);
    EXPECT_EQ(m_messages, (std::vector<std::wstring>{L"ConfLibInit called failed!", L"UpdateAPOAvailable failed!"}));
}

// MicInValue is the volume scalar in percent (0.42 gives 42). A select is the inverse of its mute
// (MuteControl 1 gives MicInSelect 0), and MagicType is the library's selection plus one (2 gives
// 3). Without the voice changer the caller's MagicEnable stays 1.
TEST_F(HeadsetAudio, StartReadsTheDriversStateAndAVoiceChangerlessEndpointKeepsMagicEnable)
{
    Json::Value props;
    props["2"]["VolumeScalarControl"] = 0.42;
    props["2"]["MuteControl"] = 1;
    props["2"]["AAVolumeScalarControl"] = 0.3;
    props["2"]["AAMuteControl"] = 0;
    props["2"]["Enable_MAGICVOICE"] = 0;
    props["2"]["MagicVoice_Selection"] = 2;
    WriteSimAudio(StandardEndpoints(false), 0, props);
    SAudioState state;
    state.MagicEnable = 1;
    CHeadsetAudio& audio = Start(state);
    EXPECT_FALSE(audio.IsVoiceChangerAvailable());
    EXPECT_EQ(state.MagicEnable, 1);
    EXPECT_EQ(state.MagicType, 3);
    EXPECT_EQ(state.MicInValue, 42);
    EXPECT_EQ(state.MicInSelect, 0);
    EXPECT_EQ(state.MicMoniterValue, 30);
    EXPECT_EQ(state.MicMoniterSelect, 1);

    // With the changer available the library's switch wins.
    WriteSimAudio(StandardEndpoints(true), 0, props);
    SAudioState again;
    again.MagicEnable = 1;
    Start(again);
    EXPECT_EQ(again.MagicEnable, 0);
}

// At start, each property the library cannot return is written as 0 and present ones are left
// alone. So slider 4 keeps 9, slider 5, Enable_RFX_GFX and MagicVoice_Selection appear as 0, and
// the volume stays 0.6.
TEST_F(HeadsetAudio, InitialisationWritesZeroWhereAGetFailsAndKeepsTheRest)
{
    Json::Value props;
    props["1"]["EQ_Slider4"] = 9;
    props["2"]["VolumeScalarControl"] = 0.6;
    WriteSimAudio(StandardEndpoints(), 0, props);
    SAudioState state;
    Start(state);
    EXPECT_EQ(SimAudioValue(1, "EQ_Slider4"), 9.0);
    EXPECT_EQ(SimAudioValue(1, "EQ_Slider5"), 0.0);
    EXPECT_EQ(SimAudioValue(1, "Enable_RFX_GFX"), 0.0);
    EXPECT_EQ(SimAudioValue(2, "MagicVoice_Selection"), 0.0);
    EXPECT_DOUBLE_EQ(*SimAudioValue(2, "VolumeScalarControl"), 0.6);
}

// Every setter lands in the state file, so a new session reads it back. Enabling the voice changer
// leaves Enable_MICECHO at 0, applying a curve turns Enable_EQ_GFX on, and the curve read back
// ends in the -4 given to band 10.
TEST_F(HeadsetAudio, OperationsReachTheLibraryAndSurviveANewSession)
{
    WriteSimAudio(StandardEndpoints());
    SAudioState state;
    CHeadsetAudio& audio = Start(state);
    ASSERT_TRUE(audio.SetMicLevel(57));
    EXPECT_EQ(audio.MicLevelText(), "-19.78");
    ASSERT_TRUE(audio.SetMicMuted(true));
    ASSERT_TRUE(audio.SetMonitorLevel(25));
    ASSERT_TRUE(audio.ApplyCurve(CHeadsetAudio::PresetCurves()[1]));
    ASSERT_TRUE(audio.SetBand(10, -4));
    ASSERT_TRUE(audio.SetVoiceChanger(true));
    ASSERT_TRUE(audio.SelectVoice(4));
    // Voices run 1..4, and 5 is refused.
    EXPECT_FALSE(audio.SelectVoice(5));
    EXPECT_EQ(SimAudioValue(2, "Enable_MICECHO"), 0.0);
    EXPECT_EQ(SimAudioValue(1, "Enable_EQ_GFX"), 1.0);

    SAudioState after;
    CHeadsetAudio::Curve curve{};
    Start(after).ReadState(after, &curve);
    EXPECT_EQ(after.MicInValue, 57);
    EXPECT_EQ(after.MicInSelect, 0);
    EXPECT_EQ(after.MicMoniterValue, 25);
    EXPECT_EQ(after.MagicEnable, 1);
    EXPECT_EQ(after.MagicType, 4);
    EXPECT_EQ(curve, (CHeadsetAudio::Curve{7, 11, 6, -3, -11, -1, 6, 13, 6, -4}));
}

// Each damaged state (truncated JSON, an array at the root, a non-array Endpoints, an array
// Properties) is moved unchanged to ".corrupt", and a fresh state with an Endpoints array is
// written in its place, so operations still succeed.
TEST_F(HeadsetAudio, ADamagedDriverStateIsSetAsideAndTheDefaultsWrittenBesideIt)
{
    const std::string path = ToUtf8(SimAudioPath());
    for (const char* damaged : {"{\"Endpoints\": [", "[1, 2]", "{\"Endpoints\": 5}", "{\"Properties\": []}"}) {
        // Both files are removed first, so each case's ".corrupt" holds only that case's text.
        std::remove(path.c_str());
        std::remove((path + ".corrupt").c_str());
        WriteFileBytes(path, damaged);
        SAudioState state;
        CHeadsetAudio& audio = Start(state);
        ASSERT_TRUE(audio.SetMicLevel(40)) << damaged;
        EXPECT_EQ(ReadFileBytes(path + ".corrupt"), damaged);
        EXPECT_TRUE(CJsonFile().ReadJsonValue(SimAudioPath())["Endpoints"].isArray()) << damaged;
    }
    // A good state is read, not set aside.
    std::remove((path + ".corrupt").c_str());
    SAudioState state;
    Start(state);
    EXPECT_TRUE(ReadFileBytes(path + ".corrupt").empty());
}

// After a failed LoadFile there is no library: Start leaves the caller's state as it was and sends
// no message, and every setter returns false.
TEST_F(HeadsetAudio, WithoutALibraryEveryOperationFailsAndNothingIsShown)
{
    auto audio = std::make_unique<CHeadsetAudio>();
    EXPECT_FALSE(audio->Sdk().LoadFile(m_home.WPath() + L"SDK/osConfLib-missing.so"));
    SAudioState state;
    state.MicInValue = 33;
    audio->Start(state, [this](const std::wstring& t) { m_messages.push_back(t); });
    EXPECT_FALSE(audio->SetMicLevel(50));
    EXPECT_FALSE(audio->SetBand(1, 1));
    EXPECT_EQ(state.MicInValue, 33);
    EXPECT_TRUE(m_messages.empty());
}

// ParseFeatures needs at least seven fields and rejects an empty text. Empty or non-numeric fields
// count as 0, and fields past the seventh are ignored. ParseNumber accepts surrounding whitespace
// but rejects trailing text, an empty string and "nan".
TEST(HeadsetAudioText, FeatureWordsAndNumbers)
{
    EXPECT_EQ(CHeadsetAudio::ParseFeatures("1,2,3,4,5,6,7"), (std::array<int32_t, 3>{1, 5, 7}));
    EXPECT_EQ(CHeadsetAudio::ParseFeatures("131072,,,,x,,9,10"), (std::array<int32_t, 3>{131072, 0, 9}));
    EXPECT_FALSE(CHeadsetAudio::ParseFeatures("1,2,3,4,5,6"));
    EXPECT_FALSE(CHeadsetAudio::ParseFeatures(""));
    EXPECT_EQ(CHeadsetAudio::ParseNumber("-12.50"), -12.5);
    EXPECT_EQ(CHeadsetAudio::ParseNumber(" 3 \n"), 3.0);
    EXPECT_FALSE(CHeadsetAudio::ParseNumber("3dB"));
    EXPECT_FALSE(CHeadsetAudio::ParseNumber(""));
    EXPECT_FALSE(CHeadsetAudio::ParseNumber("nan"));
}

} // namespace
