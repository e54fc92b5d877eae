// The mouse device object against a simulated mouse through the real
// command channel, by cable and through its receiver: the button slots, the
// button map with its macros, the onboard page both ways and notifications.
#include "MouseDeviceFixture.h"

#include "macros/MacroDocuments.h"
#include "macros/MacroEvent.h"
#include "platform/StringConv.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

namespace {

using Bytes = std::vector<uint8_t>;

// Polls every 5 ms until done holds or ms milliseconds pass, and returns which happened, so a
// caller can also expect a timeout, as the reactive light test does through the receiver.
bool WaitFor(const std::function<bool()>& done, int ms = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// count macros, macro n with n + 1 key events.
void MakeMacros(int count)
{
    // The documents go to the user data folder of the fixture's temporary home, where the device
    // looks for macros.
    CMacroDocuments docs;
    docs.SetFolder(GetUserDataPath());
    for (int n = 0; n < count; ++n) {
        ASSERT_FALSE(docs.Add().empty());
        std::vector<Json::Value> events;
        for (int i = 0; i <= n; ++i)
            events.push_back(MacroEvent::Make(i % 2 == 0, 0x04 + n, MacroEvent::kTypeKey, 100));
        // An ASSERT inside this void helper only leaves the helper, not the test that called it.
        ASSERT_TRUE(docs.SaveEvents(n, events));
    }
}

// The slot of each button in the simulated mouse's factory table.
const MouseButtons::SlotMap kFactorySlots = {0, 1, 2, 4, 3, 6, 7, 5, 10, 9, 8};

TEST_P(MouseDeviceTest, ConnectFindsTheSlotOfEveryButtonAndBindsTheProfile)
{
    Connect();
    EXPECT_EQ(m_dev.DeviceInfo()[5], 16);
    EXPECT_EQ(m_dev.SlotCount(), 16);
    EXPECT_EQ(m_dev.ButtonSlots(), kFactorySlots);
    EXPECT_EQ(m_dev.Channel().TransferLength(), 48);
    // One connect sends command 0x02 once; when the slot read fails, the next test expects none.
    EXPECT_EQ(Fw().CommandCount(0x02), 1u);
    // The profile's stages and pointer words, from the shipped profile.
    EXPECT_EQ(m_dev.DpiStages().size(), 5u);
    // The active stage and polling rate come from the shipped profile's section, not from fixed
    // numbers.
    EXPECT_EQ(m_dev.ActiveDpiStage(), Section()["DPIStages"]["StageActive"].asInt());
    EXPECT_EQ(m_dev.PollingRateIndex(), Section()["ReportStages"]["StageActive"].asInt());
    EXPECT_TRUE(m_dev.IsPreviewRunning());
}

TEST_P(MouseDeviceTest, AFailedSlotReadEndsTheConnectWithoutCommandTwo)
{
    ASSERT_TRUE(Open());
    // Command 0x07, the slot read, is refused, so OnConnected stops before 0x02.
    Fw().ArmFault({ESimFault::Refuse, 1, 1, 0x07});
    m_dev.OnConnected();
    EXPECT_EQ(Fw().CommandCount(0x02), 0u);
    // A slot count of -1 means no slots are known, so WriteCurrentKeyMap returns 0 and sends no
    // 0x09.
    EXPECT_EQ(m_dev.SlotCount(), -1);
    // Nothing was read whole: no button map can be written from it.
    EXPECT_EQ(m_dev.WriteCurrentKeyMap(), 0);
    EXPECT_EQ(Fw().CommandCount(0x09), 0u);
}

TEST_P(MouseDeviceTest, AButtonWhoseTripleIsMissingStaysOutOfTheMapAndTheMacroList)
{
    // The M8 button's factory slot holds nothing on this mouse.
    ASSERT_TRUE(Fw().PresetMemory(ESimMemory::KeyTable, 3 * 9, {0, 0, 0}));
    Connect();
    MouseButtons::SlotMap expected = kFactorySlots;
    // Button 9's slot triple at byte 27 was zeroed, so its entry becomes kAbsent instead of slot
    // 9.
    expected[9] = MouseButtons::kAbsent;
    EXPECT_EQ(m_dev.ButtonSlots(), expected);

    MakeMacros(2);
    AssignButton(9, 0x70, 0, 0);  // the absent button on macro 0
    AssignButton(1, 0x70, 1, 0);  // the right button on macro 1
    // Only macro 1 is listed: the absent button's macro 0 is never counted as used.
    EXPECT_EQ(m_dev.GetUsedMacros(), (std::vector<std::wstring>{L"1"}));
    Fw().ClearLog();
    m_dev.WriteMacrosAndKeyMap();

    // Word 4 of the macro memory is the number of downloaded macros.
    EXPECT_EQ(Fw().ReadMemory(ESimMemory::Macros, 4, 2), (Bytes{1, 0}));  // one macro downloaded
    // Macro 1 goes to the mouse as its first macro, so the slot names it 0.
    EXPECT_EQ(Slot(1), (Bytes{0x70, 0, 0}));   // macro 1 is the first downloaded
    EXPECT_EQ(Slot(9), (Bytes{0, 0, 0}));      // untouched
    EXPECT_EQ(Slot(0), (Bytes{0x10, 1, 0}));
}

TEST_P(MouseDeviceTest, AKeyOnAMacroThatDoesNotExistIsWrittenWithItsDefault)
{
    Connect();
    MakeMacros(5);
    // Only macros 0 to 4 exist, so macro 5 is not listed as used and button 0 keeps its default
    // triple.
    AssignButton(0, 0x70, 5, 0);  // macros 0..4 exist
    EXPECT_TRUE(m_dev.GetUsedMacros().empty());
    ASSERT_EQ(m_dev.WriteCurrentKeyMap(), 1);
    EXPECT_EQ(Slot(0), (Bytes{0x10, 1, 0}));
}

TEST_P(MouseDeviceTest, ButtonsOnOneMacroShareItAndMacrosAreNumberedByFirstUse)
{
    Connect();
    MakeMacros(5);
    AssignButton(0, 0x70, 4, 0);  // left: macro 4
    AssignButton(1, 0x71, 2, 3);  // right: macro 2, three times
    AssignButton(3, 0x70, 2, 0);  // forward: macro 2 as well
    // Macros are listed by first use: button 0 brings 4, button 1 brings 2, and button 3's second
    // use of 2 adds nothing.
    EXPECT_EQ(m_dev.GetUsedMacros(), (std::vector<std::wstring>{L"4", L"2"}));
    Fw().ClearLog();
    m_dev.WriteMacrosAndKeyMap();

    const Bytes image = Fw().ReadMemory(ESimMemory::Macros, 0, 20);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 6), (Bytes{0xAA, 0x55, 60, 0, 2, 0}));
    // Offsets follow from 4 header bytes plus 4 per event: macro 4 at 20 with five events ends at
    // 44, and macro 2 at 44 with three events ends at 60, the total in the header.
    EXPECT_EQ(image[16] | image[17] << 8, 20);  // macro 4 first: five events
    EXPECT_EQ(image[18] | image[19] << 8, 44);  // then macro 2: three events
    EXPECT_EQ(Slot(0), (Bytes{0x70, 0, 0}));
    // The second byte is the mouse's macro number 1, and the third keeps the repeat count 3.
    EXPECT_EQ(Slot(1), (Bytes{0x71, 1, 3}));
    EXPECT_EQ(Slot(4), (Bytes{0x70, 1, 0}));  // the forward button's slot
    // The macros go before the map that plays them.
    const std::vector<uint8_t> codes = Codes();
    // Searching from the back finds the last 0x15, and rend() - lastMacro - 1 turns it into a
    // forward index that must come before the first 0x09.
    const auto lastMacro = std::find(codes.rbegin(), codes.rend(), 0x15);
    const auto firstMap = std::find(codes.begin(), codes.end(), 0x09);
    ASSERT_NE(lastMacro, codes.rend());
    ASSERT_NE(firstMap, codes.end());
    EXPECT_LT(codes.rend() - lastMacro - 1, firstMap - codes.begin());
}

TEST_P(MouseDeviceTest, AnUnknownModeCodeIsAdoptedAndPreviewedByTheUsersLight)
{
    // The user's light 32 (mode index 42): one steady step in green-blue.
    const std::wstring folder = GetDeviceDataPath(L"mouse");
    Json::Value config;
    // 33 entries, so index 32 exists for the user light.
    for (int i = 0; i <= 32; ++i)
        config["LightInfo"][0][i]["LightName"] = "light " + std::to_string(i);
    config["LightInfo"][0][32]["Guid"] = "2026_01_02_03_04_05_006";
    ASSERT_EQ(CJsonFile().WriteJsonValue(folder + L"halvo_light.config", config), 0);
    Json::Value steps;
    steps["LEDEffectList"][0]["LEDREGMode"] = 1;
    steps["LEDEffectList"][0]["LEDBrightness"] = 4;
    steps["LEDEffectList"][0]["green"] = 200;
    steps["LEDEffectList"][0]["blue"] = 100;
    steps["LEDEffectList"][0]["Time"] = 60000;
    ASSERT_EQ(CJsonFile().WriteJsonValue(folder + L"2026_01_02_03_04_05_006.light", steps), 0);
    // Page 2 is active and runs mode code 0x2A.
    ASSERT_TRUE(Fw().PresetMemory(ESimMemory::Parameters, 0, {2}));
    // Bytes 6 to 8 of the page are the colour 10, 20, 30; byte 12, set next, is the DPI stage, 4.
    ASSERT_TRUE(Fw().PresetMemory(ESimMemory::Parameters, PageByte(2, 1), {0x2A, 3, 1, 0, 0, 10, 20, 30}));
    ASSERT_TRUE(Fw().PresetMemory(ESimMemory::Parameters, PageByte(2, 12), {4}));
    Connect();
    // Fx is read before ReadOnboardPage so the test can show the page read leaves it alone.
    const int fx = Section()["LightInfo"]["Fx"].asInt();

    ASSERT_EQ(m_dev.ReadOnboardPage(), 1);
    EXPECT_EQ(m_dev.ActivePage(), 2);
    const Json::Value s = Section();
    EXPECT_EQ(s["LightInfo"]["SelectItem"].asInt(), 0x2A);
    EXPECT_EQ(s["LightInfo"]["Light"].asInt(), 3);
    EXPECT_EQ(s["LightInfo"]["Speed"].asInt(), 3);
    EXPECT_EQ(s["LightInfo"]["Fx"].asInt(), fx);  // not taken from the mouse
    EXPECT_EQ(s["LightInfo"]["Red"].asInt(), 10);
    EXPECT_EQ(s["LightInfo"]["Blue"].asInt(), 30);
    EXPECT_EQ(s["DPIStages"]["StageActive"].asInt(), 4);
    EXPECT_EQ(m_dev.Preview().Mode(), 0x2A);
    EXPECT_EQ(m_dev.Preview().SequenceSize(), 1u);
    // 255 * 255 / 256 is 65025 / 256, which integer division makes 254.
    const uint32_t lit = CLightEngine::Pack(0, 200, 100, 255 * 255 / 256);
    // Polled, because the preview's LED values may only appear after the read returns.
    EXPECT_TRUE(WaitFor([&] { return m_dev.Engine().GetLedEntry(0) == lit && m_dev.Engine().GetLedEntry(14) == lit; }));
}

TEST_P(MouseDeviceTest, WritingTheConfigurationMakesPageZeroActiveAndFillsEveryByte)
{
    // Page byte 0 starts at 3 so the write must be seen setting page 0, and bytes 66 to 70 start
    // at 0xEE to show they are kept.
    ASSERT_TRUE(Fw().PresetMemory(ESimMemory::Parameters, 0, {3}));
    ASSERT_TRUE(Fw().PresetMemory(ESimMemory::Parameters, 66, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
    Connect();
    Json::Value doc = CJsonFile().ReadJsonValue(m_dev.GetProfileFileName());
    Json::Value& s = doc["Device"][0];
    s["LightInfo"] = Json::Value();
    for (auto [key, v] : std::initializer_list<std::pair<const char*, int>>{
             {"SelectItem", 5}, {"Light", 2}, {"Speed", 1}, {"Fx", 1}, {"MultiColor", 0}, {"Red", 1}, {"Green", 2}, {"Blue", 3}})
        s["LightInfo"][key] = v;
    s["ReportStages"]["StageActive"] = 2;
    s["DPIStages"]["StageActive"] = 3;
    s["DPIStages"]["StageDPIs"].resize(2);  // the other stages stay at 0 on the mouse
    s["DPIStages"]["StageDPIs"][1]["StageDPIX"] = 300;
    s["DPIStages"]["StageDPIs"][1]["StageXY"] = 1;
    s["CorrectInfo"][1]["CorrectSelect"] = 1;  // middle: 20, 8
    ASSERT_EQ(CJsonFile().WriteJsonValue(m_dev.GetProfileFileName(), doc), 0);
    CPelluxMouseDevice fresh;  // profile members never shrink: bind in a new object
    fresh.SetDeviceFolderName(L"mouse");
    fresh.SetModelNumber(1);
    fresh.SetScreenSize(2560, 1440);
    // The old object's threads stop before a second object opens a channel to the same simulated
    // mouse.
    m_dev.StopThreads();
    ASSERT_TRUE(OpenChannel(fresh.Channel(), *m_mouse, Route()));
    fresh.OnConnected();
    Fw().ClearLog();

    ASSERT_EQ(fresh.WriteCurrentConfig(), 1);
    Bytes expected(71, 0);
    // Byte 0 is page 0, bytes 6 to 8 are the colour 1, 2, 3, byte 11 the polling rate 2 and byte
    // 12 the active stage 3.
    const Bytes head = {0, 5, 2, 3, 1, 0, 1, 2, 3, 0, 0, 2, 3, 0};
    std::copy(head.begin(), head.end(), expected.begin());
    const Json::Value& st = s["DPIStages"]["StageDPIs"];
    // Each stage is 9 bytes from byte 14: active, XY, X low and high, Y low and high, red, green,
    // blue. Stage 1 therefore starts at 23, and stages 2 to 4 stay zero.
    for (int i = 0; i < 2; ++i) {
        uint8_t* p = &expected[14 + 9 * i];
        p[0] = static_cast<uint8_t>(st[i]["StageActive"].asInt());
        p[1] = static_cast<uint8_t>(st[i]["StageXY"].asInt());
        p[2] = static_cast<uint8_t>(st[i]["StageDPIX"].asInt()), p[3] = static_cast<uint8_t>(st[i]["StageDPIX"].asInt() >> 8);
        p[4] = static_cast<uint8_t>(st[i]["StageDPIY"].asInt()), p[5] = static_cast<uint8_t>(st[i]["StageDPIY"].asInt() >> 8);
        p[6] = static_cast<uint8_t>(st[i]["StageColorR"].asInt());
        p[7] = static_cast<uint8_t>(st[i]["StageColorG"].asInt());
        p[8] = static_cast<uint8_t>(st[i]["StageColorB"].asInt());
    }
    expected[59] = 1;
    expected[60] = 0x00, expected[61] = 0x0A;  // 2560
    expected[62] = 0xA0, expected[63] = 0x05;  // 1440
    expected[64] = 20, expected[65] = 8;
    std::fill(expected.begin() + 66, expected.end(), 0xEE);  // read and kept, never written
    EXPECT_EQ(Params(0, 71), expected);
    // Through the receiver, 0xAA goes before the 0x01, before the 0x06 writes and before the 0x02.
    // By cable, only those commands are sent.
    if (Route() == ESimRoute::Receiver)
        EXPECT_EQ(Codes(), (std::vector<uint8_t>{0xAA, 0x01, 0xAA, 0x06, 0x06, 0x06, 0xAA, 0x02}));
    else
        EXPECT_EQ(Codes(), (std::vector<uint8_t>{0x01, 0x06, 0x06, 0x02}));
    // A caller that passes no screen size (the lighting handler) writes the one taken at start-up.
    ASSERT_EQ(fresh.WriteConfigBlock(0, 0, 1, 0, 0), 1);
    // A zero width and height still write 2560 x 1440, the size set before connecting.
    EXPECT_EQ(Params(60, 4), (Bytes{0x00, 0x0A, 0xA0, 0x05}));
    // TearDown stops only m_dev, so this second object is stopped here.
    fresh.StopThreads();
}

TEST_P(MouseDeviceTest, AMouseTheReceiverCannotReachGetsNothing)
{
    Connect();
    m_mouse->SetPoweredOn(false);
    Fw().ClearLog();
    if (Route() == ESimRoute::Cable) {
        // The cable powers the mouse: no link check, the write goes through.
        EXPECT_EQ(m_dev.WriteCurrentConfig(), 1);
        EXPECT_EQ(Codes(), (std::vector<uint8_t>{0x01, 0x06, 0x06, 0x02}));
        return;
    }
    // Through the receiver, a powered-off mouse gets no write: both writes and the page read
    // return 0, and no 0x06 or 0x09 is sent.
    EXPECT_EQ(m_dev.WriteCurrentConfig(), 0);
    EXPECT_EQ(m_dev.WriteCurrentKeyMap(), 0);
    EXPECT_EQ(Fw().CommandCount(0x06), 0u);
    EXPECT_EQ(Fw().CommandCount(0x09), 0u);
    EXPECT_EQ(m_dev.ReadOnboardPage(), 0);
}

TEST_P(MouseDeviceTest, NotificationsSelectTheActivePageAndStage)
{
    Connect();
    // The second argument says whether the notifications come through the receiver.
    ASSERT_TRUE(m_dev.OpenListeningInterface(m_mouse->NotificationPath(Route()), Route() == ESimRoute::Receiver));
    ASSERT_TRUE(m_mouse->SelectOnboardProfile(3, 2));  // usage 0x1123
    EXPECT_TRUE(WaitFor([&] { return m_dev.ActivePage() == 3 && m_dev.ActiveDpiStage() == 2; }));
    // In 0x1005 the high byte 0x10 changes only the page, 5, so the stage stays at 2. In 0x1123
    // the high byte 0x11 also set stage 2 beside page 3.
    ASSERT_TRUE(m_mouse->SendNotification(0x1005));  // page only
    EXPECT_TRUE(WaitFor([&] { return m_dev.ActivePage() == 5; }));
    EXPECT_EQ(m_dev.ActiveDpiStage(), 2);
    ASSERT_TRUE(m_mouse->SendNotification(0x2001));  // another high byte: nothing
    // There is nothing to wait for, so a fixed 50 ms passes before the unchanged page is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_dev.ActivePage(), 5);
}

TEST_P(MouseDeviceTest, AButtonPressLightsTheReactiveModeOnlyFromTheCable)
{
    Connect();
    ASSERT_TRUE(m_dev.OpenListeningInterface(m_mouse->NotificationPath(Route()), Route() == ESimRoute::Receiver));
    ::LightRecord light = m_dev.GetLightInfo();
    light.SelectItem = 6;
    light.Speed = 4;
    const auto w = light.ToWords();
    m_dev.SetLightInfo(w[0], w[1], w[2], w[3]);
    // The top byte of LED 0's entry must be zero before the press, so any later light on LED 3
    // comes from the notification.
    ASSERT_TRUE(WaitFor([&] { return m_dev.Engine().GetLedEntry(0) >> 24 == 0; }));
    ASSERT_TRUE(m_mouse->SendNotification(0x0403));
    // Through the receiver the wait is cut to 300 ms, since the light is expected not to come.
    const bool lit = WaitFor([&] { return (m_dev.Engine().GetLedEntry(3) >> 24) != 0; }, Route() == ESimRoute::Cable ? 3000 : 300);
    EXPECT_EQ(lit, Route() == ESimRoute::Cable);
}

TEST_P(MouseDeviceTest, ADamagedSlotFileIsSetAsideBeforeTheSlotsAreWritten)
{
    ASSERT_TRUE(Open());
    const std::string file = ToUtf8(GetDeviceDataPath(L"mouse")) + "ButtonSlots.config";
    // Three damaged forms: truncated JSON, an array instead of an object, and ButtonSlots as a
    // string.
    for (const char* damaged : {"{\"KeySlots\": 16, \"ButtonSlots\": [0, 1", "[0, 1, 2]",
                                "{\"KeySlots\": 16, \"ButtonSlots\": \"0,1,2\"}"}) {
        // Both files are removed first, so each round starts with only the damaged file.
        std::remove(file.c_str());
        std::remove((file + ".corrupt").c_str());
        WriteFileBytes(file, damaged);
        m_dev.OnConnected();
        // The damaged text is kept byte for byte in .corrupt, and the file is rewritten with 16
        // slots and the 11 factory buttons.
        EXPECT_EQ(ReadFileBytes(file + ".corrupt"), damaged);
        const Json::Value slots = CJsonFile().ReadJsonValue(FromUtf8(file));
        EXPECT_EQ(slots["KeySlots"].asInt(), 16) << damaged;
        EXPECT_EQ(slots["ButtonSlots"].size(), kFactorySlots.size()) << damaged;
    }
    // A good file of another mouse is simply replaced.
    std::remove((file + ".corrupt").c_str());
    // Valid JSON with 8 slots is overwritten with the mouse's 16 and leaves no .corrupt copy.
    WriteFileBytes(file, "{\"KeySlots\": 8, \"ButtonSlots\": [0, 1]}");
    m_dev.OnConnected();
    EXPECT_EQ(CJsonFile().ReadJsonValue(FromUtf8(file))["KeySlots"].asInt(), 16);
    EXPECT_FALSE(std::ifstream(file + ".corrupt").good());
}

// Every TEST_P runs twice, once named Cable and once named Receiver.
INSTANTIATE_TEST_SUITE_P(ByCableAndReceiver, MouseDeviceTest, ::testing::Values(ESimRoute::Cable, ESimRoute::Receiver),
                         [](const auto& info) { return info.param == ESimRoute::Cable ? "Cable" : "Receiver"; });

}  // namespace
