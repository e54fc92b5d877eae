#pragma once
// Files for the screen tab's tests, made in the test: pictures through Qt,
// GIF animations by a small encoder of our own (OpenCV here writes no GIF).
#include <cstdint>
#include <string>
#include <vector>

struct SRgb {
    uint8_t r = 0, g = 0, b = 0;
    bool operator==(const SRgb&) const = default;
};

// A picture of width x height whose pixel (x, y) is colour(x, y); the format
// follows the extension (png, bmp, jpg).
bool WriteTestPicture(const std::string& path, int width, int height, SRgb (*colour)(int x, int y));
// An animated GIF of width x height with one frame per colour, each frame
// filled with its colour.
bool WriteTestGif(const std::string& path, int width, int height, const std::vector<SRgb>& frames);
