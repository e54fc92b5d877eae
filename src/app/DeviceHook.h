#pragma once
// Key and mouse capture while the user types a key into a key-assignment
// field or records a macro. While installed, every key event that reaches one of the
// program's windows is sent to the capturing window as the registered
// message of the capture mode (wParam WM_KEYDOWN/WM_KEYUP/WM_SYSKEYDOWN/
// WM_SYSKEYUP, lParam pointing to an SHookKey for the duration of the send)
// and swallowed; Caps Lock, Num Lock and Scroll Lock pass on. In the macro
// modes, mouse buttons and the wheel are sent as the mouse message of the
// mode (wParam the Windows mouse message, lParam pointing to an SHookMouse)
// and then go on as usual, so that the stop button can still be clicked. Keys are
// reported in the terms of the key tables: Windows virtual-key code, set-1
// scan code and the extended flag. The hook state is process-wide and used
// on the UI thread only.
#include "ui/UiTypes.h"

#include <cstdint>
#include <string>

class CWindowWnd;

// What a captured key event carries (the layout of a low-level hook's record).
struct SHookKey {
    uint32_t vkCode = 0;
    uint32_t scanCode = 0;
    uint32_t flags = 0;  // kHookFlagExtended, kHookFlagAltDown, kHookFlagUp
    uint32_t time = 0;
};
constexpr uint32_t kHookFlagExtended = 0x01;
constexpr uint32_t kHookFlagAltDown = 0x20;
constexpr uint32_t kHookFlagUp = 0x80;

enum : UINT { WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105 };

// What a captured mouse event carries (the layout of a low-level mouse
// hook's record): the point in screen coordinates; for the X buttons the
// button in the high word of mouseData (1 back, 2 forward), for the wheel
// the signed turn there (120 per notch, away from the user positive).
struct SHookMouse {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t mouseData = 0;
    uint32_t flags = 0;
    uint32_t time = 0;
};
// The Windows mouse messages (WM_LBUTTONUP and WM_RBUTTONUP are the toolkit's).
enum : UINT {
    WM_LBUTTONDOWN = 0x0201, WM_RBUTTONDOWN = 0x0204, WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208,
    WM_MOUSEWHEEL = 0x020A, WM_XBUTTONDOWN = 0x020B, WM_XBUTTONUP = 0x020C, WM_MOUSEHWHEEL = 0x020E,
};
enum : uint32_t { XBUTTON1 = 1, XBUTTON2 = 2 };

class CDeviceHook {
public:
    enum : uint32_t {
        kModeSingleKey = 1, kModeHitKey = 2, kModeKbMacro = 4, kModeKbMacroPrevious = 8, kModeKbMacroLater = 16,
        kModeKbMacroSingle = 32, kModeMouSingleKey = 256, kModeMouHitKey = 512, kModeMouKbMacro = 1024,
    };

    CDeviceHook() = default;
    ~CDeviceHook() { Uninstall(); }
    CDeviceHook(const CDeviceHook&) = delete;
    CDeviceHook& operator=(const CDeviceHook&) = delete;

    // Replaces an installed capture. inProcess: capture the key events of
    // this program's windows (false when that cannot be done: no event loop).
    // outside: system-wide capture, which this desktop does not offer to a
    // program; asked for alone it installs nothing and returns true.
    bool Install(uint32_t mode, CWindowWnd* window, bool inProcess = true, bool outside = true);
    // Harmless when nothing is installed.
    void Uninstall();

    static bool IsInstalled();
    static uint32_t Mode();
    // The registered message of a mode; 0 for a mode not in the table.
    static UINT MessageForMode(uint32_t mode);
    static const char* MessageNameForMode(uint32_t mode);
    // The registered message a mouse event is sent as in a mode: the macro
    // modes have one; 0 (null) for the others.
    static UINT MouseMessageForMode(uint32_t mode);
    static const char* MouseMessageNameForMode(uint32_t mode);
    // One key event (Linux key code); true when it is swallowed. The event
    // filter of the program's windows calls this; tests may too.
    static bool DeliverKey(uint16_t linuxKeyCode, bool down, bool altDown);
    // One mouse button edge or wheel turn (a Windows mouse message, mouseData
    // as SHookMouse has it, the point on the screen). Never swallowed; true
    // when it was sent.
    static bool DeliverMouse(uint32_t message, uint32_t mouseData, UiPoint screen);
};

// Every registered hook message name (key and mouse families), in the order
// the main window lets them through.
extern const char* const kHookMessageNames[];
extern const int kHookMessageNameCount;
