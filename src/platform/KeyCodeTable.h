#pragma once
// Linux input key codes (linux/input-event-codes.h; X11 and Wayland report
// them plus 8) turned into what a Windows low-level keyboard hook reports:
// virtual-key code, set-1 scan code and the extended flag. Key capture and
// macro recording work in these terms, as do the key tables.
#include <cstdint>

struct SWindowsKey {
    uint16_t vk = 0;
    uint16_t scan = 0;
    bool extended = false;
};

// False for keys the table does not know (they are then not captured).
bool LinuxKeyToWindows(uint16_t linuxKeyCode, SWindowsKey& out);
// The reverse look-up, for tests and for replaying recorded keys.
bool WindowsKeyToLinux(uint16_t vk, bool extended, uint16_t& linuxKeyCode);

// Number of rows and row access, so that tests can check the table itself.
int KeyCodeTableSize();
void KeyCodeTableRow(int index, uint16_t& linuxKeyCode, SWindowsKey& key);

// Lock keys pass through a capture.
constexpr uint16_t kVkCapital = 0x14;
constexpr uint16_t kVkNumLock = 0x90;
constexpr uint16_t kVkScroll = 0x91;
