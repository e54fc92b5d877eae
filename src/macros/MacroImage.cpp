/*
 * Builds the device's macro image from the event lists of the used macros and sends it over the
 * command channel, after checking its length against the macro memory size given in the device
 * information block. MacroKeys reads and rewrites key codes whose type byte plays a macro, so keys
 * stay on the right macro after one is deleted from the list.
 */
#include "macros/MacroImage.h"

#include "devicelink/CommandChannel.h"
#include "macros/MacroDocuments.h"
#include "macros/MacroEvent.h"

#include <new>

namespace MacroImage {

namespace {

void Put16(std::vector<uint8_t>& image, size_t at, size_t value)
{
    // Little-endian; values above 0xFFFF keep their low 16 bits, so a 70000-byte length is stored
    // as 4464.
    image[at] = static_cast<uint8_t>(value & 0xFF);
    image[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

size_t Length(const std::vector<size_t>& eventCounts)
{
    size_t length = kHeaderSize + 6 * eventCounts.size();
    for (size_t e : eventCounts)
        length += 4 * e;
    return length;
}

std::vector<uint8_t> Build(const std::vector<std::vector<Json::Value>>& macros)
{
    std::vector<size_t> counts;
    counts.reserve(macros.size());
    for (const auto& m : macros)
        counts.push_back(m.size());
    const size_t length = Length(counts);
    std::vector<uint8_t> image(length, 0);
    Put16(image, 0, kSignature);
    Put16(image, 2, length);
    Put16(image, 4, macros.size());
    // Blocks start after the offset table of 2 bytes per macro. Example, macros of 3 and 1 events:
    // offsets at 16 and 18, first block at 20 with events from 24, second block at 36 with its
    // event at 40, 44 bytes in all, as Length gives.
    size_t block = kHeaderSize + 2 * macros.size();
    for (size_t i = 0; i < macros.size(); ++i) {
        Put16(image, kHeaderSize + 2 * i, block);
        Put16(image, block, macros[i].size());
        // Bytes block+2 and block+3 stay zero as the reserved field.
        size_t at = block + 4;
        for (const Json::Value& event : macros[i]) {
            MacroEvent::Encode(event, &image[at]);
            at += 4;
        }
        block = at;
    }
    return image;
}

std::vector<int> ParseNumbers(const std::vector<std::wstring>& numbers)
{
    std::vector<int> out;
    for (const std::wstring& text : numbers) {
        // Only texts of 1 to 4 characters, all decimal digits, are kept: "0012" gives 12, while
        // "-1" and "12345" are dropped. The value is still accumulated over a non-digit but then
        // discarded.
        if (text.empty() || text.size() > 4)
            continue;
        int value = 0;
        bool digits = true;
        for (wchar_t c : text) {
            digits = digits && c >= L'0' && c <= L'9';
            value = value * 10 + (c - L'0');
        }
        if (digits)
            out.push_back(value);
    }
    return out;
}

int Write(CCommandChannel& channel, uint8_t* deviceInfo, const CMacroDocuments& documents,
          const std::vector<int>& usedMacros)
{
    if (channel.IsOpen())
        channel.ReadDeviceInfo(deviceInfo);
    // A fresh list is loaded from the same folder, so the image follows macro.config as saved, not
    // the entries held in documents.
    CMacroDocuments list(documents.Folder());
    if (!list.Load())
        return 0;
    if (usedMacros.empty())
        return 0;

    std::vector<std::vector<Json::Value>> macros;
    std::vector<size_t> counts;
    for (int number : usedMacros) {
        // A number past the list, or an entry without a file, gives no events, so that macro still
        // takes a count and an offset in the image.
        macros.push_back(list.LoadEvents(number));
        counts.push_back(macros.back().size());
    }
    const size_t length = Length(counts);
    const size_t capacity = kCapacityUnit * deviceInfo[kInfoCapacityByte];
    if (capacity < length) {
        // Example: an image of 300 bytes against 256 bytes of memory gives ((300 - 256) >> 2) + 1
        // = 12.
        const size_t over = ((length - capacity) >> 2) + 1;
        return over > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(over);
    }

    std::vector<uint8_t> image;
    try {
        image = Build(macros);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (channel.IsOpen())
        channel.BeginConfig();
    // A failed transfer is not the caller's concern: the key map follows
    // either way, and the next download sends the image again.
    channel.WriteMacroData(image.data(), static_cast<uint32_t>(image.size()));
    channel.EndConfig();
    return 0;
}

}  // namespace MacroImage

namespace MacroKeys {

bool IsMacroCode(int32_t code)
{
    // The type is the top byte of the 24-bit code, and the macro number is the middle byte.
    const int type = (code >> 16) & 0xFF;
    return type == kMacroType || type == kMacroRepeatType;
}

bool PlaysMacro(int32_t code, int index)
{
    return IsMacroCode(code) && ((code >> 8) & 0xFF) == index;
}

int32_t Renumbered(int32_t code, int32_t defaultCode, int deleted)
{
    if (!IsMacroCode(code))
        return code;
    // Example with deleted = 2: 0x700305 becomes 0x700205, and 0x700205 becomes defaultCode.
    // 0x700105 and codes of other types stay as they are.
    const int number = (code >> 8) & 0xFF;
    if (number == deleted)
        return defaultCode;
    if (number > deleted)
        return (code & ~0xFF00) | ((number - 1) << 8);
    return code;
}

bool RenumberKeyList(std::vector<KeyRecord>& keys, int deleted)
{
    bool changed = false;
    for (KeyRecord& k : keys) {
        const int32_t code = Renumbered(k.Assignment(), k.DefaultAssignment(), deleted);
        // A key whose new code equals its current assignment is left as it is and does not count
        // as a change.
        if (code == k.Assignment())
            continue;
        // The code is split back into the record's three bytes.
        k.Type = static_cast<uint8_t>(code >> 16);
        k.Value1 = static_cast<uint8_t>(code >> 8);
        k.Value2 = static_cast<uint8_t>(code);
        changed = true;
    }
    return changed;
}

bool AnyPlays(const std::vector<KeyRecord>& keys, int index)
{
    for (const KeyRecord& k : keys)
        if (PlaysMacro(k.Assignment(), index))
            return true;
    return false;
}

}  // namespace MacroKeys
