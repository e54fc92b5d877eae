#pragma once
// The message the settings window sends the main window (and the main window
// its other windows) when the user picks another language.
#include "ui/UiTypes.h"

enum : UINT {
    kMsgLanguage = 0xC11,  // wParam: language index
};
