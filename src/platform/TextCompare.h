#pragma once
// Comparing user text (profile and macro names) without regard to letter
// case, for every script that has case, and telling blank text.
#include <string_view>

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b);
// True when the text is empty or only white space.
bool IsBlankText(std::wstring_view text);
