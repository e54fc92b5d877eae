/*
 * Checks the macro memory image: how one event packs into four bytes, and how whole macros sit
 * behind a header with an offset table. It also checks how MacroImage::Write sends chosen macros
 * to a simulated keyboard over a command channel. The CMacroWriteTest fixture plugs in a simulated
 * keyboard by cable, opens the channel with sleeps made instant, and keeps macro documents in a
 * temporary home. Each write test saves macro files, calls Write with a list of macro numbers, and
 * inspects the simulated firmware's memory and command log. Write returns 0 when it sent the image
 * or had nothing to send, and a positive overflow count when the image does not fit.
 */
#include "SimBusFixture.h"
#include "TestSupport.h"

#include "devicelink/CommandChannel.h"
#include "macros/MacroDocuments.h"
#include "macros/MacroEvent.h"
#include "macros/MacroImage.h"
#include "platform/FileIo.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

Json::Value KeyEvent(bool press, int usage, uint32_t delay)
{
    return MacroEvent::Make(press, usage, MacroEvent::kTypeKey, delay);
}

// Alternates press and release, two events per usage starting at 0x04, with delay 10 times the
// index. Events(3) is therefore usage 0x04 press at 0, 0x04 release at 10, and 0x05 press at 20.
std::vector<Json::Value> Events(size_t count)
{
    std::vector<Json::Value> events;
    for (size_t i = 0; i < count; ++i)
        events.push_back(KeyEvent(i % 2 == 0, 0x04 + int(i / 2), 10 * uint32_t(i)));
    return events;
}

TEST(MacroImageTest, EventsEncodeAsDelayTypeAndButton)
{
    struct Case { Json::Value event; Bytes bytes; };
    Json::Value wrapped = KeyEvent(true, 0x04, 0);
    wrapped["Button"] = 0x104;
    wrapped["Delay"] = "70000";
    // Each event takes four bytes. The first two are the delay, low byte first, so 300 = 0x012C
    // gives 0x2C, 0x01. Then comes a type byte whose top bit alone separates press from release
    // (0x8A against 0x0A), and then the button.
    for (const Case& c : std::initializer_list<Case>{
             {KeyEvent(true, 0x04, 300), {0x2C, 0x01, 0x8A, 0x04}},
             {KeyEvent(false, 0x04, 300), {0x2C, 0x01, 0x0A, 0x04}},
             {MacroEvent::Make(true, 0x10, MacroEvent::kTypeMouseButton, 0), {0, 0, 0x81, 0x10}},
             {MacroEvent::Make(false, 25, MacroEvent::kTypeMoveVertical, 65535), {0xFF, 0xFF, 0x05, 25}},
             {MacroEvent::Make(true, 0x02, MacroEvent::kTypeModifier, 1), {1, 0, 0x89, 0x02}},
             // A button beyond a byte keeps its low byte; a delay beyond the
             // field is played as the 65535 the editor shows.
             {wrapped, {0xFF, 0xFF, 0x8A, 0x04}},
         }) {
        uint8_t out[4];
        MacroEvent::Encode(c.event, out);
        EXPECT_EQ(Bytes(out, out + 4), c.bytes) << c.event.toStyledString();
    }
}

TEST(MacroImageTest, TwoMacrosOfThreeAndFiveEvents)
{
    // The size is 16 header bytes plus, for each macro, a 2-byte offset, a 4-byte event count and
    // 4 bytes per event: 16 + 2*6 + 4*8 = 60.
    const Bytes image = MacroImage::Build({Events(3), Events(5)});
    ASSERT_EQ(image.size(), 60u);
    EXPECT_EQ(MacroImage::Length({3, 5}), 60u);
    // The header holds the total size 60 and the macro count 2, with offsets 20 and 36 after it.
    // Macro one starts after the 16 + 2*2 header bytes, and macro two starts after 20 + 4 + 3*4.
    const Bytes header = {0xAA, 0x55, 60, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 36, 0};
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 20), header);
    EXPECT_EQ(Bytes(image.begin() + 20, image.begin() + 24), (Bytes{3, 0, 0, 0}));
    EXPECT_EQ(Bytes(image.begin() + 24, image.begin() + 28), (Bytes{0, 0, 0x8A, 0x04}));
    EXPECT_EQ(Bytes(image.begin() + 36, image.begin() + 40), (Bytes{5, 0, 0, 0}));
    // The last event is Events(5)[4], a press of usage 0x06 with delay 40.
    EXPECT_EQ(Bytes(image.begin() + 56, image.end()), (Bytes{40, 0, 0x8A, 0x06}));
}

TEST(MacroImageTest, UsedMacroNumbersFromText)
{
    // Numbers keep their given order. The empty string, x, -1 and 12345 are dropped.
    EXPECT_EQ(MacroImage::ParseNumbers({L"5", L"2", L"", L"x", L"-1", L"12345", L"49"}), (std::vector<int>{5, 2, 49}));
}

class CMacroWriteTest : public CSimBusTest {
protected:
    // The channel's sleep is replaced by a no-op so transfers run without waiting, and the macro
    // documents live in the temporary home.
    void SetUp() override
    {
        CSimBusTest::SetUp();
        m_keyboard = &Add(ESimKind::Keyboard);
        ASSERT_TRUE(m_keyboard->PlugCable());
        m_channel.SetSleepFunction([](uint32_t) {});
        ASSERT_TRUE(OpenChannel(m_channel, *m_keyboard, ESimRoute::Cable));
        m_docs.SetFolder(m_home.WPath());
    }
    CSimFirmware& Firmware() { return m_keyboard->Firmware(); }
    // Macros with these event counts, in list order.
    void MakeMacros(const std::vector<size_t>& counts)
    {
        for (size_t count : counts) {
            ASSERT_FALSE(m_docs.Add().empty());
            ASSERT_TRUE(m_docs.SaveEvents(m_docs.Count() - 1, Events(count)));
        }
    }
    // Presets the capacity byte in the simulated device information that Write reads. In the tests
    // below, two units stand against 256 bytes.
    void SetMacroUnits(uint8_t units)
    {
        ASSERT_TRUE(Firmware().PresetMemory(ESimMemory::DeviceInfo, MacroImage::kInfoCapacityByte, {units}));
    }
    // m_info is the information buffer that Write fills, so its contents after the call show what
    // the fresh read returned.
    int Write(const std::vector<int>& used) { return MacroImage::Write(m_channel, m_info, m_docs, used); }

    CTempHome m_home;
    CSimDevice* m_keyboard = nullptr;
    CCommandChannel m_channel;
    CMacroDocuments m_docs;
    uint8_t m_info[CCommandChannel::kDeviceInfoSize] = {};
};

TEST_F(CMacroWriteTest, TheUsedMacrosReachTheKeyboardInTheirOrder)
{
    // Write({2, 1}) sends macro 2 (2 events) before macro 1 (5 events), so the image is 16 + 2*6 +
    // 4*7 = 56 bytes.
    MakeMacros({1, 5, 2, 3});
    Firmware().ClearLog();
    EXPECT_EQ(Write({2, 1}), 0);
    const Bytes expected = MacroImage::Build({m_docs.LoadEvents(2), m_docs.LoadEvents(1)});
    ASSERT_EQ(expected.size(), 16u + 12 + 28);
    EXPECT_EQ(Firmware().ReadMemory(ESimMemory::Macros, 0, expected.size()), expected);
    // The block opens and closes the transfer, after a fresh information read.
    EXPECT_EQ(Firmware().CommandCount(0x03), 1u);
    EXPECT_EQ(Firmware().CommandCount(0x01), 1u);
    EXPECT_EQ(Firmware().CommandCount(0x02), 1u);
    EXPECT_GE(Firmware().CommandCount(0x15), 1u);
    // m_info was refilled by the read, and its capacity byte matches byte 6 of the firmware's
    // information memory.
    EXPECT_EQ(m_info[MacroImage::kInfoCapacityByte], Firmware().ReadMemory(ESimMemory::DeviceInfo)[6]);
}

TEST_F(CMacroWriteTest, AnImageOverTheMacroMemoryWritesNothingAndSaysByHowMuch)
{
    // 16 + 6 + 4 * 70 = 302 bytes against 256.
    MakeMacros({70});
    SetMacroUnits(2);
    Firmware().ClearLog();
    // The result counts the overflow in 4-byte steps plus one: (302 - 256) >> 2 = 11, giving 12.
    // No transfer command goes out.
    EXPECT_EQ(Write({0}), ((302 - 256) >> 2) + 1);
    EXPECT_EQ(Firmware().CommandCount(0x15), 0u);
    EXPECT_EQ(Firmware().CommandCount(0x01), 0u);

    // The same with thousands of events: still nothing sent.
    ASSERT_TRUE(m_docs.SaveEvents(0, Events(5000)));
    // 20022 - 256 = 19766, and 19766 >> 2 = 4941, so the result is 4942. An image this large is
    // refused the same way.
    EXPECT_EQ(Write({0}), ((16 + 6 + 4 * 5000 - 256) >> 2) + 1);
    EXPECT_EQ(Firmware().CommandCount(0x15), 0u);
}

TEST_F(CMacroWriteTest, ThreeHundredBytesAgainstTwoUnitsGivesTwelve)
{
    // 16 + 6 * 2 + 4 * 68 = 300.
    MakeMacros({30, 38});
    SetMacroUnits(2);
    Firmware().ClearLog();
    // (300 - 256) >> 2 = 11, and plus one gives 12. That is the same as for 302 bytes, since the
    // shift drops the remainder.
    EXPECT_EQ(Write({0, 1}), 12);
    EXPECT_EQ(Firmware().CommandCount(0x15), 0u);
}

TEST_F(CMacroWriteTest, NothingToWrite)
{
    // No list yet, then an empty used list: nothing goes out.
    Firmware().ClearLog();
    // Before any macro exists Write returns 0 and sends nothing. With a macro but an empty number
    // list it also returns 0.
    EXPECT_EQ(Write({0}), 0);
    MakeMacros({3});
    EXPECT_EQ(Write({}), 0);
    EXPECT_EQ(Firmware().CommandCount(0x15), 0u);
    EXPECT_EQ(Firmware().CommandCount(0x01), 0u);
}

TEST_F(CMacroWriteTest, MissingFilesAndUnknownNumbersAreMacrosWithoutEvents)
{
    MakeMacros({2, 3});
    std::remove(NativePath(m_docs.FilePath(0)).c_str());
    // Macro 0's file is gone and 9 names no macro, yet each keeps a slot as a macro with no
    // events: 16 + 3*6 + 4*3 = 46 bytes.
    EXPECT_EQ(Write({0, 1, 9}), 0);
    const Bytes expected = MacroImage::Build({{}, m_docs.LoadEvents(1), {}});
    ASSERT_EQ(expected.size(), 16u + 18 + 12);
    EXPECT_EQ(Firmware().ReadMemory(ESimMemory::Macros, 0, expected.size()), expected);
}

}  // namespace
