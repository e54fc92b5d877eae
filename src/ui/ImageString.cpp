/*
 * Turns an image string from a layout into a TImageString. A text with no '=' is taken whole as
 * the file name. Otherwise each name='value' pair from ParseAttributeList sets one field, with
 * names matched by NameEquals. Fields that are not named keep their defaults: full fade and tint
 * level, no mask, no tiling.
 */
#include "ui/ImageString.h"

#include "platform/DebugTrace.h"
#include "platform/StringConv.h"

#include <algorithm>

static uint8_t ClampByte(int v)
{
    // Out-of-range numbers are clamped rather than wrapped: "300" gives 255 and "-5" gives 0.
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

TImageString ParseImageString(const std::wstring& text)
{
    TImageString s;
    // "a.png" contains no '=', so it becomes the file as it is, even if it contains quotes or
    // spaces.
    if (text.find(L'=') == std::wstring::npos) {
        s.file = text;
        return s;
    }
    for (const auto& [name, value] : ParseAttributeList(text)) {
        if (NameEquals(name, L"file") || NameEquals(name, L"res"))
            s.file = value;
        else if (NameEquals(name, L"restype"))
            continue;
        else if (NameEquals(name, L"source"))
            s.source = ParseRect(value);
        else if (NameEquals(name, L"dest")) {
            s.dest = ParseRect(value);
            // hasDest is set whenever dest= appears, so dest='0,0,0,0' still counts as given.
            s.hasDest = true;
        } else if (NameEquals(name, L"corner"))
            s.corner = ParseRect(value);
        else if (NameEquals(name, L"mask"))
            ParseColor(value, s.mask);
        else if (NameEquals(name, L"fade"))
            s.fade = ClampByte(ParseInt(value, 255));
        else if (NameEquals(name, L"hole"))
            s.hole = ParseBool(value);
        else if (NameEquals(name, L"xtiled"))
            s.xtiled = ParseBool(value);
        else if (NameEquals(name, L"ytiled"))
            s.ytiled = ParseBool(value);
        else if (NameEquals(name, L"tint"))
            ParseColor(value, s.tintColor);
        else if (NameEquals(name, L"tintlevel"))
            s.tintLevel = ClampByte(ParseInt(value, 255));
        else if (NameEquals(name, L"tinton"))
            s.tintOn = ParseBool(value);
        else
            DebugTraceF("ui: unknown image attribute %s", ToUtf8(name).c_str());
    }
    return s;
}
