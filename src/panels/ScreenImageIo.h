#pragma once
// Pictures and animations for the keyboard screen, through the library
// libvantoli_screenio.so beside the program (OpenCV). The library is loaded
// on the first call, never at start-up: OpenCV costs the program ~50 MiB.
#include "devices/keyboard/ScreenFrames.h"

#include <string>
#include <vector>

namespace ScreenImageIo {

constexpr int kOk = 0;
constexpr int kFailed = -1;   // the file could not be read or written
constexpr int kNoLibrary = -2;  // the library is missing or unusable

// Where the library is looked for: the program folder, unless replaced.
std::wstring LibraryPath();
void SetLibraryPath(const std::wstring& path);  // empty: the program folder again
// Loads the library once; false (and why, for the trace) when it cannot be used.
bool Load(std::string* why = nullptr);

// A picture, scaled to 160 x 96 when it is not that size, as drawn pixels.
int ReadPicture(const std::wstring& path, std::vector<ScreenFrames::SPixel>& pixels);
// The first maxFrames frames of a GIF or AVI, each as drawn pixels. kOk with
// no frames when the file opens but holds none.
int ReadAnimation(const std::wstring& path, int maxFrames, std::vector<std::vector<ScreenFrames::SPixel>>& frames);
// One 160 x 96 picture; the format follows the extension.
int WritePicture(const std::wstring& path, const std::vector<ScreenFrames::SPixel>& pixels);
// Every frame, in order, into an XVID AVI at fps frames per second.
int WriteAnimation(const std::wstring& path, double fps, const std::vector<ScreenFrames::SFrame>& frames);

}  // namespace ScreenImageIo
