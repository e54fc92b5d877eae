// The picture and animation library: OpenCV behind the plain entry points of
// ScreenIoApi.h. Files are opened through FFmpeg only, so that no other
// backend reads a name as a pattern of an image sequence.
#include "screenio/ScreenIoApi.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cstring>

// Marks each entry point as visible in the shared library's symbol table whatever the build's
// default visibility.
#define VANTOLI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Rejects a null or empty path and any side outside 1..4096, which also bounds one frame to 4096 *
// 4096 * 3 bytes (48 MiB).
bool Usable(const char* path, int width, int height)
{
    return path && *path && width > 0 && height > 0 && width <= 4096 && height <= 4096;
}

// Any decoded picture (grey, BGR, BGRA) as width x height RGB bytes.
void ToRgb(const cv::Mat& picture, int width, int height, unsigned char* rgb)
{
    cv::Mat bgr;
    // Decoders can return one, three or four channels; everything becomes three-channel BGR before
    // sizing.
    if (picture.channels() == 1)
        cv::cvtColor(picture, bgr, cv::COLOR_GRAY2BGR);
    else if (picture.channels() == 4)
        cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
    else
        bgr = picture;
    // Deeper pictures are brought to 8 bits per channel by convertTo with no scale factor, so
    // values above 255 saturate.
    if (bgr.depth() != CV_8U)
        bgr.convertTo(bgr, CV_8U);
    cv::Mat sized;
    // Resizing is skipped when the decoded size already matches, which keeps the pixels unchanged.
    if (bgr.cols != width || bgr.rows != height)
        cv::resize(bgr, sized, cv::Size(width, height));
    else
        sized = bgr;
    // This header wraps the caller's buffer, which must hold width * height * 3 bytes; since size
    // and type match, cvtColor writes the RGB bytes straight into rgb.
    cv::Mat out(height, width, CV_8UC3, rgb);
    cv::cvtColor(sized, out, cv::COLOR_BGR2RGB);
}

cv::Mat FromRgb(int width, int height, const unsigned char* rgb)
{
    // The header wraps the caller's bytes without copying; cvtColor then makes the BGR copy that
    // is returned, and rgb is only read.
    cv::Mat in(height, width, CV_8UC3, const_cast<unsigned char*>(rgb));
    cv::Mat bgr;
    cv::cvtColor(in, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

}  // namespace

VANTOLI_EXPORT int VantoliScreenIoVersion(void)
{
    return VANTOLI_SCREENIO_VERSION;
}

VANTOLI_EXPORT int VantoliReadPicture(const char* path, int width, int height, unsigned char* rgb)
{
    if (!Usable(path, width, height) || !rgb)
        return -1;
    try {
        // IMREAD_COLOR asks for three-channel BGR; an empty result means the file was not decoded
        // as a still picture.
        cv::Mat picture = cv::imread(path, cv::IMREAD_COLOR);
        if (picture.empty()) {
            // Formats the picture decoders lack (GIF): the first frame.
            cv::VideoCapture capture(path, cv::CAP_FFMPEG);
            if (!capture.isOpened() || !capture.read(picture) || picture.empty())
                return -1;
        }
        ToRgb(picture, width, height, rgb);
        return 0;
    } catch (...) {
        return -1;
    }
}

VANTOLI_EXPORT int VantoliReadAnimation(const char* path, int width, int height, int maxFrames, unsigned char* rgb)
{
    // A maxFrames of 0 is accepted and returns 0 once the file opens.
    if (!Usable(path, width, height) || !rgb || maxFrames < 0)
        return -1;
    try {
        cv::VideoCapture capture(path, cv::CAP_FFMPEG);
        if (!capture.isOpened())
            return -1;
        // rgb must hold maxFrames * frameBytes bytes; frame n starts at offset frameBytes * n.
        const size_t frameBytes = static_cast<size_t>(width) * height * 3;
        int n = 0;
        cv::Mat frame;
        // Only the first frames are used: a long video is not read to its end.
        while (n < maxFrames && capture.read(frame) && !frame.empty()) {
            ToRgb(frame, width, height, rgb + frameBytes * n);
            ++n;
        }
        // Fewer than maxFrames when the animation ends earlier.
        return n;
    } catch (...) {
        return -1;
    }
}

VANTOLI_EXPORT int VantoliWritePicture(const char* path, int width, int height, const unsigned char* rgb)
{
    if (!Usable(path, width, height) || !rgb)
        return -1;
    try {
        // imwrite chooses the encoder by the path's extension; a false return, e.g. for an unknown
        // extension, becomes -1.
        return cv::imwrite(path, FromRgb(width, height, rgb)) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}

VANTOLI_EXPORT int VantoliWriteAnimation(const char* path, double fps, int width, int height, int frames,
                                         const unsigned char* rgb)
{
    // !(fps > 0) also rejects NaN, which fps <= 0 would let through.
    if (!Usable(path, width, height) || !rgb || frames <= 0 || !(fps > 0))
        return -1;
    try {
        cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('X', 'V', 'I', 'D'), fps,
                               cv::Size(width, height), true);
        if (!writer.isOpened())
            return -1;
        const size_t frameBytes = static_cast<size_t>(width) * height * 3;
        // rgb must hold frames * frameBytes bytes, frames stored one after another.
        for (int i = 0; i < frames; ++i)
            writer.write(FromRgb(width, height, rgb + frameBytes * i));
        // Closes the file so the AVI is finished before 0 is returned.
        writer.release();
        return 0;
    } catch (...) {
        return -1;
    }
}
