// Arbitrary bytes as a picture or animation file for the host's reader: it
// must give frames of the asked size or a failure, never crash, hang or
// allocate past its pixel limit; a cancel must end it.
#include "ui/qt/QtPictureFileReader.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "fuzz_picture_file";
        static char* argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    static const std::string path = "/tmp/vantoli_fuzz_picture_" + std::to_string(::getpid());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    TPictureFileRequest request;
    request.path = std::wstring(path.begin(), path.end());
    request.width = 160;
    request.height = 96;
    request.maxFrames = 8;
    // Small, so that a mutated header costs little to decode.
    request.maxPixels = 1 << 20;
    const TPictureFile file = QtReadPictureFile(request);
    if (file.frames.size() > 8)
        std::abort();
    for (const TImageData& frame : file.frames)
        if (frame.width != 160 || frame.height != 96 || frame.pixels.size() != 160u * 96u)
            std::abort();
    if (file.result == EPictureFileResult::Ok && file.frames.empty())
        std::abort();
    // The same file cancelled at its first piece gives nothing.
    request.cancelled = [] { return true; };
    if (!QtReadPictureFile(request).frames.empty())
        std::abort();
    return 0;
}
