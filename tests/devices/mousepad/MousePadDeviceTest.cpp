// The mousepad device object against a simulated mousepad through the real
// command channel: the pad wave and the step periods of its preview, the
// colours streamed to the pad, the onboard light page both ways, the status
// poll and the profile. Files go to a temporary home.
#include "MousePadDeviceFixture.h"
#include "devices/OnboardLightPage.h"
#include "profiles/DataFolders.h"

#include <gtest/gtest.h>

namespace {

using LightingTables::ColourWheel;
using LightingTables::WaveTable;

std::vector<uint8_t> Bytes(const OnboardLightPage::Page& p) { return {p.begin(), p.end()}; }

TEST(OnboardLightPageCodec, ModeIndexAndSpeedBothWaysOtherBytesAsRead)
{
    const std::vector<int> values = {10, 11, 12, 13, 20};
    struct Case {
        uint8_t storedMode, storedSpeed;
        uint8_t heldMode, heldSpeed;
    };
    for (const Case& c : std::initializer_list<Case>{
             {13, 1, 3, 3},      // a listed code becomes its index
             {10, 4, 0, 0},
             {0x2A, 0, 0x2A, 4}, // a code the list lacks is kept as read
         }) {
        uint8_t raw[OnboardLightPage::kReadSize] = {};
        for (size_t i = 0; i < OnboardLightPage::kReadSize; ++i)
            raw[i] = static_cast<uint8_t>(0x40 + i);
        raw[1] = c.storedMode;
        raw[3] = c.storedSpeed;
        const OnboardLightPage::Page held = OnboardLightPage::Adopt(raw, 2, values);
        EXPECT_EQ(held[0], 2);
        EXPECT_EQ(held[1], c.heldMode);
        EXPECT_EQ(held[3], c.heldSpeed);
        const OnboardLightPage::Page wire = OnboardLightPage::Encode(held, values);
        EXPECT_EQ(wire[1], c.storedMode);
        EXPECT_EQ(wire[3], c.storedSpeed);
        for (size_t i : {2, 4, 5, 6, 7, 8, 9, 15, 20}) {
            EXPECT_EQ(held[i], raw[i]) << i;
            EXPECT_EQ(wire[i], raw[i]) << i;
        }
    }
}

TEST(OnboardLightPageCodec, TheLightGoesIntoThePageAndBackLeavingTheRestAlone)
{
    OnboardLightPage::Page page{};
    for (size_t i = 0; i < page.size(); ++i)
        page[i] = static_cast<uint8_t>(0x80 + i);
    LightRecord light;
    light.SelectItem = 5;
    light.Light = 3;
    light.Speed = 1;
    light.Fx = 9;
    light.MultiColor = 1;
    light.Red = 0x11;
    light.Green = 0x22;
    light.Blue = 0x33;
    light.LEDOFF = 1;
    OnboardLightPage::TakeLight(page, light);
    EXPECT_EQ(Bytes(page), (std::vector<uint8_t>{0x80, 5, 3, 1, 0x84, 1, 0x11, 0x22, 0x33, 0x89, 0x8A, 0x8B, 0x8C,
                                                 0x8D, 0x8E, 0x8F, 0x90, 0x91, 0x92, 0x93, 0x94}));

    // Back: the page's fields replace the record's, Fx and the rest stay.
    page[OnboardLightPage::kMode] = 7;
    page[OnboardLightPage::kSpeed] = 4;
    page[OnboardLightPage::kBlue] = 0x44;
    const LightRecord back = OnboardLightPage::WithPageLight(light, page);
    EXPECT_EQ(back.SelectItem, 7);
    EXPECT_EQ(back.Light, 3);
    EXPECT_EQ(back.Speed, 4);
    EXPECT_EQ(back.MultiColor, 1);
    EXPECT_EQ(back.Red, 0x11);
    EXPECT_EQ(back.Green, 0x22);
    EXPECT_EQ(back.Blue, 0x44);
    EXPECT_EQ(back.Fx, 9);
    EXPECT_EQ(back.LEDOFF, 1);
}

TEST_F(MousePadDeviceTest, PadWaveLedColoursAtThePhasesOfTheWave)
{
    ASSERT_TRUE(Open());
    m_dev.LoadProfile();
    struct Case {
        uint8_t fx, multi, light, red, green, blue;
        uint8_t phaseBefore, phaseAfter;
        std::vector<std::pair<int, std::array<int, 4>>> leds;
    };
    const SRgb own{200, 100, 50};
    auto wave = [&](int level, int w) { return Expect(own, level * WaveTable[static_cast<size_t>(w)] / 256); };
    const std::vector<Case> cases = {
        // Seven colours forward: phase 0 after the step puts LEDs 0, 1, 2 on
        // wheel entries 1, 8, 15; phase 190 puts LED 0 on 191 and LED 1 on 6.
        {1, 1, 4, 0, 0, 0, 191, 0, {{0, Expect(ColourWheel[1], 255)}, {1, Expect(ColourWheel[8], 255)},
                                    {2, Expect(ColourWheel[15], 255)}, {14, Expect(ColourWheel[99], 255)}}},
        {1, 1, 4, 0, 0, 0, 189, 190, {{0, Expect(ColourWheel[191], 255)}, {1, Expect(ColourWheel[6], 255)}}},
        // Backward from 0 wraps to 191; brightness 2 is level 135.
        {0, 1, 2, 0, 0, 0, 0, 191, {{0, Expect(ColourWheel[0], 135)}, {1, Expect(ColourWheel[7], 135)}}},
        // One colour: the wave table over 96 places scales brightness 3 (195).
        {1, 0, 3, 200, 100, 50, 95, 0, {{0, wave(195, 1)}, {1, wave(195, 8)}, {13, wave(195, 92)}, {14, wave(195, 3)}}},
        {0, 0, 4, 200, 100, 50, 0, 95, {{0, wave(255, 0)}, {2, wave(255, 14)}}},
    };
    m_dev.SetDirectStreaming(true);
    for (const Case& c : cases) {
        SetLight(CMousePadPreview::kWave, c.light, 4, c.fx, c.multi, c.red, c.green, c.blue);
        m_dev.Preview().SetPhase(c.phaseBefore);
        uint32_t now = 1000;
        ASSERT_EQ(PassesToStep(now), 7);
        EXPECT_EQ(m_dev.Preview().Phase(), c.phaseAfter);
        for (const auto& [led, expected] : c.leds)
            EXPECT_EQ(Entry(m_dev.GetLedEntry(led)), expected) << "LED " << led << " phase " << int(c.phaseAfter);
        // The frame reaches the pad: each colour scaled by its level.
        m_dev.PushLightFrame();
        const auto frame = m_pad->Firmware().ReadMemory(ESimMemory::StreamFrame, 0, 3 * kLights);
        for (const auto& [led, e] : c.leds)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(frame[static_cast<size_t>(3 * led + k)], e[static_cast<size_t>(k)] * e[3] >> 8) << led;
    }
}

TEST_F(MousePadDeviceTest, EachSpeedStepsEveryItsPeriodAndTheSequenceRunsOnEveryPass)
{
    m_dev.LoadProfile();
    uint32_t now = 1000;
    for (const auto& [speed, period] : std::initializer_list<std::pair<uint8_t, int>>{
             {0, 28}, {1, 23}, {2, 18}, {3, 13}, {4, 7}}) {
        for (uint8_t mode : {CMousePadPreview::kWave, CMousePadPreview::kSteady, CMousePadPreview::kFlowByPair}) {
            SetLight(mode, 4, speed, 1, 0, 255, 0, 0);
            EXPECT_EQ(PassesToStep(now), period) << int(speed) << " mode " << int(mode);
            EXPECT_EQ(PassesToStep(now), period) << int(speed) << " mode " << int(mode);
        }
    }
    // Mode 5 and codes past 8 play the saved light's sequence on every pass;
    // without a saved light the pad goes dark.
    for (uint8_t mode : {uint8_t(5), uint8_t(0x2A)}) {
        SetLight(CMousePadPreview::kSteady, 4, 0, 1, 0, 255, 0, 0);
        ASSERT_EQ(PassesToStep(now), 28);
        EXPECT_EQ(Entry(m_dev.GetLedEntry(3)), (std::array<int, 4>{255, 0, 0, 255}));
        SetLight(mode, 4, 0, 1, 0, 255, 0, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(m_dev.Preview().Pass(now++));
        for (int led = 0; led < kLights; ++led)
            EXPECT_EQ(m_dev.GetLedEntry(led), 0u) << led;
    }
}

TEST_F(MousePadDeviceTest, TheSavedLightOfTheModePlaysItsStepsAndThePerLedListDrawsOverIt)
{
    m_dev.LoadProfile();
    // Saved light 5 of the pad's list: steady green at brightness 4.
    const std::wstring folder = m_dev.UserFolder();
    Json::Value config;
    for (int i = 0; i < 6; ++i)
        config["LightInfo"][0][i]["LightName"] = "light " + std::to_string(i);
    config["LightInfo"][0][5]["Guid"] = "pad_green";
    ASSERT_EQ(CJsonFile().WriteJsonValue(folder + L"halvo_light.config", config), 0);
    Json::Value effect;
    Json::Value step;
    step["LEDREGMode"] = 1;
    step["LEDBrightness"] = 4;
    step["LEDSpeed"] = 4;
    step["green"] = 200;
    step["Time"] = 100000;
    effect["LEDEffectList"].append(step);
    ASSERT_EQ(CJsonFile().WriteJsonValue(folder + L"pad_green.light", effect), 0);
    // LED 4 has a steady blue of its own in the profile.
    EditProfile([](Json::Value& s) {
        Json::Value e;
        e["LEDREGMode"] = 1;
        e["LEDBrightness"] = 2;
        e["blue"] = 90;
        s["LightList"][4] = e;
    });
    m_dev.LoadProfile();
    SetLight(5, 4, 4, 1, 0, 0, 0, 0);
    EXPECT_EQ(m_dev.Preview().SequenceSize(), 1u);
    uint32_t now = 1000;
    for (int i = 0; i < 7; ++i)
        m_dev.Preview().Pass(now++);
    // Full intensity at brightness 4: 255 x 255 / 256.
    EXPECT_EQ(Entry(m_dev.GetLedEntry(0)), (std::array<int, 4>{0, 200, 0, 254}));
    EXPECT_EQ(Entry(m_dev.GetLedEntry(14)), (std::array<int, 4>{0, 200, 0, 254}));
    EXPECT_EQ(Entry(m_dev.GetLedEntry(4)), (std::array<int, 4>{0, 0, 90, 135}));
}

TEST_F(MousePadDeviceTest, FlowByPairLightsBothLedsOfAPairAndLeavesLedZeroDark)
{
    m_dev.LoadProfile();
    uint32_t now = 1000;
    // Fx 0: the pair ring turns towards higher positions; the first step
    // lights pair 0 (LEDs 1 and 14), the third pair 1 (LEDs 2 and 13).
    SetLight(CMousePadPreview::kFlowByPair, 4, 4, 0, 0, 10, 20, 30);
    ASSERT_EQ(PassesToStep(now), 7);
    const auto lit = Entry(m_dev.GetLedEntry(1));
    EXPECT_EQ(lit, Entry(m_dev.GetLedEntry(14)));
    EXPECT_EQ((std::array<int, 3>{lit[0], lit[1], lit[2]}), (std::array<int, 3>{10, 20, 30}));
    EXPECT_GT(lit[3], 0);
    EXPECT_EQ(Entry(m_dev.GetLedEntry(2))[3], 0);
    EXPECT_EQ(m_dev.GetLedEntry(0), 0u);
    ASSERT_EQ(PassesToStep(now), 7);
    ASSERT_EQ(PassesToStep(now), 7);
    EXPECT_GT(Entry(m_dev.GetLedEntry(2))[3], 0);
    EXPECT_EQ(Entry(m_dev.GetLedEntry(2)), Entry(m_dev.GetLedEntry(13)));
    EXPECT_LT(Entry(m_dev.GetLedEntry(1))[3], lit[3]);  // pair 0 fades
    EXPECT_EQ(m_dev.GetLedEntry(0), 0u);

    // By LED with Fx 1 the ring turns up as well: LED 0 first, then LED 1.
    SetLight(CMousePadPreview::kFlowByLed, 4, 4, 1, 0, 10, 20, 30);
    ASSERT_EQ(PassesToStep(now), 7);
    EXPECT_GT(Entry(m_dev.GetLedEntry(0))[3], 0);
    EXPECT_EQ(Entry(m_dev.GetLedEntry(1))[3], 0);
    ASSERT_EQ(PassesToStep(now), 7);
    ASSERT_EQ(PassesToStep(now), 7);
    EXPECT_GT(Entry(m_dev.GetLedEntry(1))[3], 0);
    EXPECT_EQ(Entry(m_dev.GetLedEntry(2))[3], 0);
}

TEST_F(MousePadDeviceTest, ConnectAdoptsTheActivePageAndAWriteKeepsTheBytesThePadOwns)
{
    // The pad shows page 2: mode code 6, brightness 3, stored speed 1, and
    // bytes the program does not interpret.
    auto& fw = m_pad->Firmware();
    std::vector<uint8_t> page2 = {9, 6, 3, 1, 0x5A, 0, 10, 20, 30};
    for (uint8_t b = 0xA9; page2.size() < OnboardLightPage::kSize; ++b)
        page2.push_back(b);
    ASSERT_TRUE(fw.PresetMemory(ESimMemory::Parameters, 0, {2}));
    ASSERT_TRUE(fw.PresetMemory(ESimMemory::Parameters, 128, page2));
    const std::vector<uint8_t> page0Before = Params(0, 64);
    ASSERT_TRUE(Open());
    fw.ClearLog();
    m_dev.OnConnected();
    EXPECT_EQ(fw.CommandCount(0x03), 2u);  // 34 bytes in the pad's 24-byte chunks
    EXPECT_TRUE(m_dev.IsLightPageRead());
    m_dev.OnDeviceNotify();  // what a synchronisation request ends in
    std::vector<uint8_t> adopted = page2;
    adopted[0] = 2;  // the active page
    adopted[3] = 3;  // 4 - stored speed
    EXPECT_EQ(Bytes(m_dev.LightPage()), adopted);

    // Steady, brightness 2, speed 4, seven colours, 1/2/3: into page 0, which
    // becomes the active page; the pad's own bytes go back as read.
    SetLight(CMousePadPreview::kSteady, 2, 4, 1, 1, 1, 2, 3);
    fw.ClearLog();
    EXPECT_EQ(m_dev.WriteConfigBlock(0, 0, 1, 0, 0), 1);
    std::vector<uint8_t> written = {0, 3, 2, 0, 0x5A, 1, 1, 2, 3};
    written.insert(written.end(), page2.begin() + 9, page2.end());
    EXPECT_EQ(Params(0, OnboardLightPage::kSize), written);
    EXPECT_EQ(Params(128, page2.size()), page2) << "page 2 is not written";
    EXPECT_EQ(Params(21, 43), std::vector<uint8_t>(page0Before.begin() + 21, page0Before.end()));
    std::vector<uint8_t> codes;
    for (const auto& e : fw.Log())
        codes.push_back(e.request[3]);
    EXPECT_EQ(codes, (std::vector<uint8_t>{0x01, 0x06, 0x02}));  // 21 bytes, one report
    EXPECT_EQ(m_dev.LightPage()[1], 3);  // the held form stays
    EXPECT_EQ(m_dev.LightPage()[3], 4);
    EXPECT_EQ(m_dev.LightPage()[0], 0);

    // A refused page write is reported, and the session still ends.
    fw.ClearLog();
    fw.ArmFault({ESimFault::Refuse, 1, 1, 0x06});
    EXPECT_EQ(m_dev.WriteConfigBlock(0, 0, 1, 0, 0), CCommandChannel::kStatusRefused);
    EXPECT_EQ(fw.CommandCount(0x02), 1u);
}

TEST_F(MousePadDeviceTest, AWriteBeforeAnyReadStartsFromWhatThePadHolds)
{
    ASSERT_TRUE(m_pad->Firmware().PresetMemory(ESimMemory::Parameters, 9, {0x11, 0x22, 0x33}));
    ASSERT_TRUE(Open());
    m_dev.LoadProfile();  // bound without a connect: nothing read yet
    EXPECT_FALSE(m_dev.IsLightPageRead());
    SetLight(CMousePadPreview::kBreathing, 3, 1, 0, 0, 7, 8, 9);
    EXPECT_EQ(m_dev.WriteConfigBlock(0, 0, 1, 0, 0), 1);
    EXPECT_EQ(m_pad->Firmware().CommandCount(0x05), 3u);  // the page number, then 46 bytes in two reports
    EXPECT_EQ(Params(0, 12), (std::vector<uint8_t>{0, 2, 3, 3, 0, 0, 7, 8, 9, 0x11, 0x22, 0x33}));

    // An unreadable page is never the base of a write.
    CPelluxMousePadDevice other;
    other.SetDeviceFolderName(L"MousePad");
    other.SetLightCount(kLights);
    other.SetModelNumber(2);
    ASSERT_TRUE(OpenChannel(other.Channel(), *m_pad, ESimRoute::Cable, false));
    other.LoadProfile();
    m_pad->Firmware().ArmFault({ESimFault::Refuse, 1, 0, 0x05});
    m_pad->Firmware().ClearLog();
    EXPECT_EQ(other.WriteConfigBlock(0, 0, 1, 0, 0), CCommandChannel::kStatusFailed);
    EXPECT_EQ(m_pad->Firmware().CommandCount(0x06), 0u);
    other.StopThreads();
}

TEST_F(MousePadDeviceTest, AClosedChannelSendsNothingButTheProfileStillLoads)
{
    m_dev.OnConnected();
    EXPECT_FALSE(m_dev.GetProfileFileName().empty());
    EXPECT_TRUE(Section()["LightInfo"].isObject());
    EXPECT_EQ(m_dev.WriteConfigBlock(0, 0, 1, 0, 0), CCommandChannel::kStatusFailed);
    m_dev.PollStatus();
    m_dev.OnDeviceNotify();
    EXPECT_EQ(m_pad->Firmware().Log().size(), 0u);
}

TEST_F(MousePadDeviceTest, TheLightStoredInTheProfileIsWhatTheNextBindShows)
{
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    SetLight(CMousePadPreview::kFlowByLed, 1, 2, 1, 0, 40, 50, 60);
    EXPECT_EQ(Section()["LightInfo"]["SelectItem"].asInt(), 6);
    EXPECT_EQ(Section()["LightInfo"]["Blue"].asInt(), 60);

    CPelluxMousePadDevice again;
    again.SetDeviceFolderName(L"MousePad");
    again.SetLightCount(kLights);
    again.SetModelNumber(2);
    again.LoadProfile();
    EXPECT_EQ(again.GetLightInfo(), m_dev.GetLightInfo());
    EXPECT_EQ(again.LightRecord().Speed, 2);
    EXPECT_EQ(again.Preview().Mode(), CMousePadPreview::kFlowByLed);
}

TEST_F(MousePadDeviceTest, StatusPollReadsSixBytesWithCommand1A)
{
    ASSERT_TRUE(Open());
    m_pad->Firmware().ClearLog();
    m_dev.PollStatus();
    const auto log = m_pad->Firmware().Log();
    ASSERT_EQ(log.size(), 1u);
    const auto& request = log[0].request;
    EXPECT_EQ(request[3], 0x1A);
    EXPECT_EQ(request[4], 6);
    EXPECT_EQ(request[5], 0);
}

}  // namespace
