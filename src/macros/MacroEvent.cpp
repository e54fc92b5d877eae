#include "macros/MacroEvent.h"

#include "profiles/JsonAccess.h"

namespace MacroEvent {

bool IsPress(const Json::Value& event)
{
    return JsonToString(JsonMember(event, "Action")) == "down";
}

uint32_t DelayValue(const std::string& text)
{
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        if (value > kMaxDelay)
            return kMaxDelay;
    }
    return value;
}

uint32_t DelayOf(const Json::Value& event)
{
    return DelayValue(JsonToString(JsonMember(event, "Delay")));
}

std::string DelayText(const Json::Value& event)
{
    return std::to_string(DelayOf(event));
}

Json::Value Make(bool press, int button, int type, uint32_t delay)
{
    Json::Value e(Json::objectValue);
    e["Action"] = press ? "down" : "up";
    e["Button"] = button & 0xFF;
    e["Delay"] = std::to_string(delay > kMaxDelay ? kMaxDelay : delay);
    e["Type"] = type;
    return e;
}

void Encode(const Json::Value& event, uint8_t out[4])
{
    // The delay the editor shows is the delay the device plays: a stored
    // value beyond 16 bits is held at the largest one, not wrapped around.
    const uint32_t delay = DelayOf(event);
    out[0] = static_cast<uint8_t>(delay & 0xFF);
    out[1] = static_cast<uint8_t>(delay >> 8);
    out[2] = static_cast<uint8_t>(JsonToByte(JsonMember(event, "Type")) | (IsPress(event) ? 0x80 : 0x00));
    out[3] = JsonToByte(JsonMember(event, "Button"));
}

}  // namespace MacroEvent
