#pragma once
// The keyboard screen's frames (160 x 96 pixels, up to 8) and their file
// "ScreenFrame.json".
//
// The file of 8 frames is ~17 MB of styled JSON, so it has its own reader and
// writer for its one fixed layout: the writer gives exactly the bytes of the
// styled writer every other document goes through, and the reader takes that
// layout directly and hands anything else (hand-edited files, other key
// orders) to the general JSON reader, so both read the same frames.
#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ScreenFrames {

constexpr int kWidth = 160;
constexpr int kHeight = 96;
constexpr int kPixels = kWidth * kHeight;
constexpr int kMaxFrames = 8;
constexpr size_t kFrameBytes = static_cast<size_t>(kPixels) * 2;  // RGB 5-6-5 on the wire

struct SColour {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const SColour&) const = default;
};

struct SPixel {
    uint8_t red = 0xFF, green = 0xFF, blue = 0xFF;
    int flag = 0;  // 1 = drawn or imported, 0 = background
    bool operator==(const SPixel&) const = default;
};

struct SFrame {
    std::vector<SPixel> pixels = std::vector<SPixel>(kPixels);  // row by row, index r * 160 + c
    SColour pen{0, 0, 0};
    SColour background{0xFF, 0xFF, 0xFF};
    bool operator==(const SFrame&) const = default;
};

// The document and back. Missing pixels are white background, values out of
// byte range are clamped, frames past the eighth are dropped.
Json::Value ToJson(const std::vector<SFrame>& frames);
std::vector<SFrame> FromJson(const Json::Value& doc);

// The styled text of ToJson(frames). stored: as every document is stored
// (Windows line ends and a final empty line); otherwise the plain styled text.
std::string Format(const std::vector<SFrame>& frames, bool stored = true);
// The fixed layout only (LF or CRLF, any white space between tokens); false
// for anything else, frames then undefined.
bool ParseFixed(const std::string& text, std::vector<SFrame>& frames);
// Any JSON text: the fixed layout fast, anything else through the JSON
// reader. False when the text is not a JSON object.
bool Parse(const std::string& text, std::vector<SFrame>& frames);

// (red / 8) << 11 | (green / 4) << 5 | blue / 8.
uint16_t Rgb565(uint8_t red, uint8_t green, uint8_t blue);
// Every frame's pixels as RGB 5-6-5, high byte first, frames in order.
std::vector<uint8_t> UploadImage(const std::vector<SFrame>& frames);

// The frame interval field: empty counts as 100 ms, values below 60 ms
// become 60, above 65535 become 65535; text that is no number counts as 100.
int FrameIntervalFromField(const std::wstring& text);
// An animation file's frame rate for a frame interval: one frame every
// interval milliseconds, so 100 ms plays at 10 frames per second.
double AnimationFps(int intervalMs);

// Files: the user copy in the keyboard's data folder, the shipped default.
std::wstring UserFilePath();
std::wstring DefaultFilePath();
// The user copy; when it is missing or empty, the shipped default, which is
// then written as the user copy. An empty frame list becomes one new frame.
// A user copy that cannot be read is set aside, never overwritten unseen.
std::vector<SFrame> Load();
bool Save(const std::vector<SFrame>& frames);

}  // namespace ScreenFrames
