#pragma once
// The message the settings window sends the main window (and the main window
// its other windows) when the user picks another language; wParam: the
// language index. The toolkit's windows retitle themselves on it.
#include "ui/WindowImplBase.h"

enum : UINT {
    kMsgLanguage = WindowImplBase::kMsgLanguageChanged,
};
