// Skin pictures are decoded by the host's image readers: every shipped
// picture gives the same pixels as a general picture library gives, and
// pictures that cannot be decoded give nothing.
#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "platform/SystemFolders.h"
#include "ui/ImageCache.h"
#include "ui/qt/QtPlatform.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <filesystem>

namespace {

// The reference: OpenCV's decoder, as 0xAARRGGBB.
bool ReferenceDecode(const std::string& bytes, TImageData& out)
{
    // Wraps the bytes as a one-row matrix of 8-bit values without copying them. The const_cast is
    // needed only because this cv::Mat constructor takes a non-const pointer; imdecode reads the
    // buffer and does not write it.
    const cv::Mat buf(1, static_cast<int>(bytes.size()), CV_8UC1, const_cast<char*>(bytes.data()));
    // IMREAD_UNCHANGED keeps an alpha channel and the stored bit depth. A 16-bit picture therefore
    // reaches the depth check below instead of being quietly reduced to 8 bits.
    const cv::Mat raw = cv::imdecode(buf, cv::IMREAD_UNCHANGED);
    // An empty matrix means OpenCV could not decode the bytes. A depth other than 8 bits is
    // refused because the copy below reads exactly four bytes per pixel.
    if (raw.empty() || raw.depth() != CV_8U)
        return false;
    cv::Mat bgra;
    // Every accepted case ends as four 8-bit channels in B, G, R, A order. Read as one uint32_t on
    // a little-endian machine, that order gives 0xAARRGGBB.
    switch (raw.channels()) {
    case 1: cv::cvtColor(raw, bgra, cv::COLOR_GRAY2BGRA); break;
    case 3: cv::cvtColor(raw, bgra, cv::COLOR_BGR2BGRA); break;
    // Only a four-channel source sets hasAlpha. The gray and colour conversions fill alpha with
    // 255, and the assignment shares the decoded data rather than copying it.
    case 4: bgra = raw; out.hasAlpha = true; break;
    default: return false;
    }
    out.width = bgra.cols;
    out.height = bgra.rows;
    // Copies width × height pixels as one run, which relies on the matrix rows lying back to back,
    // as they do in matrices made by imdecode and cvtColor.
    out.pixels.assign(reinterpret_cast<const uint32_t*>(bgra.data),
                      reinterpret_cast<const uint32_t*>(bgra.data) + static_cast<size_t>(out.width) * out.height);
    return true;
}

// Encodes into memory through a QBuffer; a quality of -1 leaves the choice to Qt. A failed save is
// a non-fatal failure naming the format, and the returned string is then empty.
std::string Encoded(const QImage& image, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality)) << format;
    return bytes.toStdString();
}

} // namespace

TEST(ImageDecode, EveryShippedPictureDecodesToTheSamePixels)
{
    // The host's readers must be installed for CImageCache::Decode to work, as the last test in
    // this file shows.
    CQtPlatform platform;
    size_t pictures = 0;
    // Walks the whole skin folder next to the program and compares only .png, .jpg and .bmp files.
    // Pixels are compared exactly, so even the JPEGs must decode bit for bit like OpenCV's.
    for (const auto& e : std::filesystem::recursive_directory_iterator(ToUtf8(GetProgramFolder()) + "skin")) {
        const std::string ext = e.path().extension().string();
        if (ext != ".png" && ext != ".jpg" && ext != ".bmp")
            continue;
        std::string bytes;
        ASSERT_TRUE(ReadWholeFile(FromUtf8(e.path().string()), bytes));
        TImageData mine, reference;
        ASSERT_TRUE(CImageCache::Decode(bytes, mine)) << e.path();
        ASSERT_TRUE(ReferenceDecode(bytes, reference)) << e.path();
        EXPECT_EQ(mine.width, reference.width) << e.path();
        EXPECT_EQ(mine.height, reference.height) << e.path();
        EXPECT_EQ(mine.pixels, reference.pixels) << e.path();
        ++pictures;
    }
    // The lower bound keeps the test from passing when the skin folder is missing or nearly empty.
    EXPECT_GE(pictures, 30u);
}

TEST(ImageDecode, FormatsAlphaAndBadInput)
{
    CQtPlatform platform;
    // A 3 × 2 picture. Pixel i goes to column i % 3, row i / 3, so the colours are listed row by
    // row; they include opaque, half, quarter and fully transparent alpha.
    QImage source(3, 2, QImage::Format_ARGB32);
    const QRgb colours[] = {0xFF102030, 0x80FF0000, 0x00000000, 0xFF00FF00, 0x400000FF, 0xFFFFFFFF};
    for (int i = 0; i < 6; ++i)
        source.setPixel(i % 3, i / 3, colours[i]);

    TImageData png;
    ASSERT_TRUE(CImageCache::Decode(Encoded(source, "PNG"), png));
    EXPECT_TRUE(png.hasAlpha);
    ASSERT_EQ(png.pixels.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(png.pixels[i], colours[i]) << i;  // straight alpha, 0xAARRGGBB

    TImageData bmp;
    // Converting to RGB32 drops the alpha before saving as BMP. The decoded picture must then
    // report no alpha and keep the first pixel's colour.
    ASSERT_TRUE(CImageCache::Decode(Encoded(source.convertToFormat(QImage::Format_RGB32), "BMP"), bmp));
    EXPECT_FALSE(bmp.hasAlpha);
    EXPECT_EQ(bmp.pixels[0], 0xFF102030u);
    TImageData jpeg;
    // JPEG is lossy and the source pixels are never set, so only the size is checked.
    ASSERT_TRUE(CImageCache::Decode(Encoded(QImage(16, 8, QImage::Format_RGB32), "JPEG", 90), jpeg));
    EXPECT_EQ(jpeg.width, 16);
    EXPECT_EQ(jpeg.height, 8);

    // The bad inputs are an empty string, plain text, and a PNG cut after its first 20 bytes.
    for (const std::string& bad : {std::string(), std::string("not a picture"), Encoded(source, "PNG").substr(0, 20)}) {
        TImageData none;
        EXPECT_FALSE(CImageCache::Decode(bad, none)) << bad.size();
    }
}

TEST(ImageDecode, WithoutAHostNothingIsDecoded)
{
    // The platform lives only inside the lambda: the PNG is encoded while a host exists, and the
    // host is gone before Decode runs below.
    const std::string png = [] {
        CQtPlatform platform;
        return Encoded(QImage(2, 2, QImage::Format_ARGB32), "PNG");
    }();
    TImageData none;
    EXPECT_FALSE(CImageCache::Decode(png, none));
}
