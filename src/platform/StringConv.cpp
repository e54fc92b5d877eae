/*
 * Converts between wide strings and UTF-8 by hand, one code point at a time. ToUtf8 joins UTF-16
 * surrogate pairs before encoding, and Append encodes each code point in one to four bytes.
 * FromUtf8 decodes lead and continuation bytes and turns every broken sequence into U+FFFD, so
 * neither direction fails on bad input.
 */
#include "platform/StringConv.h"

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void Append(std::string& out, char32_t c)
{
    // A lone surrogate such as 0xD800, or a value above 0x10FFFF, is written as U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = kReplacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 (0xE9): 0xE9 >> 6 is 3, giving 0xC3, and 0xE9 & 0x3F is 0x29, giving 0xA9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string ToUtf8(const std::wstring& wide)
{
    std::string out;
    out.reserve(wide.size());
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t c = static_cast<char32_t>(wide[i]);
        // A UTF-16 pair (wide strings that came from a 16-bit source) is joined.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
            const char32_t low = static_cast<char32_t>(wide[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired
                // high surrogate keeps its value, and Append replaces it.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        Append(out, c);
    }
    return out;
}

std::wstring FromUtf8(const std::string& bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t b = s[i];
        int len;
        char32_t c;
        // A stray continuation byte (0x80 to 0xBF) or a byte from 0xF8 up yields one U+FFFD per
        // byte.
        if (b < 0x80) { out += static_cast<wchar_t>(b); ++i; continue; }
        else if ((b & 0xE0) == 0xC0) { len = 2; c = b & 0x1F; }
        else if ((b & 0xF0) == 0xE0) { len = 3; c = b & 0x0F; }
        else if ((b & 0xF8) == 0xF0) { len = 4; c = b & 0x07; }
        else { out += static_cast<wchar_t>(kReplacement); ++i; continue; }

        int k = 1;
        // Stops at the end of input or at the first byte that is not a continuation byte, leaving
        // k as the number of bytes taken.
        for (; k < len && i + k < n && (s[i + k] & 0xC0) == 0x80; ++k)
            c = (c << 6) | (s[i + k] & 0x3F);
        // C0 80 decodes to 0 with len 2, so it counts as overlong and gives U+FFFD.
        const bool overlong = (len == 2 && c < 0x80) || (len == 3 && c < 0x800) || (len == 4 && c < 0x10000);
        if (k != len || overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            out += static_cast<wchar_t>(kReplacement);
            // A cut-short sequence such as E2 82 followed by 'A' skips only the two bytes, so 'A'
            // is read as a character of its own.
            i += k;  // skip the bytes that belonged to the broken sequence
            continue;
        }
        out += static_cast<wchar_t>(c);
        i += len;
    }
    return out;
}
