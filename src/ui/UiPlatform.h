#pragma once
// The native side of the toolkit, supplied by a host (src/ui/qt). The model
// talks to windows and the event loop only through these two interfaces.
#include "ui/RenderContext.h"
#include "ui/UiTypes.h"

#include <functional>
#include <memory>
#include <string>

class CWindowWnd;

// One native window.
class IWindowHost {
public:
    virtual ~IWindowHost() = default;
    virtual void SetTitle(const std::wstring& title) = 0;
    virtual void Show(bool show, bool activate) = 0;
    virtual bool IsVisible() const = 0;
    virtual void SetGeometry(const UiRect& rc) = 0;  // screen coordinates, client area
    virtual UiRect GetGeometry() const = 0;
    virtual void Minimize() = 0;
    virtual void Maximize() = 0;
    virtual void Restore() = 0;
    virtual bool IsMinimized() const = 0;
    virtual bool IsMaximized() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void BringToFront() = 0;
    virtual void InvalidateRect(const UiRect& rc) = 0;
    // Repaints wait for the next screen frame of this many milliseconds;
    // 0 when they happen at once.
    virtual uint32_t FrameIntervalMs() const { return 0; }
    virtual void StartTimer(uint32_t id, uint32_t elapseMs) = 0;
    virtual void StopTimer(uint32_t id) = 0;
    virtual void CaptureMouse(bool on) = 0;
    // Runs a nested event loop until ExitModalLoop; returns its code. Touches
    // no member after the loop ends (the window may be gone by then).
    virtual int RunModalLoop() = 0;
    virtual void ExitModalLoop(int code) = 0;
    // The native window goes away; no more input or painting reach the model.
    virtual void Destroy() = 0;
    // The pointer over the window; image is the decoded picture of cursor.image (or null).
    virtual void SetCursor(const TCursorInfo& cursor, const TImageData* image) { (void)cursor; (void)image; }
    // Input-method text on or off (an edit has the focus), and a new caret position.
    virtual void SetInputMethodEnabled(bool on) { (void)on; }
    virtual void UpdateInputMethod() {}
    // While modal, the window stays above its owner and the owner takes no input.
    virtual void SetModal(bool modal) { (void)modal; }
};

// The notification-area icon of a window.
class ITrayIconHost {
public:
    virtual ~ITrayIconHost() = default;
    virtual void SetToolTip(const std::wstring& text) = 0;
    virtual bool IsShown() const = 0;
};

class IUiPlatform {
public:
    virtual ~IUiPlatform() = default;
    virtual std::unique_ptr<IWindowHost> CreateWindowHost(CWindowWnd* window, CWindowWnd* parent, uint32_t style, uint32_t exStyle) = 0;
    virtual bool IsUiThread() const = 0;
    // Queues fn to run on the UI thread (callable from any thread).
    virtual void PostToUiThread(std::function<void()> fn) = 0;
    // The usable area of the screen the window is on.
    virtual UiRect GetWorkArea() const = 0;
    // The usable area (without panels and docks) of the screen that holds
    // a point in screen coordinates.
    virtual UiRect GetWorkAreaAt(UiPoint pt) const
    {
        (void)pt;
        return GetWorkArea();
    }
    // Registers a font file for the process; false when it cannot be used.
    virtual bool AddFontFile(const std::wstring& path) = 0;
    // The program's main loop; QuitMessageLoop makes it return the code.
    virtual int RunMessageLoop() = 0;
    virtual void QuitMessageLoop(int code) = 0;
    virtual std::wstring GetClipboardText() const = 0;
    virtual void SetClipboardText(const std::wstring& text) = 0;
    // The size of a text in a font; cx < 0 when the host cannot measure.
    virtual UiSize MeasureText(const std::wstring& text, const TFontInfo& font) const
    {
        (void)text;
        (void)font;
        return {-1, -1};
    }
    // An icon that posts callbackMsg to the window on a click (lParam
    // WM_LBUTTONUP or WM_RBUTTONUP); nullptr when the desktop has no tray.
    virtual std::unique_ptr<ITrayIconHost> CreateTrayIcon(CWindowWnd* window, UINT callbackMsg, const std::wstring& iconFile,
        const std::wstring& toolTip) = 0;
    // Whether the desktop shows notification-area icons at all (stock GNOME
    // does not): a window hidden to a tray that does not exist is lost.
    virtual bool HasSystemTray() const = 0;
    // The primary screen's full size in pixels, not its work area.
    virtual UiSize GetPrimaryScreenSize() const = 0;
    // The pointer's position in screen coordinates.
    virtual UiPoint GetCursorPos() const = 0;
    // Whether a font family is installed or was loaded by the program.
    virtual bool HasFontFamily(const std::wstring& family) const = 0;
    // Key capture: while set, every key event that reaches one of the
    // program's windows goes to onKey first (Linux key code, pressed, Alt
    // held), which returns true to swallow it; wantsKey says beforehand
    // whether a key will be taken, so that no shortcut takes it first.
    // Empty functions end the capture. False when there is no event loop.
    using KeyCaptureFn = std::function<bool(uint16_t linuxKey, bool down, bool altDown)>;
    using KeyClaimFn = std::function<bool(uint16_t linuxKey)>;
    virtual bool SetKeyCapture(KeyCaptureFn onKey, KeyClaimFn wantsKey) = 0;
    // Mouse capture: while set, every button press and release and every
    // wheel turn that reaches one of the program's windows is reported to
    // onMouse (the Windows mouse message, mouseData as a low-level mouse hook
    // gives it, the point on the screen) and then goes on as usual. An empty
    // function ends it. False when the host cannot.
    using MouseCaptureFn = std::function<bool(uint32_t message, uint32_t mouseData, UiPoint screen)>;
    virtual bool SetMouseCapture(MouseCaptureFn onMouse) { return !onMouse; }
};

// Installed once by the host at start-up; nullptr means no windows can be made.
void SetUiPlatform(IUiPlatform* platform);
IUiPlatform* GetUiPlatform();

// Extended style of drop-downs and menus: closed by a click outside them.
enum : uint32_t { UI_WNDSTYLE_EX_DROPDOWN = 0x01000000 };
