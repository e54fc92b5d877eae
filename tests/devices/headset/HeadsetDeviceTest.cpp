// The headset device object against a simulated headset through the real
// command channel, with the simulated audio library: the light reports, the
// onboard light page, connecting, and the equaliser operations.
#include "../../sim/SimBusFixture.h"
#include "AudioSdkFixture.h"
#include "devices/headset/PelluxAV7420Device.h"
#include "devices/LightingTables.h"
#include "sim/SimFirmwareFacts.h"

#include <gtest/gtest.h>

namespace {

using HeadsetLighting::BuildReports;
using HeadsetLighting::Report;

// The simulated headset is plugged in by cable before each test, and the device gets its folder,
// light config name, model number and default light count. No audio library is attached until
// UseLibrary is called.
class HeadsetDevice : public CSimBusTest {
protected:
    void SetUp() override
    {
        CSimBusTest::SetUp();
        m_sim = &Add(ESimKind::Headset);
        ASSERT_TRUE(m_sim->PlugCable());
        m_dev.SetDeviceFolderName(L"HD");
        m_dev.SetLightConfigName(L"halvo_light");
        m_dev.SetModelNumber(3);
        m_dev.SetLightCount(CPelluxAV7420Device::DefaultLightCount());
        m_dev.SetMessageSink([this](const std::wstring& text, bool) { m_messages.push_back(text); });
    }
    // Device threads stop before the bus is torn down, so none is still sending over it.
    void TearDown() override
    {
        m_dev.StopThreads();
        CSimBusTest::TearDown();
    }
    bool Open() { return OpenChannel(m_dev.Channel(), *m_sim, ESimRoute::Cable); }
    void UseLibrary()
    {
        m_audio = std::make_unique<CHeadsetAudio>();
        ASSERT_TRUE(m_audio->Load(CAudioSdk::ELibrary::Simulated));
        m_dev.SetAudio(m_audio.get());
    }
    // The first entry of the profile's "Device" array, where the device stores its audio state and
    // equaliser curves.
    Json::Value Section() { return CJsonFile().ReadJsonValue(m_dev.GetProfileFileName())["Device"][0]; }

    CTempHome m_home;
    CSimDevice* m_sim = nullptr;
    std::unique_ptr<CHeadsetAudio> m_audio;
    CPelluxAV7420Device m_dev;
    std::vector<std::wstring> m_messages;
};

// Each colour is value × level / 256: level 128 turns red 10i into 5i, green 255 into 127 and blue
// i into i/2. The full-white entry 12 comes to 254 and is capped at 247.
TEST(HeadsetLightReports, TwelveReportsPerColourAndTargetLowSlotsThenHigh)
{
    std::array<uint32_t, HeadsetLighting::kLeds> entries{};
    for (int i = 0; i < HeadsetLighting::kLeds; ++i)
        entries[static_cast<size_t>(i)] = CLightEngine::Pack(static_cast<uint8_t>(10 * i), 255, static_cast<uint8_t>(i), 128);
    entries[12] = CLightEngine::Pack(255, 255, 255, 255);  // capped at 247
    const auto reports = BuildReports(entries);
    auto expect = [](uint8_t target, uint8_t reg, std::vector<uint8_t> data) {
        Report r{};
        r[0] = 0xFF;
        r[1] = target;
        r[2] = reg;
        std::copy(data.begin(), data.end(), r.begin() + 4);
        return r;
    };
    // Reports go colour by colour (red, green, blue). Within a colour, target 0x22 comes before
    // 0x44, and the low report (registers 0xAA..0xAC, slots 0..6) comes before the high one
    // (0xAD..0xAF, slots 7..12). Each starts with 0xFF, target and register, and its data begins
    // at byte 4.
    const std::vector<uint8_t> redLow = {0, 5, 10, 15, 20, 25, 30}, redHigh = {35, 40, 45, 50, 55, 247};
    const std::vector<uint8_t> greenLow(7, 127), greenHigh = {127, 127, 127, 127, 127, 247};
    const std::vector<uint8_t> blueLow = {0, 0, 1, 1, 2, 2, 3}, blueHigh = {3, 4, 4, 5, 5, 247};
    const Report expected[12] = {
        expect(0x22, 0xAA, redLow),   expect(0x22, 0xAD, redHigh),   expect(0x44, 0xAA, redLow),   expect(0x44, 0xAD, redHigh),
        expect(0x22, 0xAB, greenLow), expect(0x22, 0xAE, greenHigh), expect(0x44, 0xAB, greenLow), expect(0x44, 0xAE, greenHigh),
        expect(0x22, 0xAC, blueLow),  expect(0x22, 0xAF, blueHigh),  expect(0x44, 0xAC, blueLow),  expect(0x44, 0xAF, blueHigh),
    };
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ(reports[i], expected[i]) << "report " << i;
}

// A changed frame sends all 12 reports, and both targets end with the same colours, scaled by
// level 255 as value × 255 / 256 (0x40 becomes 0x3F).
TEST_F(HeadsetDevice, AChangedFrameReachesBothTargetsAndAStillFrameSendsNothing)
{
    ASSERT_TRUE(Open());
    for (int i = 0; i < 13; ++i)
        m_dev.SetLedEntry(i, CLightEngine::Pack(static_cast<uint8_t>(200 - i), static_cast<uint8_t>(i), 0x40, 255));
    m_dev.PushLightFrame();
    ASSERT_TRUE(m_dev.WaitReportsIdle(2000));
    EXPECT_EQ(m_sim->Firmware().LightReportCount(), 12u);
    for (int target = 0; target < 2; ++target)
        for (int i = 0; i < 13; ++i) {
            const auto rgb = m_sim->Firmware().HeadsetSlotColour(target, i);
            EXPECT_EQ(rgb, (std::array<uint8_t, 3>{static_cast<uint8_t>((200 - i) * 255 / 256),
                                                    static_cast<uint8_t>(i * 255 / 256), 0x3F}))
                << "target " << target << " slot " << i;
        }
    // Unchanged frames send nothing, so the count stays at 12.
    for (int n = 0; n < 5; ++n)
        m_dev.PushLightFrame();
    ASSERT_TRUE(m_dev.WaitReportsIdle(2000));
    EXPECT_EQ(m_sim->Firmware().LightReportCount(), 12u);
    // Changing a single LED sends the full set of 12 again, for a total of 24.
    m_dev.SetLedEntry(4, 0);
    m_dev.PushLightFrame();
    ASSERT_TRUE(m_dev.WaitReportsIdle(2000));
    EXPECT_EQ(m_sim->Firmware().LightReportCount(), 24u);
    EXPECT_EQ(m_sim->Firmware().HeadsetSlotColour(1, 4), (std::array<uint8_t, 3>{0, 0, 0}));
    // Host lighting off: nothing is sent.
    m_dev.SetHostLighting(false);
    m_dev.SetLedEntry(4, CLightEngine::Pack(1, 2, 3, 255));
    m_dev.PushLightFrame();
    ASSERT_TRUE(m_dev.WaitReportsIdle(2000));
    EXPECT_EQ(m_sim->Firmware().LightReportCount(), 24u);
}

// The active page is byte 0 of the parameters, and page 1's block lies at offset 64 (page 0's at
// offset 0). ReadLightPage adopts the mode code, brightness and speed from that block, with the
// stored 1 read as speed 3.
TEST_F(HeadsetDevice, LightPageIsReadWithItsModeIndexAndSpeedAndWrittenBackAsCodes)
{
    ASSERT_TRUE(Open());
    m_dev.LoadNameLists();
    // Page 1 active, its light: mode code 6, brightness 3, stored speed 1 (speed 3), red.
    std::vector<uint8_t> page(21, 0);
    page[1] = 6;
    page[2] = 3;
    page[3] = 1;
    page[5] = 0;
    page[6] = 0xFF;
    m_sim->Firmware().PresetMemory(ESimMemory::Parameters, 64, page);
    m_sim->Firmware().PresetMemory(ESimMemory::Parameters, 0, std::vector<uint8_t>{1});
    ASSERT_EQ(m_dev.ReadLightPage(), 1);
    const auto& adopted = m_dev.AdoptedLightPage();
    EXPECT_EQ(adopted[0], 1);
    EXPECT_EQ(adopted[1], 6);
    EXPECT_EQ(adopted[2], 3);
    EXPECT_EQ(adopted[3], 3);
    EXPECT_EQ(adopted[6], 0xFF);

    // The write goes to offset 0 and keeps the active page in byte 0. The commands with codes 0x01
    // and 0x02 are each sent once.
    ASSERT_EQ(m_dev.WriteConfigBlock(0, 0, 0, 0, 0), 1);
    const auto written = m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 0, 21);
    EXPECT_EQ(written[0], 1);  // the active page stays
    EXPECT_EQ(written[1], 6);
    EXPECT_EQ(written[3], 1);  // stored as 4 - speed again
    EXPECT_EQ(written[6], 0xFF);
    EXPECT_EQ(m_sim->Firmware().CommandCount(0x01), 1u);
    EXPECT_EQ(m_sim->Firmware().CommandCount(0x02), 1u);
}

// With no earlier read, the write reads the page first, so the headset's bytes 9..20 go back
// unchanged and only the light set through SetLightInfo differs.
TEST_F(HeadsetDevice, AWriteBeforeAnyReadKeepsTheHeadsetsOwnPageBytes)
{
    ASSERT_TRUE(Open());
    m_dev.LoadNameLists();
    // Page 0 active; bytes 9..20 are the headset's own, never sent by the host.
    std::vector<uint8_t> page(21, 0);
    for (size_t i = 9; i < 21; ++i)
        page[i] = static_cast<uint8_t>(0xA0 + i);
    m_sim->Firmware().PresetMemory(ESimMemory::Parameters, 0, page);

    ::LightRecord light = m_dev.LightRecord();
    light.SelectItem = 1;
    light.Light = 2;
    const auto w = light.ToWords();
    m_dev.SetLightInfo(w[0], w[1], w[2], w[3]);
    ASSERT_EQ(m_dev.WriteConfigBlock(0, 0, 0, 0, 0), 1);

    const auto written = m_sim->Firmware().ReadMemory(ESimMemory::Parameters, 0, 21);
    for (size_t i = 9; i < 21; ++i)
        EXPECT_EQ(written[i], page[i]) << "byte " << i;
    EXPECT_EQ(written[2], 2) << "the light itself is written";

    // A channel that cannot read the page writes nothing.
    CPelluxAV7420Device fresh;
    EXPECT_NE(fresh.WriteConfigBlock(0, 0, 0, 0, 0), 1);
}

// Connecting starts the library and reads volume 0.35 as MicInValue 35 and 0.65 as MicMoniterValue
// 65, with AAMuteControl 0 giving MicMoniterSelect 1. It also stores these values under
// SystemSetStages in the profile.
TEST_F(HeadsetDevice, ConnectStartsTheLibraryReadsTheAudioStateAndStoresIt)
{
    Json::Value props;
    props["2"]["VolumeScalarControl"] = 0.35;
    props["2"]["MuteControl"] = 0;
    props["2"]["AAVolumeScalarControl"] = 0.65;
    props["2"]["AAMuteControl"] = 0;
    WriteSimAudio(StandardEndpoints(), 0, props);
    UseLibrary();
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    EXPECT_TRUE(m_audio->IsStarted());
    EXPECT_EQ(m_dev.AudioState().MicInValue, 35);
    EXPECT_EQ(m_dev.AudioState().MicMoniterValue, 65);
    EXPECT_EQ(m_dev.AudioState().MicMoniterSelect, 1);
    const Json::Value stages = Section()["SystemSetStages"];
    EXPECT_EQ(stages["MicInValue"].asInt(), 35);
    EXPECT_EQ(stages["MicMoniterValue"].asInt(), 65);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(HeadsetDevice, APresetAfterABandMoveOverwritesEveryBand)
{
    WriteSimAudio(StandardEndpoints());
    UseLibrary();
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    m_dev.SelectPreset(4);
    m_dev.SetBand(3, 17);
    // Moving one band after selecting preset 4 changes EqType to 13 and writes only that slider.
    EXPECT_EQ(m_dev.AudioState().EqType, 13);
    EXPECT_EQ(SimAudioValue(1, "EQ_Slider3"), 17.0);
    // Preset 9 uses PresetCurves()[8], so presets count from 1. Selecting it writes all ten
    // sliders, and the profile keeps the curve under EQHzValueInfo[9].
    m_dev.SelectPreset(9);
    EXPECT_EQ(m_dev.AudioState().EqType, 9);
    const CHeadsetAudio::Curve& nine = CHeadsetAudio::PresetCurves()[8];
    EXPECT_EQ(m_dev.CurrentCurve(), nine);
    for (int b = 0; b < 10; ++b)
        EXPECT_EQ(SimAudioValue(1, ("EQ_Slider" + std::to_string(b + 1)).c_str()), nine[static_cast<size_t>(b)]);
    const Json::Value section = Section();
    EXPECT_EQ(section["SystemSetStages"]["EqType"].asInt(), 9);
    EXPECT_EQ(section["EQHzValueInfo"][9][3]["value"].asInt(), nine[3]);
}

// The recording word 3 carries only two of the four bits in RecordingFeatures' 0xF, so monitor
// calls fail and leave AudioState as it was. The microphone level reaches the library as 64 / 100.
TEST_F(HeadsetDevice, AFailedMuteChangesNothingAndTheMicrophoneLevelIsStored)
{
    // No monitor on this endpoint: its switch and level fail.
    WriteSimAudio({{0, 1, 1, 1, PlaybackFeatures()}, {1, 2, 2, 1, "3,0,0,0,0,0,0"}});
    UseLibrary();
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    const SAudioState before = m_dev.AudioState();
    EXPECT_FALSE(m_dev.ToggleMonitor());
    EXPECT_FALSE(m_dev.SetMonitorLevel(10));
    EXPECT_EQ(m_dev.AudioState(), before);
    EXPECT_TRUE(m_dev.SetMicLevel(64));
    EXPECT_TRUE(m_dev.ToggleMic());
    EXPECT_EQ(m_dev.AudioState().MicInValue, 64);
    EXPECT_EQ(m_dev.AudioState().MicInSelect, before.MicInSelect ? 0 : 1);
    EXPECT_EQ(Section()["SystemSetStages"]["MicInValue"].asInt(), 64);
    EXPECT_NEAR(*SimAudioValue(2, "VolumeScalarControl"), 0.64, 1e-6);
}

// Each mode of the preview is checked on its own, since SetLight replaces the record each time.
TEST_F(HeadsetDevice, PreviewStepsWaveFlowAndStillModes)
{
    CHeadsetPreview& p = m_dev.Preview();
    LightRecord light;
    light.Light = 4;
    light.MultiColor = 1;
    light.Fx = 1;
    light.SelectItem = CHeadsetPreview::kWave;
    p.SetLight(light);
    p.Step(0);
    // Phase 1: LED i shows wheel entry 2 + 16 i at full level.
    for (int i = 0; i < 13; ++i) {
        // The wheel has 192 entries, and LED i starts 16 entries after LED i - 1, from entry 2.
        const SRgb c = LightingTables::ColourWheel[(2 + 16 * i) % 192];
        EXPECT_EQ(m_dev.GetLedEntry(i), CLightEngine::Pack(c.red, c.green, c.blue, 255)) << i;
    }
    // Flow by LED: the lit place moves one LED per two steps.
    light.SelectItem = CHeadsetPreview::kFlowByLed;
    light.MultiColor = 0;
    light.Red = 255;
    p.SetLight(light);
    p.Step(0);
    // At step 0 the top byte of LED 0 is high and that of LED 5 is 0.
    EXPECT_GT(m_dev.GetLedEntry(0) >> 24, 200u);
    EXPECT_EQ(m_dev.GetLedEntry(5) >> 24, 0u);
    // Steady: one step, then the picture is still.
    light.SelectItem = CHeadsetPreview::kSteady;
    // In steady mode Pass returns false once the picture has stopped changing, and the loop exits
    // at the first such step.
    light.Light = 2;
    p.SetLight(light);
    m_dev.SetLightInfo(light.ToWords()[0], light.ToWords()[1], light.ToWords()[2], light.ToWords()[3]);
    bool still = false;
    for (uint32_t t = 1; t < 100 && !still; ++t)
        still = !p.Pass(t);
    EXPECT_TRUE(still);
    EXPECT_EQ(m_dev.GetLedEntry(7), CLightEngine::Pack(255, 0, 0, 135));
}

} // namespace
