#pragma once
// Image strings as layouts write them:
//   "a.png"  or  "file='a.png' source='0,0,20,20' dest='2,2,22,22' corner='2,2,2,2'
//                 mask='#FFFF00FF' fade='128' hole='false' xtiled='true' ytiled='false'
//                 tint='#FF00FF00' tintlevel='200' tinton='true'"
// res= is a synonym of file=; restype= is accepted and ignored.
#include "ui/RenderContext.h"
#include "ui/UiTypes.h"

#include <string>

struct TImageString {
    std::wstring file;
    UiRect source;
    UiRect dest;       // relative to the control; empty = the whole control
    bool hasDest = false;
    UiRect corner;
    UiColor mask = 0;  // 0 = none
    uint8_t fade = 255;
    bool hole = false;
    bool xtiled = false;
    bool ytiled = false;
    bool tintOn = false;
    UiColor tintColor = 0;
    uint8_t tintLevel = 255;
};

// Never fails: unknown keys are skipped with a trace line.
TImageString ParseImageString(const std::wstring& text);
