/*
 * Turns the keyboard's key facts into constant tables and maps a 3-byte function code back to the
 * language key of its display name. MakeDefaultKeyTable fills the factory code of every key id
 * once, at static initialisation, using small code-building helpers. KeyboardKeyTable is the main
 * vocabulary. MediaTable and SystemTable are copies of fixed row indices of it, so its row order
 * must not change. FunctionNameKey picks a vocabulary by the code's type byte and returns the
 * first row whose code matches, with looser fallbacks for plain key codes.
 */
#include "devices/keyboard/KeyTables.h"

namespace KeyboardKeys {

namespace {

// Code builders: a key usage goes in byte b with a zero, a modifier goes in byte a as a bit, and a
// keyboard function goes in byte a. An M key always carries 0xA2 in byte a and its number in b.
constexpr SKeyCode Key(uint8_t usage) { return {kTypeKey, 0, usage}; }
constexpr SKeyCode Mod(uint8_t bit) { return {kTypeKey, bit, 0}; }
constexpr SKeyCode Fun(uint8_t a) { return {kTypeKeyboardFunction, a, 0}; }
constexpr SKeyCode MKey(uint8_t n) { return {kTypeMKey, 0xA2, n}; }
// A 16-bit media usage is split little-endian over the two data bytes. For example, Media(0x0183)
// gives a = 0x83 and b = 0x01.
constexpr SKeyCode Media(uint16_t usage) { return {kTypeMedia, uint8_t(usage & 0xFF), uint8_t(usage >> 8)}; }
// An all-zero key code. FunctionNameKey gives no name for it, so ids that are never assigned below
// stay nameless.
constexpr SKeyCode kEmpty{kTypeKey, 0, 0};

// Starts every id as kEmpty and then assigns the ids the keyboard uses. Ids not assigned here,
// such as 19, 20 and 126 to 169, keep the empty code.
std::array<SKeyCode, kKeyIdCount> MakeDefaultKeyTable()
{
    std::array<SKeyCode, kKeyIdCount> t{};
    t.fill(kEmpty);
    // Assigns usages to consecutive ids starting at first. For example, run(13, {0x46, 0x47,
    // 0x48}) fills ids 13, 14 and 15.
    auto run = [&t](int first, std::initializer_list<uint8_t> usages) {
        int id = first;
        for (uint8_t u : usages)
            t[static_cast<size_t>(id++)] = Key(u);
    };
    t[0] = Key(0x29);
    // Ids 1 to 12 get usages 0x3A to 0x45, the rows KeyboardKeyTable names F1 to F12.
    for (int i = 0; i < 12; ++i)
        t[static_cast<size_t>(1 + i)] = Key(static_cast<uint8_t>(0x3A + i));
    run(13, {0x46, 0x47, 0x48});
    // Ids 16 to 18 carry keyboard-function codes, which KeyboardKeyTable names GM, FN and FN1
    // rather than plain keys.
    t[16] = Fun(0x1B);
    t[17] = Fun(0x24);
    t[18] = Fun(0x49);
    t[21] = Key(0x35);
    // Ids 22 to 31 get usages 0x1E to 0x27, the digit rows of KeyboardKeyTable, in the order 1 to
    // 9 and then 0.
    for (int i = 0; i < 10; ++i)
        t[static_cast<size_t>(22 + i)] = Key(static_cast<uint8_t>(0x1E + i));
    run(32, {0x2D, 0x2E, 0x2A, 0x49, 0x4A, 0x4B, 0x53, 0x54, 0x55, 0x56, 0x2B});
    run(43, {0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18, 0x0C, 0x12, 0x13, 0x2F, 0x30, 0x31, 0x4C, 0x4D, 0x4E});
    run(59, {0x5F, 0x60, 0x61, 0x32, 0x39});
    run(64, {0x04, 0x16, 0x07, 0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x0F, 0x33, 0x34, 0x28, 0x5C, 0x5D, 0x5E});
    run(79, {0x8A, 0x8B, 0x90, 0x91, 0x88});
    // Modifier ids hold a single bit in byte a. KeyboardKeyTable names bit 0x02 L-Shift, 0x20
    // R-Shift, 0x01 L-Ctrl, and so on.
    t[84] = Mod(0x02);
    run(85, {0x1D, 0x1B, 0x06, 0x19, 0x05, 0x11, 0x10, 0x36, 0x37, 0x38});
    t[95] = Mod(0x20);
    run(96, {0x52, 0x59, 0x5A, 0x5B, 0x87, 0x89, 0x64, 0x85});
    t[105] = Mod(0x01);
    t[106] = Mod(0x08);
    t[107] = Mod(0x04);
    t[108] = Key(0x2C);
    t[109] = Mod(0x40);
    // Id 110 is kFnKeyId. It gets the Fun(0x01) code that the table names FN.
    t[110] = Fun(0x01);
    t[111] = Key(0x65);
    t[112] = Mod(0x10);
    run(113, {0x50, 0x51, 0x4F, 0x62, 0x63, 0x58, 0x57});
    // Ids 120 to 124 become M keys 1 to 5.
    for (uint8_t n = 1; n <= 5; ++n)
        t[static_cast<size_t>(119 + n)] = MKey(n);
    t[125] = Mod(0x80);
    return t;
}

}  // namespace

// Built once during static initialisation. Other code that reads it during its own static
// initialisation depends on initialisation order across files.
const std::array<SKeyCode, kKeyIdCount> DefaultKeyTable = MakeDefaultKeyTable();

// Row order is part of the contract. MediaTable copies rows 114 to 131 and SystemTable copies rows
// 132 to 134, so inserting a row before them shifts both. FunctionNameKey also returns the first
// matching row, so an earlier duplicate code hides a later name.
const std::array<SFunctionRow, 143> KeyboardKeyTable = {{
    {0xA2, Mod(0x01), "keyboard_key_L-Ctrl"}, {0xA0, Mod(0x02), "keyboard_key_L-Shift"},
    {0xA4, Mod(0x04), "keyboard_key_L-Alt"}, {0x5B, Mod(0x08), "keyboard_key_L-Win"},
    {0xA3, Mod(0x10), "keyboard_key_R-Ctrl"}, {0xA1, Mod(0x20), "keyboard_key_R-Shift"},
    {0xA5, Mod(0x40), "keyboard_key_R-Alt"}, {0x5C, Mod(0x80), "keyboard_key_R-Win"},
    {0x41, Key(0x04), "keyboard_key_A"}, {0x42, Key(0x05), "keyboard_key_B"}, {0x43, Key(0x06), "keyboard_key_C"},
    {0x44, Key(0x07), "keyboard_key_D"}, {0x45, Key(0x08), "keyboard_key_E"}, {0x46, Key(0x09), "keyboard_key_F"},
    {0x47, Key(0x0A), "keyboard_key_G"}, {0x48, Key(0x0B), "keyboard_key_H"}, {0x49, Key(0x0C), "keyboard_key_I"},
    {0x4A, Key(0x0D), "keyboard_key_J"}, {0x4B, Key(0x0E), "keyboard_key_K"}, {0x4C, Key(0x0F), "keyboard_key_L"},
    {0x4D, Key(0x10), "keyboard_key_M"}, {0x4E, Key(0x11), "keyboard_key_N"}, {0x4F, Key(0x12), "keyboard_key_O"},
    {0x50, Key(0x13), "keyboard_key_P"}, {0x51, Key(0x14), "keyboard_key_Q"}, {0x52, Key(0x15), "keyboard_key_R"},
    {0x53, Key(0x16), "keyboard_key_S"}, {0x54, Key(0x17), "keyboard_key_T"}, {0x55, Key(0x18), "keyboard_key_U"},
    {0x56, Key(0x19), "keyboard_key_V"}, {0x57, Key(0x1A), "keyboard_key_W"}, {0x58, Key(0x1B), "keyboard_key_X"},
    {0x59, Key(0x1C), "keyboard_key_Y"}, {0x5A, Key(0x1D), "keyboard_key_Z"},
    {0x31, Key(0x1E), "keyboard_key_1"}, {0x32, Key(0x1F), "keyboard_key_2"}, {0x33, Key(0x20), "keyboard_key_3"},
    {0x34, Key(0x21), "keyboard_key_4"}, {0x35, Key(0x22), "keyboard_key_5"}, {0x36, Key(0x23), "keyboard_key_6"},
    {0x37, Key(0x24), "keyboard_key_7"}, {0x38, Key(0x25), "keyboard_key_8"}, {0x39, Key(0x26), "keyboard_key_9"},
    {0x30, Key(0x27), "keyboard_key_0"},
    {0x0D, Key(0x28), "keyboard_key_Enter"}, {0x1B, Key(0x29), "keyboard_key_Esc"},
    {0x08, Key(0x2A), "keyboard_key_BackSpace"}, {0x09, Key(0x2B), "keyboard_key_Tab"},
    {0x20, Key(0x2C), "keyboard_key_Space"}, {0xBD, Key(0x2D), "keyboard_key_-"}, {0xBB, Key(0x2E), "keyboard_key_="},
    {0xDB, Key(0x2F), "keyboard_key_["}, {0xDD, Key(0x30), "keyboard_key_]"}, {0xDC, Key(0x31), "keyboard_key_xiegang"},
    {0xBA, Key(0x33), "keyboard_key_;"}, {0xDE, Key(0x34), "keyboard_key_'"}, {0xC0, Key(0x35), "keyboard_key_`"},
    {0xBC, Key(0x36), "keyboard_key_<"}, {0xBE, Key(0x37), "keyboard_key_>"}, {0xBF, Key(0x38), "keyboard_key_/"},
    {0x14, Key(0x39), "keyboard_key_Caplk"},
    {0x70, Key(0x3A), "keyboard_key_F1"}, {0x71, Key(0x3B), "keyboard_key_F2"}, {0x72, Key(0x3C), "keyboard_key_F3"},
    {0x73, Key(0x3D), "keyboard_key_F4"}, {0x74, Key(0x3E), "keyboard_key_F5"}, {0x75, Key(0x3F), "keyboard_key_F6"},
    {0x76, Key(0x40), "keyboard_key_F7"}, {0x77, Key(0x41), "keyboard_key_F8"}, {0x78, Key(0x42), "keyboard_key_F9"},
    {0x79, Key(0x43), "keyboard_key_F10"}, {0x7A, Key(0x44), "keyboard_key_F11"}, {0x7B, Key(0x45), "keyboard_key_F12"},
    {0x2C, Key(0x46), "keyboard_key_Print Scr"}, {0x91, Key(0x47), "keyboard_key_Scroll Lock"},
    {0x13, Key(0x48), "keyboard_key_Pause"}, {0x2D, Key(0x49), "keyboard_key_Insert"},
    {0x24, Key(0x4A), "keyboard_key_Home"}, {0x21, Key(0x4B), "keyboard_key_Page Up"},
    {0x2E, Key(0x4C), "keyboard_key_Delete"}, {0x23, Key(0x4D), "keyboard_key_End"},
    {0x22, Key(0x4E), "keyboard_key_Page Down"}, {0x27, Key(0x4F), "keyboard_key_Right"},
    {0x25, Key(0x50), "keyboard_key_Left"}, {0x28, Key(0x51), "keyboard_key_Down"}, {0x26, Key(0x52), "keyboard_key_Up"},
    {0x90, Key(0x53), "keyboard_key_Num Lock"}, {0x6F, Key(0x54), "keyboard_key_Num /"},
    {0x6A, Key(0x55), "keyboard_key_Num *"}, {0x6D, Key(0x56), "keyboard_key_Num -"},
    {0x6B, Key(0x57), "keyboard_key_Num +"}, {0x101, Key(0x58), "keyboard_key_Num Enter"},
    {0x61, Key(0x59), "keyboard_key_Num 1"}, {0x62, Key(0x5A), "keyboard_key_Num 2"},
    {0x63, Key(0x5B), "keyboard_key_Num 3"}, {0x64, Key(0x5C), "keyboard_key_Num 4"},
    {0x65, Key(0x5D), "keyboard_key_Num 5"}, {0x66, Key(0x5E), "keyboard_key_Num 6"},
    {0x67, Key(0x5F), "keyboard_key_Num 7"}, {0x68, Key(0x60), "keyboard_key_Num 8"},
    {0x69, Key(0x61), "keyboard_key_Num 9"}, {0x60, Key(0x62), "keyboard_key_Num 0"},
    {0x6E, Key(0x63), "keyboard_key_Decimal"}, {0x5D, Key(0x65), "keyboard_key_App"},
    {0xE2, Key(0x64), "keyboard_key_K45"}, {0xC1, Key(0x87), "keyboard_key_K56"}, {0xFF, Key(0x89), "keyboard_key_K14"},
    {0xC2, Key(0x85), "keyboard_key_K107"}, {0x1D, Key(0x8B), "keyboard_key_K131"}, {0xFF, Key(0x8A), "keyboard_key_K132"},
    {0xFF, Key(0x88), "keyboard_key_K133"}, {0x15, Key(0x91), "keyboard_key_K150"}, {0xFF, Key(0x90), "keyboard_key_K151"},
    {0xDF, Key(0x32), "keyboard_key_K42"},
    {0xB5, Media(0x0183), "keyboard_key_Media"}, {0xB3, Media(0x00CD), "keyboard_key_Play/Pause"},
    {0xB2, Media(0x00B7), "keyboard_key_Stop"}, {0xB1, Media(0x00B6), "keyboard_key_Prev Track"},
    {0xB0, Media(0x00B5), "keyboard_key_Next Track"}, {0xAE, Media(0x00EA), "keyboard_key_Volume Down"},
    {0xAF, Media(0x00E9), "keyboard_key_Volume Up"}, {0xAD, Media(0x00E2), "keyboard_key_Mute"},
    {0xAC, Media(0x0223), "keyboard_key_Browaer Home"}, {0xA8, Media(0x0227), "keyboard_key_Browser Refresh"},
    {0xA9, Media(0x0226), "wed_stop"}, {0xA6, Media(0x0224), "keyboard_key_Browser Back"},
    {0xA7, Media(0x0225), "keyboard_key_Browser ForWard"}, {0xAB, Media(0x022A), "keyboard_key_Favorites"},
    {0xAA, Media(0x0221), "keyboard_key_Search"}, {0xB6, Media(0x0194), "keyboard_key_My Computer"},
    {0xB7, Media(0x0192), "keyboard_key_Calculator"}, {0xB4, Media(0x018A), "keyboard_key_Mail"},
    {0x103, {kTypeSystem, 0x01, 0}, "keyboard_key_Power"}, {0x104, {kTypeSystem, 0x02, 0}, "keyboard_key_Sleep"},
    {0x105, {kTypeSystem, 0x04, 0}, "keyboard_key_Wake"},
    {0, MKey(1), "keyboard_key_M1"}, {0, MKey(2), "keyboard_key_M2"}, {0, MKey(3), "keyboard_key_M3"},
    {0, MKey(4), "keyboard_key_M4"}, {0, MKey(5), "keyboard_key_M5"},
    {0, Fun(0x01), "keyboard_key_FN"}, {0, Fun(0x1B), "keyboard_key_GM"}, {0, Fun(0x49), "keyboard_key_FN1"},
}};

// The media and system rows are those of the keyboard key table.
const std::array<SFunctionRow, 18> MediaTable = {{
    KeyboardKeyTable[114], KeyboardKeyTable[115], KeyboardKeyTable[116], KeyboardKeyTable[117],
    KeyboardKeyTable[118], KeyboardKeyTable[119], KeyboardKeyTable[120], KeyboardKeyTable[121],
    KeyboardKeyTable[122], KeyboardKeyTable[123], KeyboardKeyTable[124], KeyboardKeyTable[125],
    KeyboardKeyTable[126], KeyboardKeyTable[127], KeyboardKeyTable[128], KeyboardKeyTable[129],
    KeyboardKeyTable[130], KeyboardKeyTable[131],
}};

// Power, Sleep and Wake, matched by type and byte a only.
const std::array<SFunctionRow, 3> SystemTable = {{KeyboardKeyTable[132], KeyboardKeyTable[133], KeyboardKeyTable[134]}};

// Only byte a tells these apart. FunctionNameKey zeroes byte b before matching, so any b still
// names the row.
const std::array<SFunctionRow, 3> DpiTable = {{
    {0, {kTypeDpi, 1, 0}, "mouse_key_dpi_up"},
    {0, {kTypeDpi, 2, 0}, "mouse_key_dpi_down"},
    {0, {kTypeDpi, 3, 0}, "mouse_key_dpi_cycle"},
}};

const std::array<SFunctionRow, 5> MouseButtonTable = {{
    {0x01, {kTypeMouseButton, 0x01, 0}, "mouse_key_left"},
    {0x04, {kTypeMouseButton, 0x04, 0}, "mouse_key_middle"},
    {0x02, {kTypeMouseButton, 0x02, 0}, "mouse_key_right"},
    {0x06, {kTypeMouseButton, 0x10, 0}, "mouse_key_forward"},
    {0x05, {kTypeMouseButton, 0x08, 0}, "mouse_key_back"},
}};

// Each combination carries modifier bit 0x10 in byte a and a key usage in byte b. Bit 0x10 is the
// bit KeyboardKeyTable gives R-Ctrl.
const std::array<SFunctionRow, 11> CombinationTable = {{
    {0, {kTypeKey, 0x10, 0x12}, "combo_key_Ctrl+O"}, {0, {kTypeKey, 0x10, 0x11}, "combo_key_Ctrl+N"},
    {0, {kTypeKey, 0x10, 0x1D}, "combo_key_Ctrl+Z"}, {0, {kTypeKey, 0x10, 0x16}, "combo_key_Ctrl+S"},
    {0, {kTypeKey, 0x10, 0x06}, "combo_key_Ctrl+C"}, {0, {kTypeKey, 0x10, 0x1B}, "combo_key_Ctrl+X"},
    {0, {kTypeKey, 0x10, 0x19}, "combo_key_Ctrl+V"}, {0, {kTypeKey, 0x10, 0x09}, "combo_key_Ctrl+F"},
    {0, {kTypeKey, 0x10, 0x04}, "combo_key_Ctrl+A"}, {0, {kTypeKey, 0x10, 0x2D}, "combo_key_Ctrl+-"},
    {0, {kTypeKey, 0x10, 0x2E}, "combo_key_Ctrl+="},
}};

namespace {

// Linear scan comparing all three bytes. It returns the first equal row, or nullptr when none
// matches.
template <size_t N>
const SFunctionRow* Match(const std::array<SFunctionRow, N>& table, const SKeyCode& code)
{
    for (const SFunctionRow& r : table)
        if (r.code == code)
            return &r;
    return nullptr;
}

}  // namespace

// Returns nullopt when nothing matches. Macro, macro-repeat and gun-key types fall to the default
// branch.
std::optional<const char*> FunctionNameKey(const SKeyCode& code)
{
    switch (code.type) {
    case kTypeNone:
    // The lookup runs in four tries: an exact keyboard row, then the empty code, then a
    // combination, and finally a row sharing either nonzero byte.
    case kTypeKey: {
        // Type 0 names its key as type 0x20 does.
        const SKeyCode asKey{kTypeKey, code.a, code.b};
        if (const SFunctionRow* r = Match(KeyboardKeyTable, asKey))
            return r->name;
        // The empty code ends here. Without this check the loose scan below could not match it
        // anyway, because both of its bytes are zero.
        if (code.a == 0 && code.b == 0)
            return std::nullopt;
        if (const SFunctionRow* r = Match(CombinationTable, asKey))
            return r->name;
        // Loose match for a modifier plus a key that no table lists. For example, {0x20, 0x02,
        // 0x04} has no exact row and is no combination. The scan checks row 0 (a = 0x01, no match)
        // and then row 1 (a = 0x02, a match), so it returns "keyboard_key_L-Shift".
        for (const SFunctionRow& r : KeyboardKeyTable)
            if (r.code.type == kTypeKey && ((code.a != 0 && r.code.a == code.a) || (code.b != 0 && r.code.b == code.b)))
                return r.name;
        return std::nullopt;
    }
    case kTypeMouseButton:
        if (const SFunctionRow* r = Match(MouseButtonTable, code))
            return r->name;
        return std::nullopt;
    case kTypeDpi:
        // Byte b is ignored, so a DPI code with a step value in b still finds its row.
        if (const SFunctionRow* r = Match(DpiTable, SKeyCode{code.type, code.a, 0}))
            return r->name;
        return std::nullopt;
    case kTypeMedia:
        if (const SFunctionRow* r = Match(MediaTable, code))
            return r->name;
        return std::nullopt;
    case kTypeSystem:
        if (const SFunctionRow* r = Match(SystemTable, SKeyCode{code.type, code.a, 0}))
            return r->name;
        return std::nullopt;
    case kTypeMouseSwing:
        // Only bit 0x80 of byte b picks the direction. Every other value of the code names the
        // other direction.
        return (code.b & 0x80) ? "mouse_key_left_Swing" : "mouse_key_right_Swing";
    case kTypeMouseWheel:
        return (code.b & 0x80) ? "mouse_key_up_Swing" : "mouse_key_down_Swing";
    case kTypeRapidFire:
        return "mouse_key_fire_key";
    case kTypeKeyboardFunction:
    case kTypeMKey:
        if (const SFunctionRow* r = Match(KeyboardKeyTable, code))
            return r->name;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

}  // namespace KeyboardKeys
