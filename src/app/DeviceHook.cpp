/*
 * Keeps one process-wide capture state that Install fills and Uninstall clears, whichever
 * CDeviceHook object calls them. While it is set, the platform's capture calls DeliverKey and
 * DeliverMouse. These translate the event into the terms of the key tables and send the mode's
 * registered message synchronously to the capturing window, with a pointer to a record on their
 * own stack. A mode's message is found by its position in kHookMessageNames and registered by name
 * on each lookup.
 */
#include "app/DeviceHook.h"

#include "platform/DebugTrace.h"
#include "platform/KeyCodeTable.h"
#include "platform/StringConv.h"
#include "ui/UiPlatform.h"
#include "ui/WindowWnd.h"

// The mode lookups below pick names by position: key messages from 0 to 8, mouse messages from 9
// to 13. Reordering these entries changes which message a mode sends.
const char* const kHookMessageNames[] = {
    "WM_HOOK_KEY_SINGLEKEY_MSG", "WM_HOOK_KEY_HITKEY_MSG", "WM_HOOK_KEY_KBMACRO_MSG", "WM_HOOK_KEY_KBMACROPREVIOUS_MSG",
    "WM_HOOK_KEY_KBMACROLATER_MSG", "WM_HOOK_KEY_KBMACROSINGLE_MSG", "WM_HOOK_MOU_SINGLEKEY_MSG", "WM_HOOK_MOU_HITKEY_MSG",
    "WM_HOOK_MOU_KBMACRO_MSG", "WM_HOOK_KEY_MSMACRO_MSG", "WM_HOOK_MOU_MSMACRO_MSG", "WM_HOOK_KEY_MSMACROSINGLE_MSG",
    "WM_HOOK_KEY_MSMACROPREVIOUS_MSG", "WM_HOOK_KEY_MSMACROLATER_MSG", "UWM_MOUSERBUTTONDOWN_USER_MSG",
    "UWM_MOUSELBUTTONUP_USER_MSG", "UWM_MOUSELBUTTONDOWN_USER_MSG", "UWM_MOUSERBUTTONUP_USER_MSG", "UWM_MOUSEMOVE_USER_MSG",
};
// Counted from the array itself (19 names), so the count cannot drift from the list.
const int kHookMessageNameCount = static_cast<int>(std::size(kHookMessageNames));

namespace {

// A key the capture takes: one the key tables know, except the lock keys.
bool WantsKey(uint16_t linuxKeyCode)
{
    // This is the filter handed to SetKeyCapture. DeliverKey repeats the same lock-key test for
    // its swallow result, so the two must change together.
    SWindowsKey wk;
    return LinuxKeyToWindows(linuxKeyCode, wk) && wk.vk != kVkCapital && wk.vk != kVkNumLock && wk.vk != kVkScroll;
}

// capturing is set only when the platform accepted the key capture, and capturingMouse only when
// mouse capture was taken too. mode and window are stored even when nothing is captured.
struct SHookState {
    uint32_t mode = 0;
    CWindowWnd* window = nullptr;
    bool capturing = false;
    bool capturingMouse = false;
};

// A function-local static created on first use. Because every CDeviceHook shares it, destroying
// any instance (its destructor uninstalls) ends the capture for all of them.
SHookState& State()
{
    static SHookState state;
    return state;
}

}  // namespace

const char* CDeviceHook::MessageNameForMode(uint32_t mode)
{
    // Only an exact single-mode value matches. A combined value such as 4|8 = 12 falls to default
    // and yields null, so MessageForMode gives 0.
    switch (mode) {
    case kModeSingleKey: return kHookMessageNames[0];
    case kModeHitKey: return kHookMessageNames[1];
    case kModeKbMacro: return kHookMessageNames[2];
    case kModeKbMacroPrevious: return kHookMessageNames[3];
    case kModeKbMacroLater: return kHookMessageNames[4];
    case kModeKbMacroSingle: return kHookMessageNames[5];
    case kModeMouSingleKey: return kHookMessageNames[6];
    case kModeMouHitKey: return kHookMessageNames[7];
    case kModeMouKbMacro: return kHookMessageNames[8];
    default: return nullptr;
    }
}

const char* CDeviceHook::MouseMessageNameForMode(uint32_t mode)
{
    // Only the macro modes have a mouse message, so Install takes no mouse capture for the
    // single-key or hit-key modes. The indices are not in mode order: kModeKbMacroSingle maps to
    // entry 11.
    switch (mode) {
    case kModeKbMacro: return kHookMessageNames[9];
    case kModeKbMacroPrevious: return kHookMessageNames[12];
    case kModeKbMacroLater: return kHookMessageNames[13];
    case kModeKbMacroSingle: return kHookMessageNames[11];
    case kModeMouKbMacro: return kHookMessageNames[10];
    default: return nullptr;
    }
}

UINT CDeviceHook::MouseMessageForMode(uint32_t mode)
{
    const char* name = MouseMessageNameForMode(mode);
    return name ? CWindowWnd::RegisterWindowMessage(FromUtf8(name)) : 0;
}

UINT CDeviceHook::MessageForMode(uint32_t mode)
{
    const char* name = MessageNameForMode(mode);
    return name ? CWindowWnd::RegisterWindowMessage(FromUtf8(name)) : 0;
}

bool CDeviceHook::Install(uint32_t mode, CWindowWnd* window, bool inProcess, bool outside)
{
    // Uninstall runs first so the callbacks of an earlier capture are released. If the key capture
    // is refused below, the state is already cleared when false is returned.
    Uninstall();
    SHookState& s = State();
    if (inProcess) {
        IUiPlatform* platform = GetUiPlatform();
        if (!platform || !platform->SetKeyCapture(&CDeviceHook::DeliverKey, &WantsKey))
            return false;
        s.capturing = true;
        // Mouse buttons only matter to the macro recorder.
        if (MouseMessageNameForMode(mode))
            s.capturingMouse = platform->SetMouseCapture(&CDeviceHook::DeliverMouse);
    }
    // With outside alone, nothing is captured, but mode and window are still stored and true is
    // returned, while IsInstalled stays false.
    if (outside)
        DebugTrace("key capture: system-wide capture is not offered on this desktop; the program's windows are captured");
    s.mode = mode;
    s.window = window;
    return true;
}

void CDeviceHook::Uninstall()
{
    SHookState& s = State();
    if (s.capturing) {
        if (IUiPlatform* platform = GetUiPlatform()) {
            platform->SetKeyCapture({}, {});
            // The mouse capture is cleared only if it was taken. A refused mouse capture never
            // fails Install.
            if (s.capturingMouse)
                platform->SetMouseCapture({});
        }
        s.capturing = false;
        s.capturingMouse = false;
    }
    // These are cleared even when nothing was captured, undoing an outside-only Install.
    s.mode = 0;
    s.window = nullptr;
}

bool CDeviceHook::IsInstalled()
{
    return State().capturing;
}

uint32_t CDeviceHook::Mode()
{
    return State().mode;
}

bool CDeviceHook::DeliverKey(uint16_t linuxKeyCode, bool down, bool altDown)
{
    SHookState& s = State();
    // While nothing is captured, every key passes on unswallowed.
    if (!s.capturing)
        return false;
    SWindowsKey wk;
    if (!LinuxKeyToWindows(linuxKeyCode, wk))
        return false;  // a key the tables do not know is left alone
    // If the mode has no key message, or the window is gone, nothing is sent. The key is still
    // swallowed unless it is a lock key.
    const UINT msg = MessageForMode(s.mode);
    if (msg && s.window && s.window->IsWindow()) {
        SHookKey key;
        key.vkCode = wk.vk;
        key.scanCode = wk.scan;
        // For example, an extended key released with Alt held gives 0x01 | 0x20 | 0x80 = 0xA1.
        key.flags = (wk.extended ? kHookFlagExtended : 0) | (altDown ? kHookFlagAltDown : 0) | (down ? 0 : kHookFlagUp);
        key.time = UiTickCount();
        // With Alt held, the SYS variants are used, as in a Windows low-level hook.
        const UINT keyMsg = altDown ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
        // The send is synchronous, so the handler may read the stack record only until it returns.
        s.window->SendMessage(msg, keyMsg, reinterpret_cast<LPARAM>(&key));
    }
    // The lock keys keep working while keys are captured.
    return wk.vk != kVkCapital && wk.vk != kVkNumLock && wk.vk != kVkScroll;
}

bool CDeviceHook::DeliverMouse(uint32_t message, uint32_t mouseData, UiPoint screen)
{
    SHookState& s = State();
    if (!s.capturing)
        return false;
    const UINT msg = MouseMessageForMode(s.mode);
    // Outside the macro modes this returns false, and the event goes on as usual.
    if (!msg || !s.window || !s.window->IsWindow())
        return false;
    SHookMouse mouse;
    mouse.x = screen.x;
    mouse.y = screen.y;
    mouse.mouseData = mouseData;
    mouse.time = UiTickCount();
    s.window->SendMessage(msg, message, reinterpret_cast<LPARAM>(&mouse));
    return true;
}
