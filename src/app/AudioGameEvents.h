#pragma once
// Game event lighting: another program sends "Game_Start", "Game_End",
// "Game_Kill" or "Game_Death" (wParam 0..3, lParam a light mode) and the
// selected device shows that mode until five seconds after the last such
// message, when timer 1066 brings back the mode kept in OldLedmode.
#include "ui/UiTypes.h"

class CMainWnd;

class CAudioGameEvents {
public:
    static constexpr uint32_t kReturnMs = 5000;

    explicit CAudioGameEvents(CMainWnd& wnd) : m_wnd(wnd) {}

    // wParam 0 (start) keeps the current mode in OldLedmode first; 0, 1 and
    // 2 switch to the mode; every message (re)starts the return timer.
    void OnGameEvent(WPARAM w, LPARAM m);
    // Timer 1066: back to OldLedmode.
    void OnReturnTimer();

private:
    CMainWnd& m_wnd;
};
