#pragma once
// The binary macro image a device keeps in its macro memory, and writing it.
// Layout (16-bit fields little-endian): signature AA 55, total length, macro
// count n, 10 reserved bytes, n offsets, then per macro: event count, two
// reserved bytes, 4 bytes per event (MacroEvent::Encode).
#include "profiles/ProfileRecords.h"

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CCommandChannel;
class CMacroDocuments;

namespace MacroImage {

constexpr size_t kHeaderSize = 16;
constexpr uint16_t kSignature = 0x55AA;
// The information block's byte 6 counts the macro memory in these units.
constexpr size_t kCapacityUnit = 128;
constexpr size_t kInfoCapacityByte = 6;

// 16 + 6 n + 4 (sum of the event counts); computed without overflow.
size_t Length(const std::vector<size_t>& eventCounts);
// The image of these macros, in order. Callers check the length against the
// device's capacity first; the length field keeps its low 16 bits.
std::vector<uint8_t> Build(const std::vector<std::vector<Json::Value>>& macros);

// The macro numbers of a used-macro list as the device objects pass them
// (decimal text); anything else is left out.
std::vector<int> ParseNumbers(const std::vector<std::wstring>& numbers);

// Writes the image of the used macros (numbers into the macro list of
// documents; a number with no entry, or an entry without a file, is a macro
// of 0 events). deviceInfo is the 34-byte information block, refreshed with
// command 0x03 first when the channel is open. Returns 0 when written or
// when there is nothing to write, -1 when the image could not be allocated,
// or ((L - C) >> 2) + 1 when the image of L bytes does not fit the C bytes
// of macro memory (then nothing is sent).
int Write(CCommandChannel& channel, uint8_t* deviceInfo, const CMacroDocuments& documents,
          const std::vector<int>& usedMacros);

}  // namespace MacroImage

namespace MacroKeys {

constexpr uint8_t kMacroType = 0x70;
constexpr uint8_t kMacroRepeatType = 0x71;

// True for a key code (type << 16 | value 1 << 8 | value 2) that plays a macro.
bool IsMacroCode(int32_t code);
// After macro `deleted` is removed from the list: a code that plays it
// becomes `defaultCode`, one that plays a later macro refers to the macro one
// lower. Returns the new code.
int32_t Renumbered(int32_t code, int32_t defaultCode, int deleted);
// True when a code plays macro `index`.
bool PlaysMacro(int32_t code, int index);
// Renumbered for every key of a list (a key on the deleted macro gets its
// default code back); true when any key changed.
bool RenumberKeyList(std::vector<KeyRecord>& keys, int deleted);
bool AnyPlays(const std::vector<KeyRecord>& keys, int index);

}  // namespace MacroKeys
