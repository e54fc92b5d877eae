/*
 * Holds a fixed table that ties a Windows virtual-key code and its extended flag to either a key
 * usage or a modifier bit, plus a name. Recording looks rows up by key through Find to build key
 * and modifier events. FindEvent goes the other way, from an event's type and button back to a
 * row, and Size and Row walk the table in order. Both lookups scan from the top and return the
 * first match, so row order decides ties.
 */
#include "macros/RecordKeyTable.h"

#include "macros/MacroEvent.h"

namespace {

// Mod rows carry usage 0 and Key rows carry modifier 0, and every argument given in the table is
// nonzero, so each row has exactly one of the two set; RecordKey and FindEvent rely on that to
// tell the kinds apart.
constexpr SRecordKey Mod(uint16_t vk, bool ext, uint8_t bit, const char* name) { return {vk, ext, 0, bit, name}; }
constexpr SRecordKey Key(uint16_t vk, bool ext, uint8_t usage, const char* name) { return {vk, ext, usage, 0, name}; }

// Modifiers, letters, digits, punctuation, function keys, navigation and
// keypad keys, then the international keys.
constexpr SRecordKey kRows[] = {
    Mod(0xA2, false, 0x01, "keyboard_key_L-Ctrl"), Mod(0xA0, false, 0x02, "keyboard_key_L-Shift"),
    Mod(0xA4, false, 0x04, "keyboard_key_L-Alt"), Mod(0x5B, true, 0x08, "keyboard_key_L-Win"),
    Mod(0xA3, true, 0x10, "keyboard_key_R-Ctrl"), Mod(0xA1, false, 0x20, "keyboard_key_R-Shift"),
    Mod(0xA5, true, 0x40, "keyboard_key_R-Alt"), Mod(0x5C, true, 0x80, "keyboard_key_R-Win"),
    Key('A', false, 0x04, "keyboard_key_A"), Key('B', false, 0x05, "keyboard_key_B"),
    Key('C', false, 0x06, "keyboard_key_C"), Key('D', false, 0x07, "keyboard_key_D"),
    Key('E', false, 0x08, "keyboard_key_E"), Key('F', false, 0x09, "keyboard_key_F"),
    Key('G', false, 0x0A, "keyboard_key_G"), Key('H', false, 0x0B, "keyboard_key_H"),
    Key('I', false, 0x0C, "keyboard_key_I"), Key('J', false, 0x0D, "keyboard_key_J"),
    Key('K', false, 0x0E, "keyboard_key_K"), Key('L', false, 0x0F, "keyboard_key_L"),
    Key('M', false, 0x10, "keyboard_key_M"), Key('N', false, 0x11, "keyboard_key_N"),
    Key('O', false, 0x12, "keyboard_key_O"), Key('P', false, 0x13, "keyboard_key_P"),
    Key('Q', false, 0x14, "keyboard_key_Q"), Key('R', false, 0x15, "keyboard_key_R"),
    Key('S', false, 0x16, "keyboard_key_S"), Key('T', false, 0x17, "keyboard_key_T"),
    Key('U', false, 0x18, "keyboard_key_U"), Key('V', false, 0x19, "keyboard_key_V"),
    Key('W', false, 0x1A, "keyboard_key_W"), Key('X', false, 0x1B, "keyboard_key_X"),
    Key('Y', false, 0x1C, "keyboard_key_Y"), Key('Z', false, 0x1D, "keyboard_key_Z"),
    Key('1', false, 0x1E, "keyboard_key_1"), Key('2', false, 0x1F, "keyboard_key_2"),
    Key('3', false, 0x20, "keyboard_key_3"), Key('4', false, 0x21, "keyboard_key_4"),
    Key('5', false, 0x22, "keyboard_key_5"), Key('6', false, 0x23, "keyboard_key_6"),
    Key('7', false, 0x24, "keyboard_key_7"), Key('8', false, 0x25, "keyboard_key_8"),
    Key('9', false, 0x26, "keyboard_key_9"), Key('0', false, 0x27, "keyboard_key_0"),
    Key(0x0D, false, 0x28, "keyboard_key_Enter"), Key(0x1B, false, 0x29, "keyboard_key_Esc"),
    Key(0x08, false, 0x2A, "keyboard_key_BackSpace"), Key(0x09, false, 0x2B, "keyboard_key_Tab"),
    Key(0x20, false, 0x2C, "keyboard_key_Space"), Key(0xBD, false, 0x2D, "keyboard_key_-"),
    Key(0xBB, false, 0x2E, "keyboard_key_="), Key(0xDB, false, 0x2F, "keyboard_key_["),
    Key(0xDD, false, 0x30, "keyboard_key_]"), Key(0xDC, false, 0x31, "keyboard_key_xiegang"),
    Key(0xBA, false, 0x33, "keyboard_key_;"), Key(0xDE, false, 0x34, "keyboard_key_'"),
    Key(0xC0, false, 0x35, "keyboard_key_`"), Key(0xBC, false, 0x36, "keyboard_key_<"),
    Key(0xBE, false, 0x37, "keyboard_key_>"), Key(0xBF, false, 0x38, "keyboard_key_/"),
    Key(0x14, false, 0x39, "keyboard_key_Caplk"),
    Key(0x70, false, 0x3A, "keyboard_key_F1"), Key(0x71, false, 0x3B, "keyboard_key_F2"),
    Key(0x72, false, 0x3C, "keyboard_key_F3"), Key(0x73, false, 0x3D, "keyboard_key_F4"),
    Key(0x74, false, 0x3E, "keyboard_key_F5"), Key(0x75, false, 0x3F, "keyboard_key_F6"),
    Key(0x76, false, 0x40, "keyboard_key_F7"), Key(0x77, false, 0x41, "keyboard_key_F8"),
    Key(0x78, false, 0x42, "keyboard_key_F9"), Key(0x79, false, 0x43, "keyboard_key_F10"),
    Key(0x7A, false, 0x44, "keyboard_key_F11"), Key(0x7B, false, 0x45, "keyboard_key_F12"),
    Key(0x2C, true, 0x46, "keyboard_key_Print Scr"), Key(0x91, false, 0x47, "keyboard_key_Scroll Lock"),
    Key(0x13, false, 0x48, "keyboard_key_Pause"), Key(0x2D, true, 0x49, "keyboard_key_Insert"),
    Key(0x24, true, 0x4A, "keyboard_key_Home"), Key(0x21, true, 0x4B, "keyboard_key_PgUp"),
    Key(0x2E, true, 0x4C, "keyboard_key_Delete"), Key(0x23, true, 0x4D, "keyboard_key_End"),
    Key(0x22, true, 0x4E, "keyboard_key_PgDn"), Key(0x27, true, 0x4F, "keyboard_key_Right"),
    Key(0x25, true, 0x50, "keyboard_key_Left"), Key(0x28, true, 0x51, "keyboard_key_Down"),
    Key(0x26, true, 0x52, "keyboard_key_Up"), Key(0x90, true, 0x53, "keyboard_key_Num Lock"),
    Key(0x6F, true, 0x54, "keyboard_key_Num /"), Key(0x6A, false, 0x55, "keyboard_key_Num *"),
    Key(0x6D, false, 0x56, "keyboard_key_Num -"), Key(0x6B, false, 0x57, "keyboard_key_Num +"),
    Key(0x0D, true, 0x58, "keyboard_key_Num Enter"), Key(0x61, false, 0x59, "keyboard_key_Num 1"),
    Key(0x62, false, 0x5A, "keyboard_key_Num 2"), Key(0x63, false, 0x5B, "keyboard_key_Num 3"),
    Key(0x64, false, 0x5C, "keyboard_key_Num 4"), Key(0x65, false, 0x5D, "keyboard_key_Num 5"),
    Key(0x66, false, 0x5E, "keyboard_key_Num 6"), Key(0x67, false, 0x5F, "keyboard_key_Num 7"),
    Key(0x68, false, 0x60, "keyboard_key_Num 8"), Key(0x69, false, 0x61, "keyboard_key_Num 9"),
    Key(0x60, false, 0x62, "keyboard_key_Num 0"), Key(0x6E, false, 0x63, "keyboard_key_Num ."),
    Key(0xE2, false, 0x64, "keyboard_key_K45"), Key(0x5D, true, 0x65, "keyboard_key_App"),
    Key(0xC1, false, 0x87, "keyboard_key_K56"), Key(0xFF, false, 0x88, "keyboard_key_K133"),
    Key(0x1C, false, 0x8A, "keyboard_key_K132"),
    Key(0x1D, false, 0x8B, "keyboard_key_K131"), Key(0x6C, false, 0x85, "keyboard_key_K107"),
    Key(0x15, false, 0x90, "keyboard_key_K151"), Key(0x19, false, 0x91, "keyboard_key_K150"),
    Key(0xF4, false, 0x35, "keyboard_key_`"),
};

}  // namespace

namespace RecordKeyTable {

// The extended flag must match as well. Code 0x0D finds the Enter row when not extended and the
// Num Enter row when extended. A key arriving with the other flag than its row has, such as 0xA3
// without the extended flag, is not found.
const SRecordKey* Find(uint16_t vk, bool extended)
{
    // Linear scan; the first row with both the code and the flag wins.
    for (const SRecordKey& r : kRows)
        if (r.vk == vk && r.extended == extended)
            return &r;
    // A key outside the table gives nullptr, which RecordKey treats as nothing recorded.
    return nullptr;
}

// Key events match on usage and modifier events on the bit; any other type, such as a mouse
// button, finds nothing.
const SRecordKey* FindEvent(int type, int button)
{
    for (const SRecordKey& r : kRows) {
        // Two rows share usage 0x35 (codes 0xC0 and 0xF4), so recording either key gives the same
        // event, and this lookup returns the 0xC0 row, the earlier one.
        if (type == MacroEvent::kTypeKey && r.usage != 0 && r.usage == button)
            return &r;
        // The nonzero checks keep a button of 0 from matching a row of the other kind, whose field
        // is 0. The modifier rows hold the single bits 0x01 to 0x80, one each.
        if (type == MacroEvent::kTypeModifier && r.modifier != 0 && r.modifier == button)
            return &r;
    }
    // No row for the type and button pair gives nullptr.
    return nullptr;
}

// The number of table rows, fixed at compile time.
int Size() { return static_cast<int>(std::size(kRows)); }
// index must lie in 0 to Size() - 1; the table is indexed directly.
const SRecordKey& Row(int index) { return kRows[index]; }

}  // namespace RecordKeyTable
