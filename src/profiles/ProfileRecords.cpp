/*
 * Converts the profile records between their fields and packed forms: the light record to fifteen
 * bytes or to four little-endian words and back, the audio-light record to two words plus a ninth
 * byte, and a DPI stage to nine bytes. Word and ByteOf are the shared helpers; byte n of a word
 * sits at bits 8n to 8n+7, so Word(b0..b3) and ByteOf(w, 0..3) undo each other.
 */
#include "profiles/ProfileRecords.h"

namespace {

// b0 becomes the lowest byte, e.g. Word(0x01, 0x02, 0x03, 0x04) = 0x04030201.
uint32_t Word(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return uint32_t(b0) | uint32_t(b1) << 8 | uint32_t(b2) << 16 | uint32_t(b3) << 24;
}

// n runs 0 to 3; the cast to uint8_t drops every byte above the one shifted down.
uint8_t ByteOf(uint32_t w, int n)
{
    return static_cast<uint8_t>(w >> (8 * n));
}

} // namespace

std::array<uint8_t, 15> LightRecord::Bytes() const
{
    return {SelectItem, Light, Speed, Fx, MultiColor, Red, Green, Blue,
            Spare[0], Spare[1], Spare[2], ZZCCLedMode, CustomGroup, OldLedmode, LEDOFF};
}

// The record has fifteen bytes, so the top byte of the fourth word is always 0.
std::array<uint32_t, 4> LightRecord::ToWords() const
{
    return {Word(SelectItem, Light, Speed, Fx), Word(MultiColor, Red, Green, Blue),
            Word(Spare[0], Spare[1], Spare[2], ZZCCLedMode), Word(CustomGroup, OldLedmode, LEDOFF, 0)};
}

// Byte 3 of w3 is never read, so FromWords applied to ToWords gives back an equal record.
LightRecord LightRecord::FromWords(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    LightRecord r;
    r.SelectItem = ByteOf(w0, 0);
    r.Light = ByteOf(w0, 1);
    r.Speed = ByteOf(w0, 2);
    r.Fx = ByteOf(w0, 3);
    r.MultiColor = ByteOf(w1, 0);
    r.Red = ByteOf(w1, 1);
    r.Green = ByteOf(w1, 2);
    r.Blue = ByteOf(w1, 3);
    r.Spare[0] = ByteOf(w2, 0);
    r.Spare[1] = ByteOf(w2, 1);
    r.Spare[2] = ByteOf(w2, 2);
    r.ZZCCLedMode = ByteOf(w2, 3);
    r.CustomGroup = ByteOf(w3, 0);
    r.OldLedmode = ByteOf(w3, 1);
    r.LEDOFF = ByteOf(w3, 2);
    return r;
}

std::array<uint32_t, 2> AudioLightRecord::ToWords() const
{
    return {Word(AudioMode, BkColorR, BkColorG, BkColorB), Word(FgColorR, FgColorG, FgColorB, SevenColorFlags)};
}

// ColorTypeFlags comes only from b8 and is not in either word.
AudioLightRecord AudioLightRecord::FromWords(uint32_t w0, uint32_t w1, uint8_t b8)
{
    AudioLightRecord r;
    r.AudioMode = ByteOf(w0, 0);
    r.BkColorR = ByteOf(w0, 1);
    r.BkColorG = ByteOf(w0, 2);
    r.BkColorB = ByteOf(w0, 3);
    r.FgColorR = ByteOf(w1, 0);
    r.FgColorG = ByteOf(w1, 1);
    r.FgColorB = ByteOf(w1, 2);
    r.SevenColorFlags = ByteOf(w1, 3);
    r.ColorTypeFlags = b8;
    return r;
}

// out must have room for kPackedSize (9) bytes; each DPI value goes low byte first, e.g. StageDPIX
// 0x0123 gives out[2] = 0x23 and out[3] = 0x01.
void DpiStage::Pack(uint8_t* out) const
{
    out[0] = StageActive;
    out[1] = StageXY;
    out[2] = static_cast<uint8_t>(StageDPIX);
    out[3] = static_cast<uint8_t>(StageDPIX >> 8);
    out[4] = static_cast<uint8_t>(StageDPIY);
    out[5] = static_cast<uint8_t>(StageDPIY >> 8);
    out[6] = Red;
    out[7] = Green;
    out[8] = Blue;
}

// in must hold nine bytes laid out as Pack writes them.
DpiStage DpiStage::Unpack(const uint8_t* in)
{
    DpiStage s;
    s.StageActive = in[0];
    s.StageXY = in[1];
    s.StageDPIX = static_cast<uint16_t>(in[2] | in[3] << 8);
    s.StageDPIY = static_cast<uint16_t>(in[4] | in[5] << 8);
    s.Red = in[6];
    s.Green = in[7];
    s.Blue = in[8];
    return s;
}
