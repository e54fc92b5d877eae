/*
 * Converts the keyboard screen's frame list between SFrame values, a Json::Value document, the
 * exact styled text kept on disk, and the RGB 5-6-5 byte image sent to the device. Format runs
 * CWriter, which prints the one fixed layout token by token. Parse first tries CReader on that
 * same layout and falls back to the general JSON reader plus FromJson for any other text. The
 * document conversions, the writer and the upload image all stop at kMaxFrames and treat a short
 * pixel vector as white background pixels. Load reads the user copy through Parse and sets an
 * unreadable or oversized copy aside; otherwise it falls back to the shipped default, which it
 * then saves as the user copy.
 */
#include "devices/keyboard/ScreenFrames.h"

#include "platform/DebugTrace.h"
#include "platform/FileIo.h"
#include "platform/JsonText.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>

namespace ScreenFrames {

namespace {

// Clamps any JSON number to 0..255, testing the range on the double before the integer cast so
// huge values cannot wrap: 300 gives 255, -4 gives 0, and 12.9 truncates to 12. Non-numbers,
// including a missing member, keep fallback.
uint8_t ToByte(const Json::Value& v, uint8_t fallback)
{
    if (!v.isNumeric())
        return fallback;
    const double d = v.asDouble();
    if (d <= 0)
        return 0;
    if (d >= 255)
        return 255;
    return static_cast<uint8_t>(v.isIntegral() ? v.asLargestInt() : static_cast<int64_t>(d));
}

// Any number becomes an int clamped to the int range, with fractions truncated after the clamp.
// Anything else, including a missing member, gives 0 rather than a fallback, so a pixel without
// Flag reads as background.
int ToFlag(const Json::Value& v)
{
    if (!v.isIntegral())
        return v.isNumeric() ? static_cast<int>(std::clamp(v.asDouble(), double(INT_MIN), double(INT_MAX))) : 0;
    return static_cast<int>(std::clamp<Json::LargestInt>(v.asLargestInt(), INT_MIN, INT_MAX));
}

// Each channel falls back on its own, so an object holding only Red keeps fallback's green and
// blue; a non-object keeps fallback whole.
SColour ColourFrom(const Json::Value& v, SColour fallback)
{
    if (!v.isObject())
        return fallback;
    return {ToByte(v["Red"], fallback.red), ToByte(v["Green"], fallback.green), ToByte(v["Blue"], fallback.blue)};
}

Json::Value ColourTo(const SColour& c)
{
    Json::Value v(Json::objectValue);
    v["Red"] = c.red;
    v["Green"] = c.green;
    v["Blue"] = c.blue;
    return v;
}

// ---- writer ----------------------------------------------------------------

class CWriter {
public:
    // stored selects CRLF line ends and plain mode selects LF. Keys are written in sorted order
    // (BkGroundColor, PenColor, Pixel; Blue, Flag, Green, Red), the order in which a styled JSON
    // writer emits object members.
    explicit CWriter(bool stored) : m_nl(stored ? "\r\n" : "\n"), m_stored(stored) {}
    // Moves m_out out at the end, so each writer serves a single call.
    std::string Take(const std::vector<SFrame>& frames)
    {
        const size_t n = std::min<size_t>(frames.size(), kMaxFrames);
        // Reserves an estimate of about 130 characters plus six line ends per pixel, plus 512 per
        // frame, so the string grows once. With CRLF that is 15360 × 142 + 512 ≈ 2.18 MB per
        // frame.
        m_out.reserve(64 + n * (static_cast<size_t>(kPixels) * (130 + 6 * m_nl.size()) + 512));
        m_out += '{';
        Line(3);
        m_out += "\"Frame\" : ";
        // An empty list stays "[]" on the key's line, which CReader accepts through Token("[")
        // followed by Token("]").
        if (n == 0) {
            m_out += "[]";
        } else {
            m_out += '[';
            for (size_t f = 0; f < n; ++f) {
                const SFrame& frame = frames[f];
                Line(6);
                m_out += '{';
                Line(9);
                m_out += "\"BkGroundColor\" : ";
                Colour(frame.background);
                m_out += ',';
                Line(9);
                m_out += "\"PenColor\" : ";
                Colour(frame.pen);
                m_out += ',';
                Line(9);
                m_out += "\"Pixel\" : [";
                for (int i = 0; i < kPixels; ++i) {
                    // Pixels past the end of a short vector are written as default SPixel (white,
                    // flag 0), so every frame has exactly kPixels entries, which CReader requires.
                    const SPixel p = i < static_cast<int>(frame.pixels.size()) ? frame.pixels[i] : SPixel{};
                    Line(12);
                    m_out += '{';
                    Member(15, "\"Blue\" : ", p.blue, true);
                    Member(15, "\"Flag\" : ", p.flag, true);
                    Member(15, "\"Green\" : ", p.green, true);
                    Member(15, "\"Red\" : ", p.red, false);
                    Line(12);
                    m_out += '}';
                    if (i + 1 < kPixels)
                        m_out += ',';
                }
                Line(9);
                m_out += ']';
                Line(6);
                m_out += '}';
                if (f + 1 < n)
                    m_out += ',';
            }
            Line(3);
            m_out += ']';
        }
        Line(0);
        m_out += '}';
        m_out += m_nl;
        if (m_stored)
            m_out += m_nl;  // every stored document ends with an empty line
        return std::move(m_out);
    }

private:
    void Line(int indent)
    {
        m_out += m_nl;
        m_out.append(static_cast<size_t>(indent), ' ');
    }
    // A 16-byte buffer fits any int, including INT_MIN's 11 characters. A negative flag is printed
    // with a minus sign, which CReader's Integer rejects, so such a file is read through the
    // general reader instead.
    void Number(int v)
    {
        char buffer[16];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
        m_out.append(buffer, r.ptr);
    }
    void Member(int indent, const char* key, int value, bool comma)
    {
        Line(indent);
        m_out += key;
        Number(value);
        if (comma)
            m_out += ',';
    }
    void Colour(const SColour& c)
    {
        m_out += '{';
        Member(12, "\"Blue\" : ", c.blue, true);
        Member(12, "\"Green\" : ", c.green, true);
        Member(12, "\"Red\" : ", c.red, false);
        // The closing brace sits at indent 9 because colours are only written as members of a
        // frame.
        Line(9);
        m_out += '}';
    }

    std::string m_nl;
    bool m_stored;
    std::string m_out;
};

// ---- reader of the fixed layout ----------------------------------------------

class CReader {
public:
    // Walks the text by raw pointer, so text must outlive the reader. Each method returns false at
    // the first mismatch and leaves m_p where it stopped; the caller discards the reader on
    // failure.
    explicit CReader(const std::string& text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    bool Document(std::vector<SFrame>& frames)
    {
        frames.clear();
        if (!Token("{") || !Token("\"Frame\"") || !Token(":") || !Token("["))
            return false;
        if (!Token("]")) {
            for (;;) {
                if (frames.size() == kMaxFrames)
                    return false;  // the general reader drops the rest
                frames.emplace_back();
                if (!Frame(frames.back()))
                    return false;
                if (Token("]"))
                    break;
                if (!Token(","))
                    return false;
            }
        }
        if (!Token("}"))
            return false;
        // Only white space may follow the closing brace. The final empty line of a stored document
        // passes, but any trailing text sends Parse to the general reader.
        Space();
        return m_p == m_end;
    }

private:
    void Space()
    {
        // Mostly a line end and an indent.
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }
    // Skips white space, then matches the literal byte for byte; N - 1 drops the literal's
    // terminating zero. Keys are matched together with their quotes, so an escaped or differently
    // spelled key fails.
    template <size_t N>
    bool Token(const char (&t)[N])
    {
        Space();
        constexpr size_t n = N - 1;
        if (static_cast<size_t>(m_end - m_p) < n || std::memcmp(m_p, t, n) != 0)
            return false;
        m_p += n;
        return true;
    }
    // A plain JSON integer without sign; false for anything the general
    // reader might read otherwise (fractions, exponents, signs, leading zeros).
    bool Integer(int64_t& value)
    {
        Space();
        const char* start = m_p;
        value = 0;
        // Reads at most 10 digits, so value cannot overflow int64. An 11th digit is left in place
        // and caught by the final check, so 12345678901 fails.
        while (m_p < m_end && *m_p >= '0' && *m_p <= '9' && m_p - start < 10)
            value = value * 10 + (*m_p++ - '0');
        // Rejects text with no digits, and multi-digit numbers with a leading zero such as 007.
        if (m_p == start || (m_p - start > 1 && *start == '0'))
            return false;
        // A following '.', exponent or digit means the number continues, so 12.5 or 1e3 is refused
        // rather than read as 12 or 1.
        return m_p == m_end || (*m_p != '.' && *m_p != 'e' && *m_p != 'E' && (*m_p < '0' || *m_p > '9'));
    }
    template <size_t N>
    bool Byte(const char (&key)[N], uint8_t& out)
    {
        int64_t v;
        // Values above 255 are refused rather than clamped. The general reader then clamps them
        // through ToByte, so both paths give the same byte.
        if (!Token(key) || !Token(":") || !Integer(v) || v > 255)
            return false;
        out = static_cast<uint8_t>(v);
        return true;
    }
    bool Colour(SColour& c)
    {
        return Token("{") && Byte("\"Blue\"", c.blue) && Token(",") && Byte("\"Green\"", c.green) && Token(",") &&
               Byte("\"Red\"", c.red) && Token("}");
    }
    bool Pixel(SPixel& p)
    {
        int64_t flag;
        // Flag sits between Blue and Green and may go up to INT_MAX; anything larger fails here
        // and is clamped by ToFlag on the general path.
        if (!Token("{") || !Byte("\"Blue\"", p.blue) || !Token(",") || !Token("\"Flag\"") || !Token(":") ||
            !Integer(flag) || flag > INT_MAX || !Token(","))
            return false;
        p.flag = static_cast<int>(flag);
        return Byte("\"Green\"", p.green) && Token(",") && Byte("\"Red\"", p.red) && Token("}");
    }
    bool Frame(SFrame& f)
    {
        if (!Token("{") || !Token("\"BkGroundColor\"") || !Token(":") || !Colour(f.background) || !Token(",") ||
            !Token("\"PenColor\"") || !Token(":") || !Colour(f.pen) || !Token(",") || !Token("\"Pixel\"") ||
            !Token(":") || !Token("["))
            return false;
        // Exactly kPixels pixels must appear, separated by commas; fewer or more fails the frame.
        // f.pixels already holds kPixels elements from SFrame's initialiser, so the index stays in
        // range.
        for (int i = 0; i < kPixels; ++i) {
            if (i > 0 && !Token(","))
                return false;
            if (!Pixel(f.pixels[static_cast<size_t>(i)]))
                return false;
        }
        return Token("]") && Token("}");
    }

    const char* m_p;
    const char* m_end;
};

}  // namespace

// Builds the same content the writer prints. Pixels missing from a short vector become default
// white background pixels.
Json::Value ToJson(const std::vector<SFrame>& frames)
{
    Json::Value doc(Json::objectValue);
    Json::Value& list = doc["Frame"] = Json::Value(Json::arrayValue);
    const size_t n = std::min<size_t>(frames.size(), kMaxFrames);
    for (size_t f = 0; f < n; ++f) {
        Json::Value frame(Json::objectValue);
        Json::Value& pixels = frame["Pixel"] = Json::Value(Json::arrayValue);
        // Resizing first makes every pixels[i] an existing element that can be filled through a
        // reference.
        pixels.resize(kPixels);
        for (int i = 0; i < kPixels; ++i) {
            const SPixel p = i < static_cast<int>(frames[f].pixels.size()) ? frames[f].pixels[i] : SPixel{};
            Json::Value& v = pixels[i];
            v["Red"] = p.red;
            v["Green"] = p.green;
            v["Blue"] = p.blue;
            v["Flag"] = p.flag;
        }
        frame["PenColor"] = ColourTo(frames[f].pen);
        frame["BkGroundColor"] = ColourTo(frames[f].background);
        list.append(std::move(frame));
    }
    return doc;
}

// Input in the wrong shape degrades to defaults instead of failing. A non-object document or a
// non-array Frame gives an empty list. A non-object frame entry stays a default frame, and a
// non-object pixel stays white background.
std::vector<SFrame> FromJson(const Json::Value& doc)
{
    std::vector<SFrame> frames;
    if (!doc.isObject())
        return frames;
    const Json::Value& list = doc["Frame"];
    if (!list.isArray())
        return frames;
    const Json::ArrayIndex n = std::min<Json::ArrayIndex>(list.size(), kMaxFrames);
    for (Json::ArrayIndex f = 0; f < n; ++f) {
        SFrame frame;
        const Json::Value& entry = list[f];
        if (entry.isObject()) {
            frame.pen = ColourFrom(entry["PenColor"], frame.pen);
            frame.background = ColourFrom(entry["BkGroundColor"], frame.background);
            const Json::Value& pixels = entry["Pixel"];
            const Json::ArrayIndex count =
                pixels.isArray() ? std::min<Json::ArrayIndex>(pixels.size(), kPixels) : 0;
            for (Json::ArrayIndex i = 0; i < count; ++i) {
                const Json::Value& v = pixels[i];
                if (!v.isObject())
                    continue;
                SPixel& p = frame.pixels[i];
                p.red = ToByte(v["Red"], p.red);
                p.green = ToByte(v["Green"], p.green);
                p.blue = ToByte(v["Blue"], p.blue);
                // Unlike the colour channels, a missing Flag does not keep the earlier value; it
                // becomes 0.
                p.flag = ToFlag(v["Flag"]);
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

std::string Format(const std::vector<SFrame>& frames, bool stored)
{
    return CWriter(stored).Take(frames);
}

bool ParseFixed(const std::string& text, std::vector<SFrame>& frames)
{
    return CReader(text).Document(frames);
}

bool Parse(const std::string& text, std::vector<SFrame>& frames)
{
    // A failed ParseFixed may leave frames partly filled, so every later outcome either assigns or
    // clears frames.
    if (ParseFixed(text, frames))
        return true;
    Json::Value doc;
    // Valid JSON that is not an object, such as an array, is refused. An object without a usable
    // Frame array is accepted and gives an empty list.
    if (!ParseJsonText(text, doc) || !doc.isObject()) {
        frames.clear();
        return false;
    }
    frames = FromJson(doc);
    return true;
}

// Keeps the top 5, 6 and 5 bits of red, green and blue: (255, 128, 0) gives 0xF800 | 0x0400 | 0 =
// 0xFC00.
uint16_t Rgb565(uint8_t red, uint8_t green, uint8_t blue)
{
    return static_cast<uint16_t>((red / 8) << 11 | (green / 4) << 5 | (blue >> 3));
}

std::vector<uint8_t> UploadImage(const std::vector<SFrame>& frames)
{
    const size_t n = std::min<size_t>(frames.size(), kMaxFrames);
    // Sized for n whole frames at two bytes per pixel. Short pixel vectors are padded with white
    // (0xFFFF), so the length is always n × kFrameBytes.
    std::vector<uint8_t> image(n * kFrameBytes);
    uint8_t* out = image.data();
    for (size_t f = 0; f < n; ++f)
        for (int i = 0; i < kPixels; ++i) {
            const SPixel p = i < static_cast<int>(frames[f].pixels.size()) ? frames[f].pixels[i] : SPixel{};
            const uint16_t v = Rgb565(p.red, p.green, p.blue);
            *out++ = static_cast<uint8_t>(v >> 8);
            *out++ = static_cast<uint8_t>(v & 0xFF);
        }
    return image;
}

// Accepts only spaces around one run of decimal digits. "  250 " gives 250, "30" gives 60, and
// both "12a" and "" give 100.
int FrameIntervalFromField(const std::wstring& text)
{
    size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return 100;
    int64_t value = 0;
    size_t i = first;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - L'0'), 1000000);
    // A sign, a tab or any text after the digits counts as no number.
    if (i == first || text.find_first_not_of(L' ', i) != std::wstring::npos)
        return 100;
    return static_cast<int>(std::clamp<int64_t>(value, 60, 65535));
}

double AnimationFps(int intervalMs)
{
    // A zero or negative interval counts as 1 ms, so it gives 1000 rather than a division by zero
    // or a negative rate.
    return 1000.0 / std::max(intervalMs, 1);
}

std::wstring UserFilePath()
{
    return GetDeviceDataPath(L"keyboard") + L"ScreenFrame.json";
}

std::wstring DefaultFilePath()
{
    return GetDefaultDataPath() + L"ScreenFrame.json";
}

std::vector<SFrame> Load()
{
    std::vector<SFrame> frames;
    const std::wstring user = UserFilePath();
    std::string text;
    int error = 0;
    // Limits the read to the largest stored document allowed for this path; a file over that limit
    // reports EFBIG.
    ReadWholeFile(user, text, &error, CJsonFile::MaxDocumentBytes(user));
    if (error == EFBIG)
        SetFileAside(user);  // refused by its length, before any memory is taken
    bool read = false;
    // Empty text skips parsing and drops to the shipped default below.
    if (!text.empty()) {
        read = Parse(text, frames);
        if (!read) {
            DebugTrace(std::string_view("ScreenFrame.json 无法读取"));
            // The unreadable copy is set aside before Save below writes the default, so the user's
            // file is not overwritten.
            SetFileAside(user);
        }
    }
    if (!read) {
        std::string shipped;
        ReadWholeFile(DefaultFilePath(), shipped);
        // A missing or broken default still yields one blank frame, which is saved as the user
        // copy.
        if (!Parse(shipped, frames))
            frames.clear();
        if (frames.empty())
            frames.emplace_back();
        Save(frames);
    }
    // Reached when the user copy parsed to no frames, for example an object without a Frame array,
    // so the caller always gets at least one frame.
    if (frames.empty())
        frames.emplace_back();
    return frames;
}

// Format defaults to stored, so the file gets CRLF line ends and a final empty line.
bool Save(const std::vector<SFrame>& frames)
{
    return WriteFileAtomic(UserFilePath(), Format(frames));
}

}  // namespace ScreenFrames
