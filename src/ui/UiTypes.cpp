/*
 * Geometry arithmetic, saturation of layout numbers, case-insensitive name tests, and the parsers
 * that turn attribute text into colours, rects, sizes, integers, booleans and name/value lists.
 * The parsers never throw. Bad input gives a fallback (0, -1, false, or the pairs read so far), so
 * a malformed skin value becomes a default instead of stopping a load. ParseRect, ParseSize and
 * ParseCoordRect share ParseInts, which reads each comma-separated field with ParseInt.
 */
#include "ui/UiTypes.h"

#include <algorithm>
#include <chrono>
#include <cwctype>

UiRect UiRect::Intersect(const UiRect& o) const
{
    // Edges that cross make an empty rect: {0,0,10,10} and {20,0,30,10} give left 20 > right 10.
    // That result is replaced by the all-zero rect, so every empty intersection compares equal.
    UiRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    if (r.IsEmpty())
        return {};
    return r;
}

UiRect UiRect::Union(const UiRect& o) const
{
    // An empty side is ignored rather than stretching the union to take in its corner, such as the
    // origin of a default rect.
    if (IsEmpty())
        return o;
    if (o.IsEmpty())
        return *this;
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

int ClampCoord(long long v)
{
    // The clamp is done in 64 bits before narrowing, so a value far outside int still ends at plus
    // or minus (1 << 24).
    return static_cast<int>(std::clamp<long long>(v, -kUiMaxCoord, kUiMaxCoord));
}

int SaturatePos(long long v)
{
    return static_cast<int>(std::clamp<long long>(v, -kUiMaxPos, kUiMaxPos));
}

bool NameEquals(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    // Each wchar_t is compared after towlower, so case follows the C library's per-character
    // mapping, with no multi-character folding.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

bool NameStartsWith(std::wstring_view name, std::wstring_view prefix)
{
    return name.size() >= prefix.size() && NameEquals(name.substr(0, prefix.size()), prefix);
}

int NumberAfter(std::wstring_view name, std::wstring_view prefix, size_t maxDigits)
{
    // Also rejects an empty tail and tails longer than maxDigits. With the default 6 the result is
    // at most 999999, so n cannot overflow. "edit_12" with prefix "EDIT_" gives 12, since the
    // prefix test ignores case.
    if (!NameStartsWith(name, prefix) || name.size() == prefix.size() || name.size() - prefix.size() > maxDigits)
        return -1;
    int n = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < L'0' || name[i] > L'9')
            return -1;
        n = n * 10 + (name[i] - L'0');
    }
    return n;
}

std::wstring ToLowerName(std::wstring_view s)
{
    std::wstring out(s);
    for (auto& c : out)
        c = static_cast<wchar_t>(std::towlower(c));
    return out;
}

static int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

UiColor MutedColour(UiColor c)
{
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    // The weights sum to 100, so dividing by 200 gives half the weighted lightness. White gives
    // 255*100/200 = 127, plus 0x20 = 159, so the grey never exceeds 0x9F and cannot spill into the
    // next channel.
    const uint32_t grey = (r * 30 + g * 59 + b * 11) / 200 + 0x20;
    return (c & 0xFF000000u) | grey << 16 | grey << 8 | grey;
}

bool ParseColor(std::wstring_view text, UiColor& out)
{
    while (!text.empty() && std::iswspace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && std::iswspace(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == L'#')
        text.remove_prefix(1);
    // A bare "0x" is left as it is and then fails on the 'x'.
    if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X'))
        text.remove_prefix(2);
    if (text.empty() || text.size() > 8)
        return false;
    uint32_t v = 0;
    for (wchar_t c : text) {
        int d = HexDigit(c);
        if (d < 0)
            return false;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    // Six or fewer digits carry no alpha, so they are made opaque: "#FF0000" gives 0xFFFF0000 and
    // "ABC" gives 0xFF000ABC. Eight digits keep their own alpha, so "00FF0000" has alpha 0.
    if (text.size() <= 6)
        v |= 0xFF000000u;
    out = v;
    return true;
}

static std::vector<int> ParseInts(std::wstring_view text, size_t count)
{
    std::vector<int> v(count, 0);
    size_t i = 0;
    size_t pos = 0;
    // The field count is fixed. Extra fields are ignored and missing ones stay 0, so "1,2" read as
    // a rect gives {1,2,0,0}. An empty field gives 0 through ParseInt's fallback.
    while (i < count && pos <= text.size()) {
        size_t comma = text.find(L',', pos);
        std::wstring_view part = text.substr(pos, comma == std::wstring_view::npos ? std::wstring_view::npos : comma - pos);
        v[i++] = ParseInt(part, 0);
        if (comma == std::wstring_view::npos)
            break;
        pos = comma + 1;
    }
    return v;
}

UiRect ParseRect(std::wstring_view text)
{
    auto v = ParseInts(text, 4);
    return {v[0], v[1], v[2], v[3]};
}

UiRect ParseCoordRect(std::wstring_view text)
{
    UiRect r = ParseRect(text);
    // ParseRect already returns ints; this only narrows each one into plus or minus kUiMaxCoord.
    return {ClampCoord(r.left), ClampCoord(r.top), ClampCoord(r.right), ClampCoord(r.bottom)};
}

UiSize ParseSize(std::wstring_view text)
{
    auto v = ParseInts(text, 2);
    return {v[0], v[1]};
}

bool ParseBool(std::wstring_view text)
{
    // Only "true" in any case, or exactly "1", counts. " true", "yes" and "2" are all false.
    return NameEquals(text, L"true") || text == L"1";
}

int ParseInt(std::wstring_view text, int fallback)
{
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i]))
        ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) {
        neg = text[i] == L'-';
        ++i;
    }
    // A sign with no digit after it, or no digit at all, gives the fallback. Reading stops at the
    // first non-digit, so " -42px" gives -42.
    if (i >= text.size() || text[i] < L'0' || text[i] > L'9')
        return fallback;
    long long v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        v = v * 10 + (text[i] - L'0');
        // Saturating while reading keeps v small. A huge number gives 2147483647, or -2147483647
        // with a minus.
        if (v > 0x7FFFFFFF)
            v = 0x7FFFFFFF;
    }
    return static_cast<int>(neg ? -v : v);
}

std::vector<std::pair<std::wstring, std::wstring>> ParseAttributeList(std::wstring_view list)
{
    std::vector<std::pair<std::wstring, std::wstring>> out;
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && std::iswspace(list[i]))
            ++i;
        size_t eq = list.find(L'=', i);
        // A name without '=' ends the list; the pairs already read are kept.
        if (eq == std::wstring_view::npos)
            break;
        std::wstring name(list.substr(i, eq - i));
        while (!name.empty() && std::iswspace(name.back()))
            name.pop_back();
        i = eq + 1;
        while (i < list.size() && std::iswspace(list[i]))
            ++i;
        if (i >= list.size())
            break;
        wchar_t quote = list[i];
        // An unquoted value runs up to the next whitespace: `a=1 b="x y"` gives ("a","1") and
        // ("b","x y").
        if (quote != L'"' && quote != L'\'') {
            size_t end = i;
            while (end < list.size() && !std::iswspace(list[end]))
                ++end;
            out.emplace_back(name, std::wstring(list.substr(i, end - i)));
            i = end;
            continue;
        }
        size_t end = list.find(quote, i + 1);
        // An unclosed quote drops that pair and everything after it.
        if (end == std::wstring_view::npos)
            break;
        out.emplace_back(name, std::wstring(list.substr(i + 1, end - i - 1)));
        i = end + 1;
    }
    return out;
}

uint32_t UiTickCount()
{
    using namespace std::chrono;
    // The millisecond count is cut to 32 bits, so the tick wraps about every 49.7 days.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
