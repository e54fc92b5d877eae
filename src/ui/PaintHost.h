#pragma once
// What a paint manager needs from the window it lives in. CWindowWnd provides
// it on top of the native host; model tests provide a fake.
#include "ui/UiTypes.h"

#include <cstdint>
#include <functional>

class IPaintHost {
public:
    virtual ~IPaintHost() = default;
    virtual void InvalidateRect(const UiRect& rc) = 0;
    // The length of a screen frame when repaints are coalesced to the
    // screen's rate (0: each repaint happens at once). Whoever changes the
    // picture faster than that can skip the frames nobody would see.
    virtual uint32_t FrameIntervalMs() const { return 0; }
    // Periodic timer; OnHostTimer(id) of the paint manager is called on each tick.
    virtual void StartTimer(uint32_t hostTimerId, uint32_t elapseMs) = 0;
    virtual void StopTimer(uint32_t hostTimerId) = 0;
    // Runs fn later on the UI thread.
    virtual void PostTask(std::function<void()> fn) = 0;
    virtual void CaptureMouse(bool on) = 0;
    // The pointer shape over the window (the hot control's "cursor").
    virtual void SetCursor(const TCursorInfo& cursor) { (void)cursor; }
    // On while the focused control takes input-method text (an edit).
    virtual void SetInputMethodEnabled(bool on) { (void)on; }
    // The input method should ask again for the caret position and text.
    virtual void UpdateInputMethod() {}
};
