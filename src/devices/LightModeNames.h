#pragma once
// The names of the light modes outside the window (the bus, vantoli-cli):
// stable English words, the same whatever language the window shows. A
// device's mode list is its language keys (default_light.json); each key
// has one name here, the one table of them.
#include <string>
#include <string_view>

namespace LightModeNames {

// "light_mode_wide_wave" -> "wide-wave"; empty for a key without a name.
std::string NameOfKey(std::wstring_view key);

// Whether text names the mode: letter case aside, and a space or '_' taken
// for '-', so that "Wide wave" and "WIDE_WAVE" name "wide-wave".
bool Names(std::string_view text, std::string_view name);

}  // namespace LightModeNames
