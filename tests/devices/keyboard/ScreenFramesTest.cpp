// The screen frames: their file text against the JSON library's styled
// writer, the reader on that layout and on other JSON, the wire image, and
// the user copy in a temporary home.
#include "TestSupport.h"
#include "devices/keyboard/ScreenFrames.h"
#include "platform/FileIo.h"
#include "platform/JsonText.h"
#include "profiles/JsonFile.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <cwchar>
#include <filesystem>

using namespace ScreenFrames;

namespace {

// Frames with every field varied, so a swapped key or colour shows.
std::vector<SFrame> Sample(int count)
{
    // Pen and background vary with the frame index, and pixel i gets red i*7+f, green i/61, blue
    // 255 - i%256; flag is 1 on every fifth pixel, 12345 on multiples of 97 not of 5 (i = 97),
    // else 0.
    std::vector<SFrame> frames(static_cast<size_t>(count));
    for (int f = 0; f < count; ++f) {
        frames[f].pen = {static_cast<uint8_t>(f), 17, 200};
        frames[f].background = {3, static_cast<uint8_t>(250 - f), 9};
        for (int i = 0; i < kPixels; ++i)
            frames[f].pixels[i] = {static_cast<uint8_t>(i * 7 + f), static_cast<uint8_t>(i / 61),
                                   static_cast<uint8_t>(255 - i % 256), i % 5 == 0 ? 1 : (i % 97 == 0 ? 12345 : 0)};
    }
    return frames;
}

std::string StyledLibrary(const Json::Value& doc)
{
    // The library's StyledWriter text is the reference Format must match byte for byte.
    Json::StyledWriter writer;
    return writer.write(doc);
}

}  // namespace

TEST(ScreenFrames, TextIsTheStyledWritersBytes)
{
    // Counts 0, 1 and 3 include an empty Frame array; false gives the styled writer's line
    // endings, true those of CJsonFile::FormatJson.
    for (int count : {0, 1, 3}) {
        SCOPED_TRACE(count);
        const std::vector<SFrame> frames = Sample(count);
        const Json::Value doc = ToJson(frames);
        EXPECT_TRUE(Format(frames, false) == StyledLibrary(doc));
        // As every document is stored.
        EXPECT_TRUE(Format(frames, true) == CJsonFile::FormatJson(doc));
    }
}

TEST(ScreenFrames, FixedReaderReadsWhatTheWriterWrote)
{
    const std::vector<SFrame> frames = Sample(8);
    // The fast reader returns equal frames from text with either line ending.
    for (bool crlf : {false, true}) {
        std::vector<SFrame> back;
        ASSERT_TRUE(ParseFixed(Format(frames, crlf), back));
        EXPECT_TRUE(back == frames);
    }
    // The library's reader agrees.
    Json::Value doc;
    // The library's reader with FromJson must give the same frames from the writer's text.
    ASSERT_TRUE(ParseJsonText(Format(frames), doc));
    EXPECT_TRUE(FromJson(doc) == frames);
}

TEST(ScreenFrames, OtherJsonGoesThroughTheGeneralReader)
{
    struct Case {
        const char* name;
        std::string text;
        bool fixed;  // the fast layout takes it
        bool ok;
        size_t frames;
    };
    // fixed tells whether ParseFixed takes the text, ok and frames what Parse gives; twelve frames
    // are cut to eight, and only the empty array in the writer's layout suits the fast reader.
    const std::vector<Case> cases = {
        {"compact, other key order",
         R"({"Frame":[{"Pixel":[{"Red":1,"Green":2,"Blue":3,"Flag":1}],"PenColor":{"Red":4,"Green":5,"Blue":6}}]})",
         false, true, 1},
        {"values out of byte range", R"({"Frame":[{"Pixel":[{"Red":300,"Green":-5,"Blue":2.5,"Flag":1}]}]})", false,
         true, 1},
        {"twelve frames", R"({"Frame":[{},{},{},{},{},{},{},{},{},{},{},{}]})", false, true, 8},
        {"no frames", "{\n   \"Frame\" : []\n}\n", true, true, 0},
        {"not an object", "[1,2]", false, false, 0},
        {"not JSON", "{\"Frame\" : [", false, false, 0},
        {"empty", "", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SFrame> fast, frames;
        EXPECT_EQ(ParseFixed(c.text, fast), c.fixed);
        ASSERT_EQ(Parse(c.text, frames), c.ok);
        EXPECT_EQ(frames.size(), c.frames);
        Json::Value doc;
        // Whenever Parse succeeds and the library also reads the text, both must give the same
        // frames.
        if (c.ok && ParseJsonText(c.text, doc)) {
            EXPECT_TRUE(frames == FromJson(doc));
        }
    }
    std::vector<SFrame> frames;
    ASSERT_TRUE(Parse(cases[0].text, frames));
    EXPECT_EQ(frames[0].pixels[0], (SPixel{1, 2, 3, 1}));
    // Missing pixels default to SPixel{} and a missing background to white, 255 in each channel.
    EXPECT_EQ(frames[0].pixels[1], (SPixel{}));  // missing pixels are white background
    EXPECT_EQ(frames[0].pen, (SColour{4, 5, 6}));
    EXPECT_EQ(frames[0].background, (SColour{255, 255, 255}));
    ASSERT_TRUE(Parse(cases[1].text, frames));
    // Values are clamped to a byte and fractions cut: 300 becomes 255, -5 becomes 0, 2.5 becomes
    // 2.
    EXPECT_EQ(frames[0].pixels[0], (SPixel{255, 0, 2, 1}));
}

TEST(ScreenFrames, FixedReaderRefusesWhatItCannotReadExactly)
{
    // Each edit gives a value outside the exact layout: over 255, decimal or exponent form, -0, a
    // leading zero, or a key in another case.
    const std::string good = Format(Sample(1), false);
    // Each edit makes text the fast reader must hand on (or that is not JSON).
    const std::vector<std::pair<std::string, std::string>> edits = {
        {"\"Red\" : 255", "\"Red\" : 256"}, {"\"Red\" : 255", "\"Red\" : 255.0"},
        {"\"Red\" : 255", "\"Red\" : 2e2"}, {"\"Flag\" : 0", "\"Flag\" : -0"},
        {"\"Flag\" : 0", "\"Flag\" : 00"},  {"\"Blue\"", "\"blue\""},
    };
    for (const auto& [from, to] : edits) {
        SCOPED_TRACE(to);
        std::string text = good;
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, from.size(), to);
        std::vector<SFrame> frames;
        EXPECT_FALSE(ParseFixed(text, frames));
    }
    std::vector<SFrame> frames;
    // Trailing text and a document cut in half are both declined.
    EXPECT_FALSE(ParseFixed(good + "x", frames));
    EXPECT_FALSE(ParseFixed(good.substr(0, good.size() / 2), frames));
}

TEST(ScreenFrames, PixelsGoOutAsRgb565HighByteFirst)
{
    const struct {
        uint8_t r, g, b;
        uint8_t hi, lo;
    } cases[] = {{255, 0, 0, 0xF8, 0x00}, {255, 255, 255, 0xFF, 0xFF}, {8, 4, 8, 0x08, 0x21},
                 {0, 0, 0, 0x00, 0x00},   {0, 255, 0, 0x07, 0xE0},     {0, 0, 255, 0x00, 0x1F}};
    // Each colour goes in the last pixel and is read from the frame's last two bytes; 8,4,8 keeps
    // 8>>3 = 1, 4>>2 = 1 and 8>>3 = 1, giving 0x0800 + 0x0020 + 0x0001 = 0x0821.
    for (const auto& c : cases) {
        SFrame frame;
        frame.pixels[kPixels - 1] = {c.r, c.g, c.b, 1};
        const std::vector<uint8_t> image = UploadImage({frame});
        ASSERT_EQ(image.size(), kFrameBytes);
        EXPECT_EQ(image[kFrameBytes - 2], c.hi);
        EXPECT_EQ(image[kFrameBytes - 1], c.lo);
    }
    // Eight frames lie back to back in 245760 bytes; frame 7 starts with its red pixel's 0xF8, and
    // the byte before ends frame 6 with default white's 0xFF.
    std::vector<SFrame> eight(8);
    eight[7].pixels[0] = {255, 0, 0, 1};
    const std::vector<uint8_t> image = UploadImage(eight);
    ASSERT_EQ(image.size(), 245760u);
    EXPECT_EQ(image[7 * kFrameBytes], 0xF8);
    EXPECT_EQ(image[7 * kFrameBytes - 1], 0xFF);
}

TEST(ScreenFrames, LoadCopiesTheShippedDefaultAndKeepsAnUnreadableCopy)
{
    CTempHome home;
    const std::wstring user = UserFilePath();
    // With no user file, Load returns one blank frame and leaves a copy at the user path.
    const std::vector<SFrame> first = Load();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0] == SFrame{});
    ASSERT_TRUE(FileExists(user));

    const std::vector<SFrame> frames = Sample(2);
    ASSERT_TRUE(Save(frames));
    EXPECT_TRUE(Load() == frames);

    // A broken user copy is set aside, not overwritten unseen.
    WriteFileBytes(NativePath(user), "{\"Frame\" : [");
    // A broken copy still yields the single default frame, and its bytes are kept unchanged under
    // .corrupt.
    const std::vector<SFrame> after = Load();
    EXPECT_EQ(after.size(), 1u);
    EXPECT_TRUE(FileExists(user + L".corrupt"));
    EXPECT_EQ(ReadFileBytes(NativePath(user + L".corrupt")), "{\"Frame\" : [");
}

TEST(ScreenFrames, AFileLongerThanEightFullFramesIsSetAsideUnread)
{
    CTempHome home;
    const std::wstring user = UserFilePath();
    // Eight full frames as the program writes them fit well within the limit.
    std::vector<SFrame> full = Sample(8);
    ASSERT_TRUE(Save(full));
    EXPECT_LT(std::filesystem::file_size(NativePath(user)), CJsonFile::MaxDocumentBytes(user) / 2);

    WriteFileBytes(NativePath(user), "{");
    // The file grows to 1 << 30 bytes, past the limit; Load sets it aside by its size alone and
    // returns the default, and the .corrupt copy keeps the full size.
    std::filesystem::resize_file(NativePath(user), 1ull << 30);  // sparse: no disk, and no memory either
    const std::vector<SFrame> after = Load();
    EXPECT_EQ(after.size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(NativePath(user + L".corrupt")), 1ull << 30);
    // The default written in its place reads back as it is.
    EXPECT_TRUE(Load() == after);
    EXPECT_FALSE(FileExists(user + L".corrupt1"));
}

TEST(ScreenFrames, FrameIntervalFieldAndAnimationRate)
{
    // Blank, non-numeric or negative text gives 100 ms; values under 60 rise to 60 and those over
    // 65535 fall to 65535.
    const std::pair<const wchar_t*, int> fields[] = {
        {L"", 100}, {L"  ", 100}, {L"20", 60}, {L"60", 60}, {L"100", 100},
        {L"65535", 65535}, {L"99999999", 65535}, {L"12a", 100}, {L"-5", 100},
    };
    for (const auto& [text, ms] : fields)
        EXPECT_EQ(FrameIntervalFromField(text), ms) << std::string(text, text + std::wcslen(text));
    // One frame every interval: 100 ms is 10 frames per second, not 100.
    EXPECT_DOUBLE_EQ(AnimationFps(100), 10.0);
    // The rate is 1000 divided by the interval, so 60 ms gives about 16.7 frames per second.
    EXPECT_DOUBLE_EQ(AnimationFps(60), 1000.0 / 60);
}
