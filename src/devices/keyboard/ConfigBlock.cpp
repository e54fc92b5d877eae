/*
 * Converts between the keyboard's 46-byte configuration block and the profile's light record plus
 * its system flags. Decode reads fixed offsets and turns the device's mode code back into its
 * index in modeValues. Encode starts from the mirror block, so bytes it does not set keep their
 * values. It then writes the profile fields, the caller's first byte, the clock as BCD and the
 * frame interval.
 */
#include "devices/keyboard/ConfigBlock.h"

namespace ConfigBlock {

// Puts one decimal digit in each nibble. Negative values become 0 and only the last two digits are
// kept, so 123 gives 23, stored as 0x23.
uint8_t Bcd(int value)
{
    const int v = value < 0 ? 0 : value % 100;
    return static_cast<uint8_t>((v / 10) * 16 + v % 10);
}

SDecoded Decode(const Block& b, const std::vector<int>& modeValues)
{
    SDecoded d;
    // If no entry matches, the raw code stays as the mode. On duplicate codes the first index
    // wins.
    uint8_t mode = b[1];
    for (size_t i = 0; i < modeValues.size(); ++i)
        if (modeValues[i] == b[1]) {
            mode = static_cast<uint8_t>(i);
            break;
        }
    LightRecord& l = d.light;
    l.SelectItem = mode;
    l.Light = b[2];
    // A speed byte above 4 has no inverse; it reads as the slowest.
    l.Speed = static_cast<uint8_t>(b[3] <= 4 ? 4 - b[3] : 0);
    l.Fx = b[4];
    l.MultiColor = b[5];
    l.Red = b[6];
    l.Green = b[7];
    l.Blue = b[8];
    l.ZZCCLedMode = b[18];
    l.CustomGroup = b[25];
    l.LEDOFF = b[45];
    d.wFlag = b[19];
    d.key6 = b[20];
    d.winLock = b[21];
    d.keyShake = b[44];
    // The frame interval is little-endian: b[42] is the low byte.
    d.frameInterval = static_cast<uint16_t>(b[42] | b[43] << 8);
    return d;
}

Block Encode(const Block& mirror, const LightRecord& light, const std::array<uint32_t, 4>& systemWords,
             uint16_t frameInterval, const std::vector<int>& modeValues, uint8_t firstByte, const SClock& clock)
{
    Block b = mirror;
    // Each system word packs two 16-bit fields, and only the low byte of each half is written. For
    // example, systemWords[2] = 0x00010003 gives WFlag 3 and WinFlag 1.
    b[19] = static_cast<uint8_t>(systemWords[2]);        // WFlag
    b[20] = static_cast<uint8_t>(systemWords[1]);        // Key6Flag
    b[21] = static_cast<uint8_t>(systemWords[2] >> 16);  // WinFlag
    b[22] = static_cast<uint8_t>(systemWords[1] >> 16);  // PollingRate
    b[44] = static_cast<uint8_t>(systemWords[3]);        // KeyShake

    const int mode = light.SelectItem;
    // If kKeepMode is not in modeValues, Decode later reads it back as SelectItem 0xFE.
    if (mode == kHostModeA || mode == kHostModeB)
        b[1] = kKeepMode;
    else if (static_cast<size_t>(mode) < modeValues.size())
        b[1] = static_cast<uint8_t>(modeValues[static_cast<size_t>(mode)]);
    else
        b[1] = static_cast<uint8_t>(mode);  // a code the list does not know goes back as it came
    b[2] = light.Light;
    // This is the same inversion as Decode: Speed 1 is written as 3, and any speed above 4 is
    // written as 0.
    b[3] = static_cast<uint8_t>(light.Speed <= 4 ? 4 - light.Speed : 0);
    b[4] = light.Fx;
    b[5] = light.MultiColor;
    b[6] = light.Red;
    b[7] = light.Green;
    b[8] = light.Blue;
    b[16] = 0;
    b[18] = light.ZZCCLedMode;
    b[25] = light.CustomGroup;
    b[45] = light.LEDOFF;

    // The caller's first byte always replaces the mirror's b[0].
    b[0] = firstByte;
    b[35] = Bcd(clock.second);
    b[36] = Bcd(clock.minute);
    b[37] = Bcd(clock.hour);
    b[38] = Bcd(clock.weekday);
    b[39] = Bcd(clock.day);
    b[40] = Bcd(clock.month);
    b[42] = static_cast<uint8_t>(frameInterval);
    b[43] = static_cast<uint8_t>(frameInterval >> 8);
    return b;
}

}  // namespace ConfigBlock
