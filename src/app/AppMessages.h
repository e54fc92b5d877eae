#pragma once
// The program's own window message numbers and the names of the messages it
// exchanges with other programs (registered window messages on the desktop
// message bus).
#include "settings/SettingsMessages.h"
#include "ui/UiTypes.h"

enum : UINT {
    kMsgScreenDraw = 0x3F3,        // screen editor: drawing input
    kMsgScreenUndoEnable = 0x3F4,  // screen editor: enable "screen_undo_btn"
    kMsgScreenFinish = 0x3F5,      // screen editor: finished
    kMsgTrayIcon = 0x401,          // tray icon clicks (lParam WM_LBUTTONUP / WM_RBUTTONUP)
    kMsgKeyHook = 0x41E,           // wParam 1: install the key capture in mode 1, 0: remove it
    kMsgMenuCommand = 0x479,       // the toolkit's menu command (UIMSG_MENUCLICK)
    kMsgDpiNotice = 0x4C8,
    kMsgShowSettingProgress = 0xC00,
    kMsgInterfaceArrived = 0xC12,  // wParam: device-list row
    kMsgInterfaceLost = 0xC13,     // wParam: device-list row
    kMsgOpenSettings = 0xC15,
    kMsgClearSetBtnImage = 0xC16,
    kMsgDeviceStatus = 0xD01,      // status byte of a status poll; left to the default handling
    kMsgIgnoredD02 = 0xD02,
    kMsgDeviceLinkState = 0xD03,   // wParam device-kind index, lParam 1 linked / 0 not
    WM_DISPLAYCHANGE = 0x007E,
    WM_COPYDATA = 0x004A,
    WM_POWERBROADCAST = 0x0218,
    WM_MOUSEHOVER = 0x02A1,
    WM_MOUSELEAVE = 0x02A3,
};

enum : WPARAM { PBT_APMSUSPEND = 4, PBT_APMRESUMEAUTOMATIC = 18 };

// Window timers of the main window.
enum : uint32_t {
    kTimerFirstLayout = 1011,
    kTimerKeepAlive = 1031,
    kTimerTrayMenu = 1032,
    kTimerKeySetFollowUp = 1055,
    kTimerGameLightEnd = 1066,
    kTimerMoveTestKey = 1002,
    kTimerControlChanges = 1077,
};

// Names of the messages between programs.
inline constexpr const char* kMsgNameProgram = "Vantoli";
inline constexpr const char* kMsgNameRelaySettings = "{4695579F-999A-41d4-9FAF-EFFCE93EBF15}";
inline constexpr const char* kMsgNameLightingAnnounce = "{4695579F-999A-41d4-9FAF-EFFCE93EBF16}";
inline constexpr const char* kMsgNameLightingRequest = "{4695579F-999A-41d4-9FAF-EFFCE93EBF17}";
inline constexpr const char* kMsgNameDeviceReport = "{4695579F-999A-41d4-9FAF-EFFCE93EBF18}";
inline constexpr const char* kMsgNameAudioControl = "{4695579F-999A-41d4-9FAF-EFFCE93EBE19}";
inline constexpr const char* kGameMessageNames[] = {"Game_Start", "Game_End", "Game_Kill", "Game_Death"};
// The program that receives the report of supported devices.
inline constexpr const char* kDeviceReportReceiver = "DadoVeze";
