#pragma once
// One event of a macro as its file stores it: {Action, Button, Delay, Type}.
// Macro files are imported from anywhere, so reading never trusts the shape:
// a missing or wrongly typed member reads as empty or 0.
#include <json/value.h>

#include <cstdint>
#include <string>

namespace MacroEvent {

constexpr int kTypeMouseButton = 1;
constexpr int kTypeMoveHorizontal = 4;
constexpr int kTypeMoveVertical = 5;
constexpr int kTypeModifier = 9;
constexpr int kTypeKey = 10;

// The largest delay a delay field holds.
constexpr uint32_t kMaxDelay = 65535;

// "down" is a press; any other value counts as a release.
bool IsPress(const Json::Value& event);
// The decimal value of the leading digits of the delay text, saturated at
// kMaxDelay (a stored delay above 65534 shows as 65535). Text without
// leading digits, or a member that is not a string, is 0.
uint32_t DelayValue(const std::string& text);
uint32_t DelayOf(const Json::Value& event);
// The delay as its field shows it.
std::string DelayText(const Json::Value& event);

// A new event object.
Json::Value Make(bool press, int button, int type, uint32_t delay);

// The 4 bytes of the event in a macro image: delay low, delay high, type
// with bit 7 for a press, button.
void Encode(const Json::Value& event, uint8_t out[4]);

}  // namespace MacroEvent
