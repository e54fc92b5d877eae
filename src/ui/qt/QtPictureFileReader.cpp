#include "ui/qt/QtPictureFileReader.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QIODevice>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The file as a decoder reads it: how far it got, whether it asked for more
// than the file holds, and a cancel that fails its next read. The decoders
// read in small pieces, so both are seen while a picture decodes.
class CWatchedFile : public QIODevice {
public:
    CWatchedFile(const QString& path, const TPictureFileRequest& request) : m_file(path), m_request(request) {}

    bool open(OpenMode mode) override
    {
        // Unbuffered: every read of the decoder reaches readData as asked.
        if (!m_file.open(QIODevice::ReadOnly))
            return false;
        m_size = m_file.size();
        return QIODevice::open(mode | QIODevice::Unbuffered);
    }
    void close() override
    {
        QIODevice::close();
        m_file.close();
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && m_file.seek(pos); }

    void StartFrame()
    {
        m_ranOut = false;
        m_shortRead = false;
    }
    bool RanOut() const { return m_ranOut; }
    bool ShortRead() const { return m_shortRead; }
    bool Cancelled() const { return m_cancelled; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_cancelled || (m_request.cancelled && m_request.cancelled())) {
            m_cancelled = true;
            return -1;
        }
        const qint64 n = m_file.read(data, maxSize);
        if (n >= 0 && n < maxSize) {
            m_shortRead = true;
            m_ranOut = m_ranOut || n == 0;
        }
        // A decoder that looks back (the format probe does) is not going back.
        m_furthest = std::max(m_furthest, m_file.pos());
        if (m_request.progress && m_size > 0) {
            const int permille = static_cast<int>(m_furthest * 1000 / m_size);
            if (permille != m_lastPermille) {
                m_lastPermille = permille;
                m_request.progress(permille);
            }
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile m_file;
    const TPictureFileRequest& m_request;
    bool m_ranOut = false;
    bool m_shortRead = false;
    bool m_cancelled = false;
    qint64 m_size = 0;
    qint64 m_furthest = 0;
    int m_lastPermille = -1;
};

TImageData ToImageData(const QImage& decoded, int width, int height)
{
    QImage image = decoded;
    if (image.width() != width || image.height() != height)
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = image.convertToFormat(QImage::Format_ARGB32);
    TImageData out;
    out.width = width;
    out.height = height;
    out.hasAlpha = decoded.hasAlphaChannel();
    out.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(out.pixels.data() + static_cast<size_t>(y) * width, image.constScanLine(y), static_cast<size_t>(width) * 4);
    return out;
}

}  // namespace

TPictureFile QtReadPictureFile(const TPictureFileRequest& request)
{
    TPictureFile out;
    out.result = EPictureFileResult::Failed;
    if (request.width <= 0 || request.height <= 0 || request.maxFrames <= 0)
        return out;
    CWatchedFile file(QString::fromStdWString(request.path), request);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QImageReader reader(&file);
    // As the camera held it, as other picture libraries show it.
    reader.setAutoTransform(true);
    const QByteArray format = reader.format();
    // A top-down BMP gives its height as a negative number.
    const QSize size = format.isEmpty() ? QSize() : reader.size();
    if (file.Cancelled()) {
        out.result = EPictureFileResult::Cancelled;
        return out;
    }
    if (format.isEmpty()) {
        out.result = EPictureFileResult::Unknown;
        return out;
    }
    out.sourceWidth = std::abs(size.width());
    out.sourceHeight = std::abs(size.height());
    if (request.maxPixels > 0 && static_cast<int64_t>(out.sourceWidth) * out.sourceHeight > request.maxPixels) {
        out.result = EPictureFileResult::TooLarge;
        return out;
    }
    // JPEG decodes at 1/2, 1/4 or 1/8 of its size where that is still
    // larger than asked; other formats decode whole and are scaled after.
    // The size applies before the picture is turned upright.
    QSize target(request.width, request.height);
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        target.transpose();
    reader.setScaledSize(target);
    // BMP asks for exactly the bytes its header promises: any shortfall is a cut file.
    const bool exactReads = format == "bmp";
    while (static_cast<int>(out.frames.size()) < request.maxFrames) {
        file.StartFrame();
        QImage image;
        const bool ok = reader.read(&image);
        if (file.Cancelled()) {
            out.frames.clear();
            out.result = EPictureFileResult::Cancelled;
            return out;
        }
        // A decoder that ran out of file returns what it had, the rest grey
        // or missing. After the last frame of an animation, asking for more
        // is how the end is found.
        const bool cut = file.RanOut() || (exactReads && file.ShortRead());
        if (cut && (ok || out.frames.empty())) {
            out.result = EPictureFileResult::Truncated;
            return out;
        }
        if (!ok || image.isNull())
            break;
        out.frames.push_back(ToImageData(image, request.width, request.height));
        if (!reader.supportsAnimation())
            break;
    }
    out.result = out.frames.empty() ? EPictureFileResult::Failed : EPictureFileResult::Ok;
    if (request.progress)
        request.progress(1000);
    return out;
}
