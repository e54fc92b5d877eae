/*
 * Checks the table that maps Linux input key codes to the virtual key, scan code and extended flag
 * a Windows keyboard hook reports. It covers known rows, codes without a row, uniqueness in both
 * directions, and coverage of a full-size keyboard.
 */
#include "platform/KeyCodeTable.h"

#include <gtest/gtest.h>
#include <set>
#include <tuple>

TEST(KeyCodeTable, KnownKeysMapToWhatAWindowsHookReports)
{
    // Each case holds a Linux code and the expected virtual key, scan code and extended flag.
    struct Case { uint16_t linux; uint16_t vk; uint16_t scan; bool extended; };
    for (const auto& c : std::initializer_list<Case>{
             {30, 'A', 0x1E, false},      // A
             {58, kVkCapital, 0x3A, false},
             {69, kVkNumLock, 0x45, true},
             {70, kVkScroll, 0x46, false},
             {96, 0x0D, 0x1C, true},      // Num Enter: Enter's scan, extended
             {28, 0x0D, 0x1C, false},     // Enter
             {97, 0xA3, 0x1D, true},      // right Ctrl
             {54, 0xA1, 0x36, false},     // right Shift is not an extended key
             {119, 0x13, 0x45, false},    // Pause
             {99, 0x2C, 0x37, true},      // Print Scr
             {125, 0x5B, 0x5B, true},     // left Win
             {65, 0x76, 0x41, false},     // F7
         }) {
        SWindowsKey k;
        ASSERT_TRUE(LinuxKeyToWindows(c.linux, k)) << c.linux;
        EXPECT_EQ(k.vk, c.vk) << c.linux;
        EXPECT_EQ(k.scan, c.scan) << c.linux;
        EXPECT_EQ(k.extended, c.extended) << c.linux;
    }
    SWindowsKey k;
    // Codes 0 and 0x2FF have no row, so the lookup returns false.
    EXPECT_FALSE(LinuxKeyToWindows(0, k));
    EXPECT_FALSE(LinuxKeyToWindows(0x2FF, k));
}

TEST(KeyCodeTable, EveryLinuxCodeAndEveryHookIdentityIsUnique)
{
    std::set<uint16_t> linuxCodes;
    std::set<std::tuple<uint16_t, uint16_t, bool>> identities;
    // Rows are walked by index. A repeated Linux code, or two rows with the same (vk, scan,
    // extended) triple, would make one direction of the mapping ambiguous.
    for (int i = 0; i < KeyCodeTableSize(); ++i) {
        uint16_t code;
        SWindowsKey key;
        KeyCodeTableRow(i, code, key);
        EXPECT_TRUE(linuxCodes.insert(code).second) << "linux code " << code;
        EXPECT_TRUE(identities.insert({key.vk, key.scan, key.extended}).second) << "row for " << code;
        uint16_t back = 0;
        // Only the reverse lookup's success is checked; the code it gives back is not compared.
        EXPECT_TRUE(WindowsKeyToLinux(key.vk, key.extended, back));
    }
}

TEST(KeyCodeTable, CoversEveryKeyOfAFullSizeKeyboard)
{
    // The 104 keys of a full-size board plus the extra ISO key.
    const uint16_t fullSize[] = {
        1, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 87, 88, 99, 70, 119,
        41, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 110, 102, 104, 69, 98, 55, 74,
        15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 43, 111, 107, 109, 71, 72, 73, 78,
        58, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 28, 75, 76, 77,
        42, 86, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 103, 79, 80, 81, 96,
        29, 125, 56, 57, 100, 126, 127, 97, 105, 108, 106, 82, 83};
    // Each listed code must have a row. The list's length is not checked.
    for (uint16_t code : fullSize) {
        SWindowsKey k;
        EXPECT_TRUE(LinuxKeyToWindows(code, k)) << code;
    }
}
