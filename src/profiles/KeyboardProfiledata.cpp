/*
 * Maps the keyboard part of a profile section onto packed words and colour lists. Each Load reads
 * through GetSection with the tolerant accessors and keeps the result in a member. Each Store sets
 * that member and writes into WritableSection through JsonSlot, so a wrongly typed container is
 * replaced rather than throwing. Pairs of fields are packed as low | high << 16. Custom colours
 * live in CustomLightMode.LightColorInfo[group][led].
 */
#include "profiles/KeyboardProfiledata.h"

#include "profiles/JsonAccess.h"

namespace {

constexpr int kMaxCustomGroup = 255;

uint32_t Pair(const Json::Value& o, const char* low, const char* high)
{
    // Each half is cut to 16 bits first: Repeat 30 and RepeatDelay 500 give 30 | 500 << 16 =
    // 32768030.
    return uint32_t(JsonToU16(JsonMember(o, low))) | uint32_t(JsonToU16(JsonMember(o, high))) << 16;
}

} // namespace

std::array<uint32_t, 4> CKeyboardProfiledata::LoadSystemStages()
{
    const Json::Value& o = JsonMember(GetSection(), "SystemStages");
    // The fourth word holds KeyShake alone, so its upper half is always 0.
    m_systemWords = {Pair(o, "Repeat", "RepeatDelay"), Pair(o, "Key6Flag", "PollingRate"),
                     Pair(o, "WFlag", "WinFlag"), JsonToU16(JsonMember(o, "KeyShake"))};
    return m_systemWords;
}

void CKeyboardProfiledata::StoreSystemStages(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    m_systemWords = {w0, w1, w2, w3};
    Json::Value& o = JsonSlot(WritableSection(), "SystemStages");
    // Each word is split back into the same two fields it is loaded from.
    JsonSlot(o, "Repeat") = w0 & 0xFFFF;
    JsonSlot(o, "RepeatDelay") = w0 >> 16;
    JsonSlot(o, "Key6Flag") = w1 & 0xFFFF;
    JsonSlot(o, "PollingRate") = w1 >> 16;
    JsonSlot(o, "WFlag") = w2 & 0xFFFF;
    JsonSlot(o, "WinFlag") = w2 >> 16;
    // The upper 16 bits of w3 are not stored.
    JsonSlot(o, "KeyShake") = w3 & 0xFFFF;
}

int CKeyboardProfiledata::LoadFrameInterval()
{
    return JsonToInt(JsonMember(GetSection(), "FrameIntervalTime"));
}

void CKeyboardProfiledata::StoreFrameInterval(int interval)
{
    WritableSection()["FrameIntervalTime"] = interval;
}

std::vector<CustomColour> CKeyboardProfiledata::LoadCustomColors(int group, int count)
{
    // A count of zero or below gives an empty list, and the section is left alone.
    std::vector<CustomColour> colours(count > 0 ? static_cast<size_t>(count) : 0);
    if (group >= 0 && group <= kMaxCustomGroup && !colours.empty()) {
        // Loading uses the writable section because missing entries are created in it.
        Json::Value& info = JsonSlot(JsonSlot(WritableSection(), "CustomLightMode"), "LightColorInfo");
        // Reaching group 3 in an empty array grows it to 4 elements.
        Json::Value& leds = JsonSlot(info, static_cast<Json::ArrayIndex>(group));
        for (size_t i = 0; i < colours.size(); ++i) {
            Json::Value& e = JsonSlot(leds, static_cast<Json::ArrayIndex>(i));
            // A non-object entry is replaced by zeros in the document, while that slot of the list
            // keeps its default-constructed value.
            if (!e.isObject()) {
                e = Json::Value(Json::objectValue);
                e["Red"] = e["Green"] = e["Blue"] = e["Alpha"] = 0;
                continue;
            }
            colours[i] = {JsonToByte(JsonMember(e, "Red")), JsonToByte(JsonMember(e, "Green")),
                          JsonToByte(JsonMember(e, "Blue")), JsonToByte(JsonMember(e, "Alpha"))};
        }
    }
    // The member is replaced even when the group is out of range.
    m_customColours = colours;
    return colours;
}

void CKeyboardProfiledata::StoreCustomColors(const std::vector<CustomColour>& colours, int group)
{
    m_customColours = colours;
    // The member changes before this check, so an out-of-range group or an empty list still
    // updates it but not the document.
    if (group < 0 || group > kMaxCustomGroup || colours.empty())
        return;
    Json::Value& info = JsonSlot(JsonSlot(WritableSection(), "CustomLightMode"), "LightColorInfo");
    Json::Value& leds = JsonSlot(info, static_cast<Json::ArrayIndex>(group));
    // Only the first colours.size() entries are written; any further entries in the document stay
    // as they were.
    for (size_t i = 0; i < colours.size(); ++i) {
        Json::Value& e = JsonSlot(leds, static_cast<Json::ArrayIndex>(i));
        JsonSlot(e, "Red") = colours[i].Red;
        JsonSlot(e, "Green") = colours[i].Green;
        JsonSlot(e, "Blue") = colours[i].Blue;
        JsonSlot(e, "Alpha") = colours[i].Alpha;
    }
}

int CKeyboardProfiledata::LoadCustomGroup()
{
    // A missing CustomLightMode or index reads as group 0.
    m_customGroup = JsonToInt(JsonMember(JsonMember(GetSection(), "CustomLightMode"), "CustomLightModeGroupIndex"));
    return m_customGroup;
}

void CKeyboardProfiledata::StoreCustomGroup(int group)
{
    m_customGroup = group;
    JsonSlot(JsonSlot(WritableSection(), "CustomLightMode"), "CustomLightModeGroupIndex") = group;
}
