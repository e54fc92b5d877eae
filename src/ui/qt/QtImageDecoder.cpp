/*
 * Decodes an encoded picture held in memory into the toolkit's pixel buffer through QImage,
 * failing on empty, unreadable or zero-sized input.
 */
#include "ui/qt/QtImageDecoder.h"

#include <QByteArray>
#include <QImage>

#include <cstring>

bool QtDecodeImage(const std::string& bytes, TImageData& out)
{
    QImage image;
    if (bytes.empty() || !image.loadFromData(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))))
        return false;
    out.hasAlpha = image.hasAlphaChannel();
    // Straight (not premultiplied) 0xAARRGGBB, the toolkit's pixel.
    image = image.convertToFormat(QImage::Format_ARGB32);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return false;
    out.width = image.width();
    out.height = image.height();
    out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    // Rows are copied one at a time from each scan line, so the output stays tightly packed at
    // width pixels per row whatever stride QImage uses.
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.pixels[static_cast<size_t>(y) * static_cast<size_t>(out.width)], image.constScanLine(y),
                    static_cast<size_t>(out.width) * 4);
    return true;
}
