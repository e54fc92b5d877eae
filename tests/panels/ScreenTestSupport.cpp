/*
 * Writes picture and animated GIF files for the screen tab's tests. WriteTestPicture fills a Qt
 * image pixel by pixel from a colour callback and saves it. WriteTestGif builds a GIF89a byte
 * stream by hand. It writes a 256-entry global palette whose first entries are the frame colours.
 * It then adds one full-size frame per colour, each filled with that frame's palette index and
 * packed by Lzw, which uses Put16 for nothing but relies on the fixed 9-bit codes.
 */
#include "ScreenTestSupport.h"

#include <QImage>

#include <algorithm>
#include <fstream>

bool WriteTestPicture(const std::string& path, int width, int height, SRgb (*colour)(int x, int y))
{
    // Format_RGB32 keeps no alpha, so each pixel holds only the callback's red, green and blue.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const SRgb c = colour(x, y);
            image.setPixel(x, y, qRgb(c.r, c.g, c.b));
        }
    // A null format makes Qt choose the encoder from the file's extension; 100 is the highest
    // quality, which matters only for lossy formats such as jpg.
    return image.save(QString::fromStdString(path), nullptr, 100);
}

namespace {

// Writes the low 16 bits of v little-endian, as GIF requires; 600 becomes the bytes 0x58, 0x02.
void Put16(std::string& out, int v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

// LZW with a clear code every 200 codes, so that every code stays 9 bits.
std::string Lzw(const std::vector<uint8_t>& indices)
{
    // Codes are packed least significant bit first. After the first clear code (256), bits is 1
    // and count is 1, because one byte 0x00 has already been pushed.
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int count = 0;
    auto putCode = [&](int code) {
        bits |= static_cast<uint32_t>(code) << count;
        count += 9;
        while (count >= 8) {
            bytes.push_back(static_cast<uint8_t>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    constexpr int kClear = 256, kEnd = 257;
    putCode(kClear);
    int run = 0;
    for (uint8_t i : indices) {
        // Each literal after the first following a clear adds one entry to the decoder's table,
        // starting at 258. After 200 literals the next free entry is 457, still below 512, so the
        // code width never grows to 10 bits.
        if (run == 200) {
            putCode(kClear);
            run = 0;
        }
        putCode(i);
        ++run;
    }
    putCode(kEnd);
    // Flushes the leftover 1 to 7 bits of the last code as a final, zero-padded byte.
    if (count > 0)
        bytes.push_back(static_cast<uint8_t>(bits & 0xFF));
    std::string out;
    out += static_cast<char>(8);  // minimum code size
    // GIF image data is split into sub-blocks of at most 255 bytes, each prefixed with its length.
    // A zero-length block ends the data.
    for (size_t at = 0; at < bytes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, bytes.size() - at);
        out += static_cast<char>(n);
        out.append(reinterpret_cast<const char*>(bytes.data() + at), n);
    }
    out += static_cast<char>(0);
    return out;
}

}  // namespace

bool WriteTestGif(const std::string& path, int width, int height, const std::vector<SRgb>& frames)
{
    // A frame's pixels are its index in the palette, so at most 256 frames fit in one byte.
    if (frames.empty() || frames.size() > 256)
        return false;
    std::string out = "GIF89a";
    Put16(out, width);
    Put16(out, height);
    out += static_cast<char>(0xF7);  // a global table of 256 colours
    out += static_cast<char>(0);
    out += static_cast<char>(0);
    for (int i = 0; i < 256; ++i) {
        // Palette entries past the last frame are black, from SRgb's zero defaults.
        const SRgb c = i < static_cast<int>(frames.size()) ? frames[static_cast<size_t>(i)] : SRgb{};
        out += static_cast<char>(c.r);
        out += static_cast<char>(c.g);
        out += static_cast<char>(c.b);
    }
    for (size_t f = 0; f < frames.size(); ++f) {
        // Graphic control extension: introducer 0x21, label 0xF9 and a block size of 4.
        out += "\x21\xF9\x04";
        out += static_cast<char>(0x04);  // keep the frame, no transparency
        // The delay is counted in hundredths of a second.
        Put16(out, 10);                 // 100 ms
        out += static_cast<char>(0);
        out += static_cast<char>(0);
        // Image descriptor at (0, 0) covering the whole canvas. The packed byte 0 that follows
        // means no local palette and no interlacing.
        out += static_cast<char>(0x2C);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, width);
        Put16(out, height);
        out += static_cast<char>(0);
        // Every pixel of frame f is index f, so the frame shows frames[f]. The size_t multiply
        // keeps width * height from overflowing int.
        out += Lzw(std::vector<uint8_t>(static_cast<size_t>(width) * height, static_cast<uint8_t>(f)));
    }
    // 0x3B is the GIF trailer. It must be last, or readers see a truncated file.
    out += static_cast<char>(0x3B);
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    // Reports whether the stream is still good after the write. A path that could not be opened
    // fails here too.
    return file.good();
}
