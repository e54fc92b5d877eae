#pragma once
// Plain types shared by the toolkit: geometry, colours, input events,
// notifications, window message numbers, attribute-value parsing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CControlUI;

struct UiPoint {
    int x = 0;
    int y = 0;
    bool operator==(const UiPoint&) const = default;
};

struct UiSize {
    int cx = 0;
    int cy = 0;
    bool operator==(const UiSize&) const = default;
};

struct UiRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const UiRect&) const = default;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(UiPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    UiRect Intersect(const UiRect& o) const;
    UiRect Union(const UiRect& o) const;
    bool Intersects(const UiRect& o) const { return !Intersect(o).IsEmpty(); }
    UiRect Deflate(const UiRect& by) const { return {left + by.left, top + by.top, right - by.right, bottom - by.bottom}; }
    UiRect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
};

// The mouse pointer of a control: a standard shape by name, or a picture
// with its hot spot (in picture pixels). Both empty = inherit from the parent.
struct TCursorInfo {
    std::wstring shape;  // arrow, hand, ibeam, cross, wait, appstarting, no, help, uparrow, size, sizeall, sizewe, sizens, sizenwse, sizenesw
    std::wstring image;  // image file below the skin folder
    UiPoint hotSpot;
    bool IsSet() const { return !shape.empty() || !image.empty(); }
    bool operator==(const TCursorInfo&) const = default;
};

// Layout numbers from files are kept in this range, and sums of them are
// saturated to it, so that no layout sum overflows an int.
constexpr int kUiMaxCoord = 1 << 24;
constexpr int kUiMaxPos = 1 << 29;
int ClampCoord(long long v);
int SaturatePos(long long v);

// 0xAARRGGBB. A colour with alpha 0 is "none" in the attributes.
using UiColor = uint32_t;
// An opaque colour from its channels.
inline UiColor UiRgb(uint8_t r, uint8_t g, uint8_t b) { return 0xFF000000u | UiColor(r) << 16 | UiColor(g) << 8 | b; }

// Input events a control receives from its paint manager.
enum class EUiEvent {
    MouseMove, MouseEnter, MouseLeave, ButtonDown, ButtonUp, DblClick,
    RButtonDown, RButtonUp, ContextMenu, ScrollWheel,
    KeyDown, KeyUp, Char, SetFocus, KillFocus, Timer,
    // Input method text: pText = committed text (may be empty), pPreedit =
    // the composition still being typed (empty when it ended).
    ImeComposition,
    // To the window's press watcher (CPaintManagerUI::SetPressWatcher).
    WindowPress,
};

// Key codes are the Windows virtual-key numbers the system's tables use.
enum : uint32_t {
    kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B, kVkEnd = 0x23,
    kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28, kVkDelete = 0x2E,
};
enum : uint32_t { kKeyStateCtrl = 1, kKeyStateShift = 2, kKeyStateAlt = 4, kKeyStateLButton = 8 };

struct TEventUI {
    EUiEvent Type = EUiEvent::MouseMove;
    CControlUI* pSender = nullptr;
    uint32_t dwTimestamp = 0;
    UiPoint ptMouse;
    wchar_t chKey = 0;       // Char: the character; KeyDown/KeyUp: the virtual key
    uint32_t wKeyState = 0;  // kKeyState* flags
    int wheelDelta = 0;      // ScrollWheel: +120 away from the user
    uintptr_t wParam = 0;    // Timer: the control's timer id
    intptr_t lParam = 0;
    const std::wstring* pText = nullptr;
    const std::wstring* pPreedit = nullptr;
};

// A named notification from a control to every registered receiver.
struct TNotifyUI {
    std::wstring sType;
    CControlUI* pSender = nullptr;
    uint32_t dwTimestamp = 0;
    UiPoint ptMouse;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// Window messages keep the Windows numbers: the system's own message ids
// (0x401, 0xC11, ...) are chosen around them.
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
enum : UINT {
    WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006,
    WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_SHOWWINDOW = 0x0018, WM_TIMER = 0x0113,
    WM_SYSCOMMAND = 0x0112, WM_DPICHANGED = 0x02E0, WM_KILLFOCUS = 0x0008, WM_LBUTTONUP = 0x0202, WM_RBUTTONUP = 0x0205, WM_USER = 0x0400, WM_APP = 0x8000,
};
enum : WPARAM { SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030, SC_RESTORE = 0xF120, SC_CLOSE = 0xF060 };
// WM_SIZE wParam: the window's state after the change (lParam = height << 16 | width).
enum : WPARAM { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2 };

// Window styles that change what the host does.
enum : uint32_t {
    UI_WNDSTYLE_CHILD = 0x40000000, UI_WNDSTYLE_POPUP = 0x80000000u, UI_WNDSTYLE_VISIBLE = 0x10000000,
    UI_WNDSTYLE_MINIMIZEBOX = 0x00020000, UI_WNDSTYLE_MAXIMIZEBOX = 0x00010000,
};
enum : uint32_t { UI_WNDSTYLE_EX_TOPMOST = 0x00000008, UI_WNDSTYLE_EX_TOOLWINDOW = 0x00000080 };

// Text alignment flags of labels and the render interface.
enum : uint32_t {
    UI_DT_LEFT = 0, UI_DT_CENTER = 1, UI_DT_RIGHT = 2, UI_DT_TOP = 0, UI_DT_VCENTER = 4, UI_DT_BOTTOM = 8,
    UI_DT_WORDBREAK = 0x10, UI_DT_SINGLELINE = 0x20, UI_DT_END_ELLIPSIS = 0x8000,
};

// Helpers for names and attribute values. Names compare without regard to case.
bool NameEquals(std::wstring_view a, std::wstring_view b);
bool NameStartsWith(std::wstring_view name, std::wstring_view prefix);
// The number a control name carries after its prefix ("DPI_edit_3" -> 3):
// -1 unless the rest is 1 to maxDigits decimal digits.
int NumberAfter(std::wstring_view name, std::wstring_view prefix, size_t maxDigits = 6);
std::wstring ToLowerName(std::wstring_view s);
// "#FFRRGGBB", "FFRRGGBB", "0xFFRRGGBB"; six digits are opaque. False on junk.
bool ParseColor(std::wstring_view text, UiColor& out);
// A colour as a disabled control shows it: a grey of half its lightness
// (plus a floor), alpha kept. Sliders, progress bars and selected options
// without their own disabled colours use it.
UiColor MutedColour(UiColor c);
// "l,t,r,b" (missing numbers read as 0).
UiRect ParseRect(std::wstring_view text);
UiSize ParseSize(std::wstring_view text);
// ParseRect with each number kept in the layout range (insets, paddings).
UiRect ParseCoordRect(std::wstring_view text);
bool ParseBool(std::wstring_view text);
int ParseInt(std::wstring_view text, int fallback = 0);
// Attribute list `name="value" name2='value2'`, as DoInit-time overrides use.
std::vector<std::pair<std::wstring, std::wstring>> ParseAttributeList(std::wstring_view list);
uint32_t UiTickCount();
