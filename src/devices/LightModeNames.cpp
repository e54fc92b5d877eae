/*
 * Maps a light mode's language key to a fixed English name by a linear search of one table. It
 * also compares free text with a name, ignoring letter case and reading a space or an underscore
 * as a hyphen. An unknown key gives an empty name, and an empty name matches nothing.
 */
#include "devices/LightModeNames.h"

#include <cctype>

namespace LightModeNames {

namespace {

// Pairs one language key with the name used outside the window.
struct SName {
    const wchar_t* key;
    const char* name;
};

// Every mode of every kind's list; names follow the English texts.
constexpr SName kNames[] = {
    {L"light_mode_user_effect", "user-effect"},
    {L"light_mode_wave", "wave"},
    {L"light_mode_wide_wave", "wide-wave"},
    {L"light_mode_snake_wave", "snake-wave"},
    {L"light_mode_spectrum", "spectrum"},
    {L"light_mode_breathing", "breathing"},
    {L"light_mode_static", "static"},
    {L"light_mode_reactive", "reactive"},
    {L"light_mode_ripple", "ripple"},
    {L"light_mode_ripple_local", "local-ripple"},
    {L"light_mode_rain", "rain"},
    {L"light_mode_neon", "neon"},
    {L"light_mode_row_wave", "row-wave"},
    {L"light_mode_ripple_center", "centre-ripple"},
    {L"light_mode_show", "light-show"},
    {L"light_mode_twinkle", "twinkle"},
    {L"light_mode_ripple_side", "side-ripple"},
    {L"light_mode_preset", "preset-colour"},
    {L"light_mode_ring_wave", "ring-wave"},
    {L"light_mode_custom", "custom-keys"},
    {L"light_mode_snake", "snake"},
    {L"light_mode_twinkle_colour", "colour-twinkle"},
    {L"light_mode_blink", "blink"},
    {L"light_mode_sweep", "sweep"},
    {L"light_mode_reactive_fade", "fading-reactive"},
    {L"light_mode_breathing_preset", "four-colour-breathing"},
    {L"light_mode_blink_preset", "four-colour-blink"},
    {L"light_mode_off", "off"},
    {L"light_mode_audio", "music-rhythm"},
    {L"light_mode_sync", "external-colour"},
    {L"light_mode_flow", "flow"},
    {L"light_mode_flow_pair", "twin-flow"},
};

char Folded(char c)
{
    // Only the folded form is compared, so "WIDE_WAVE", "wide wave" and "wide-wave" all fold to
    // the same characters.
    if (c == ' ' || c == '_')
        return '-';
    // The cast to unsigned char keeps a negative char from reaching tolower, where it would be
    // undefined.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

}  // namespace

std::string NameOfKey(std::wstring_view key)
{
    // The first equal key wins. An unknown key falls through to the empty string.
    for (const SName& n : kNames)
        if (key == n.key)
            return n.name;
    return {};
}

bool Names(std::string_view text, std::string_view name)
{
    // Folding maps one character to one character, so the lengths must match exactly. An empty
    // name is refused, so empty text names nothing.
    if (text.size() != name.size() || name.empty())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (Folded(text[i]) != Folded(name[i]))
            return false;
    return true;
}

}  // namespace LightModeNames
