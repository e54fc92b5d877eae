#pragma once
// Wide strings in memory, UTF-8 in documents. Invalid input never fails:
// a bad UTF-8 sequence reads as U+FFFD, a lone surrogate writes as U+FFFD.
#include <string>

std::string ToUtf8(const std::wstring& wide);
std::wstring FromUtf8(const std::string& bytes);
