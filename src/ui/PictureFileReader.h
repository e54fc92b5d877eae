#pragma once
// Pictures and animation frames read from a file by the host's image readers
// (src/ui/qt), for imports that may meet any file a user has: the size in
// the file's header is looked at first, so that a picture too large is
// refused before anything is decoded; codecs that can decode at a reduced
// size (JPEG) do so; the read reports how far it got and can be cancelled.
// Callable from any thread.
#include "ui/RenderContext.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TPictureFileRequest {
    std::wstring path;
    int width = 0;   // every frame comes scaled to width x height
    int height = 0;
    int maxFrames = 1;  // frames after these are not read
    int64_t maxPixels = 0;  // a picture with more pixels is refused unread
    // Polled while the file is read; true ends the read.
    std::function<bool()> cancelled;
    // Thousandths of the file read so far.
    std::function<void(int permille)> progress;
};

enum class EPictureFileResult {
    Ok,
    Unknown,    // not a picture or animation format the host reads
    Failed,     // a known format that could not be decoded
    TooLarge,   // more pixels than maxPixels
    Truncated,  // the file ends inside a frame (frames holds the complete ones before it)
    Cancelled,
    NoReader,   // no host
};

struct TPictureFile {
    EPictureFileResult result = EPictureFileResult::NoReader;
    int sourceWidth = 0;  // from the header
    int sourceHeight = 0;
    std::vector<TImageData> frames;  // each width x height
};

using PictureFileReader = TPictureFile (*)(const TPictureFileRequest& request);
// Installed by the host; nullptr removes it.
void SetPictureFileReader(PictureFileReader reader);
TPictureFile ReadPictureFile(const TPictureFileRequest& request);
