#pragma once
// Pictures and animations for the keyboard screen. Pictures and GIF
// animations are read by the host's image readers (see ui/PictureFileReader.h);
// video (AVI) and every export go through the library libvantoli_screenio.so
// beside the program (OpenCV). The library is loaded on the first call that
// needs it, never at start-up: OpenCV costs the program ~50 MiB.
// The reads may run on any thread.
#include "devices/keyboard/ScreenFrames.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ScreenImageIo {

constexpr int kOk = 0;
constexpr int kFailed = -1;   // the file could not be read or written
constexpr int kNoLibrary = -2;  // the library is missing or unusable
constexpr int kTooLarge = -3;   // a picture of more than kMaxPicturePixels
constexpr int kTruncated = -4;  // the file ends early
constexpr int kCancelled = -5;

// Larger pictures are refused from their header: decoded whole (a PNG) one
// would take more than 256 MB, and seconds, for 15 360 pixels.
constexpr int64_t kMaxPicturePixels = 64'000'000;

// How a read is followed and ended from another thread.
struct SReadControl {
    std::function<bool()> cancelled;
    std::function<void(int permille)> progress;
};

// Where the library is looked for: the program folder, unless replaced.
std::wstring LibraryPath();
void SetLibraryPath(const std::wstring& path);  // empty: the program folder again
// Loads the library once; false (and why, for the trace) when it cannot be used.
bool Load(std::string* why = nullptr);

// A picture, scaled to 160 x 96 when it is not that size, as drawn pixels.
// kTruncated for a file that ends inside the picture: nothing of it is given.
int ReadPicture(const std::wstring& path, std::vector<ScreenFrames::SPixel>& pixels, const SReadControl& control = {});
// The first maxFrames frames of a GIF or AVI, each as drawn pixels. kOk with
// no frames when a video opens but holds none; kTruncated when the file ends
// inside a frame, with the complete frames before it in frames.
int ReadAnimation(const std::wstring& path, int maxFrames, std::vector<std::vector<ScreenFrames::SPixel>>& frames,
                  const SReadControl& control = {});
// One 160 x 96 picture; the format follows the extension.
int WritePicture(const std::wstring& path, const std::vector<ScreenFrames::SPixel>& pixels);
// Every frame, in order, into an XVID AVI at fps frames per second.
int WriteAnimation(const std::wstring& path, double fps, const std::vector<ScreenFrames::SFrame>& frames);

}  // namespace ScreenImageIo
