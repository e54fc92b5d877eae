/*
 * Converts between the editor's pixel frames and picture or animation files. Reading goes first
 * through the host picture reader at the screen's size. Only an animation the host reader reports
 * as Unknown or NoReader falls back to a dynamically loaded library, which also does all writing.
 * The library is loaded once per path under a process-wide mutex that is also held through each
 * library call, so calls from the import worker and the UI thread take turns. Results are
 * ScreenImageIo codes, with kNoLibrary when the library cannot be loaded.
 */
#include "panels/ScreenImageIo.h"

#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "platform/SystemFolders.h"
#include "screenio/ScreenIoApi.h"
#include "ui/PictureFileReader.h"

#include <dlfcn.h>

#include <mutex>

using namespace ScreenFrames;

namespace ScreenImageIo {

namespace {

struct SLibrary {
    std::mutex mutex;
    std::wstring path;  // empty: the program folder
    void* handle = nullptr;
    // After a failure, tried stops further dlopen attempts until SetLibraryPath resets it.
    bool tried = false;
    // Holds the last failure text, which Load hands out.
    std::string why;
    decltype(&VantoliReadPicture) readPicture = nullptr;
    decltype(&VantoliReadAnimation) readAnimation = nullptr;
    decltype(&VantoliWritePicture) writePicture = nullptr;
    decltype(&VantoliWriteAnimation) writeAnimation = nullptr;
};

SLibrary& Library()
{
    // A function-local static is built on first use, and that construction is thread-safe.
    static SLibrary library;
    return library;
}

template <typename T>
bool Symbol(void* handle, const char* name, T& out)
{
    out = reinterpret_cast<T>(dlsym(handle, name));
    return out != nullptr;
}

// The caller must hold lib.mutex.
bool LoadLocked(SLibrary& lib)
{
    if (lib.handle)
        return true;
    // After one failure every call returns false at once, without logging again.
    if (lib.tried)
        return false;
    lib.tried = true;
    const std::string path = ToUtf8(lib.path.empty() ? GetProgramFolder() + L"libvantoli_screenio.so" : lib.path);
    // An absolute path: the library search path is never consulted.
    void* handle = path.starts_with('/') ? dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (!handle) {
        // For a relative path no dlopen ran, so dlerror normally returns null and the message
        // carries no reason.
        const char* error = dlerror();
        lib.why = "cannot load " + path + (error ? std::string(": ") + error : std::string());
        DebugTraceF("screen pictures: %s", lib.why.c_str());
        return false;
    }
    decltype(&VantoliScreenIoVersion) version = nullptr;
    // The && chain stops at the first missing symbol, so version() is called only when all five
    // were found.
    const bool complete = Symbol(handle, "VantoliScreenIoVersion", version) &&
                          Symbol(handle, "VantoliReadPicture", lib.readPicture) &&
                          Symbol(handle, "VantoliReadAnimation", lib.readAnimation) &&
                          Symbol(handle, "VantoliWritePicture", lib.writePicture) &&
                          Symbol(handle, "VantoliWriteAnimation", lib.writeAnimation);
    if (!complete || version() != VANTOLI_SCREENIO_VERSION) {
        lib.why = path + " is not a library of this program's version";
        DebugTraceF("screen pictures: %s", lib.why.c_str());
        dlclose(handle);
        return false;
    }
    lib.handle = handle;  // stays loaded for the rest of the run
    return true;
}

void ToPixels(const unsigned char* rgb, std::vector<SPixel>& pixels)
{
    // Reads exactly kPixels RGB triplets of 3 bytes each, so rgb must hold kRgbBytes. Every pixel
    // gets 1 in its fourth field.
    pixels.resize(kPixels);
    for (int i = 0; i < kPixels; ++i)
        pixels[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 1};
}

void ToRgb(const std::vector<SPixel>& pixels, unsigned char* rgb)
{
    for (int i = 0; i < kPixels; ++i) {
        // Pixels missing from a short frame are written as a default SPixel, so nothing is read
        // past its end.
        const SPixel p = i < static_cast<int>(pixels.size()) ? pixels[i] : SPixel{};
        rgb[3 * i] = p.red;
        rgb[3 * i + 1] = p.green;
        rgb[3 * i + 2] = p.blue;
    }
}

constexpr size_t kRgbBytes = static_cast<size_t>(kPixels) * 3;

TPictureFile ReadWithHost(const std::wstring& path, int maxFrames, const SReadControl& control)
{
    // The host reader gets the screen's width and height, the maxFrames and kMaxPicturePixels
    // caps, and the caller's cancel and progress hooks.
    TPictureFileRequest request;
    request.path = path;
    request.width = kWidth;
    request.height = kHeight;
    request.maxFrames = maxFrames;
    request.maxPixels = kMaxPicturePixels;
    request.cancelled = control.cancelled;
    request.progress = control.progress;
    return ReadPictureFile(request);
}

void ToPixels(const TImageData& image, std::vector<SPixel>& pixels)
{
    // Uses the low 24 bits of each value as red, green and blue. Screen pixels beyond the image
    // stay default, and extra image pixels are ignored.
    pixels.assign(kPixels, SPixel{});
    for (size_t i = 0; i < pixels.size() && i < image.pixels.size(); ++i) {
        const uint32_t p = image.pixels[i];
        pixels[i] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p), 1};
    }
}

int CodeOf(EPictureFileResult result)
{
    switch (result) {
    case EPictureFileResult::Ok: return kOk;
    case EPictureFileResult::TooLarge: return kTooLarge;
    case EPictureFileResult::Truncated: return kTruncated;
    case EPictureFileResult::Cancelled: return kCancelled;
    // Results with no match here, Unknown and NoReader among them, become kFailed.
    default: return kFailed;
    }
}

}  // namespace

std::wstring LibraryPath()
{
    SLibrary& lib = Library();
    std::lock_guard lock(lib.mutex);
    return lib.path.empty() ? GetProgramFolder() + L"libvantoli_screenio.so" : lib.path;
}

void SetLibraryPath(const std::wstring& path)
{
    SLibrary& lib = Library();
    std::lock_guard lock(lib.mutex);
    // Setting the same path keeps the loaded library.
    if (lib.path == path)
        return;
    lib.path = path;
    // A library already loaded stays mapped; the next call looks again.
    lib.handle = nullptr;
    lib.tried = false;
}

bool Load(std::string* why)
{
    SLibrary& lib = Library();
    std::lock_guard lock(lib.mutex);
    const bool ok = LoadLocked(lib);
    if (!ok && why)
        *why = lib.why;
    return ok;
}

int ReadPicture(const std::wstring& path, std::vector<SPixel>& pixels, const SReadControl& control)
{
    const TPictureFile file = ReadWithHost(path, 1, control);
    // Ok with no frames counts as kFailed; any other result maps through CodeOf.
    if (file.result != EPictureFileResult::Ok || file.frames.empty())
        return file.result == EPictureFileResult::Ok ? kFailed : CodeOf(file.result);
    ToPixels(file.frames.front(), pixels);
    return kOk;
}

int ReadAnimation(const std::wstring& path, int maxFrames, std::vector<std::vector<SPixel>>& frames, const SReadControl& control)
{
    frames.clear();
    // When no frames are asked for, this succeeds with an empty list without opening the file.
    if (maxFrames <= 0)
        return kOk;
    const TPictureFile file = ReadWithHost(path, maxFrames, control);
    // Any result the host reader produced, partial ones included, is returned with whatever frames
    // it decoded.
    if (file.result != EPictureFileResult::Unknown && file.result != EPictureFileResult::NoReader) {
        frames.resize(file.frames.size());
        for (size_t f = 0; f < frames.size(); ++f)
            ToPixels(file.frames[f], frames[f]);
        return CodeOf(file.result);
    }
    // Video (AVI): the library.
    SLibrary& lib = Library();
    std::lock_guard lock(lib.mutex);
    if (!LoadLocked(lib))
        return kNoLibrary;
    // One kRgbBytes block per frame, and the library's return value is taken as the count it
    // filled.
    std::vector<unsigned char> rgb(kRgbBytes * static_cast<size_t>(maxFrames));
    const int n = lib.readAnimation(ToUtf8(path).c_str(), kWidth, kHeight, maxFrames, rgb.data());
    if (n < 0)
        return kFailed;
    // A count above maxFrames is cut down: with 8 allowed and 10 reported, 8 frames are kept.
    frames.resize(static_cast<size_t>(std::min(n, maxFrames)));
    for (size_t f = 0; f < frames.size(); ++f)
        ToPixels(rgb.data() + kRgbBytes * f, frames[f]);
    return kOk;
}

int WritePicture(const std::wstring& path, const std::vector<SPixel>& pixels)
{
    SLibrary& lib = Library();
    std::lock_guard lock(lib.mutex);
    if (!LoadLocked(lib))
        return kNoLibrary;
    std::vector<unsigned char> rgb(kRgbBytes);
    ToRgb(pixels, rgb.data());
    // The library's 0 means success; anything else becomes kFailed.
    return lib.writePicture(ToUtf8(path).c_str(), kWidth, kHeight, rgb.data()) == 0 ? kOk : kFailed;
}

int WriteAnimation(const std::wstring& path, double fps, const std::vector<SFrame>& frames)
{
    SLibrary& lib = Library();
    std::lock_guard lock(lib.mutex);
    if (!LoadLocked(lib))
        return kNoLibrary;
    // The library is loaded before an empty list is checked, so exporting nothing reports
    // kNoLibrary when the library is missing.
    if (frames.empty())
        return kFailed;
    std::vector<unsigned char> rgb(kRgbBytes * frames.size());
    for (size_t f = 0; f < frames.size(); ++f)
        ToRgb(frames[f].pixels, rgb.data() + kRgbBytes * f);
    return lib.writeAnimation(ToUtf8(path).c_str(), fps, kWidth, kHeight, static_cast<int>(frames.size()), rgb.data()) == 0
               ? kOk
               : kFailed;
}

}  // namespace ScreenImageIo
