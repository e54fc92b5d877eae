#include "platform/StringConv.h"

#include <gtest/gtest.h>

TEST(StringConv, RoundTripsAndReplacesBrokenInput)
{
    struct Case { std::string utf8; std::wstring wide; };
    for (const auto& c : std::initializer_list<Case>{
             {"", L""},
             {"profile1", L"profile1"},
             {"\xE9\x85\x8D\xE7\xBD\xAE\xE6\x96\x87\xE4\xBB\xB6", L"\u914D\u7F6E\u6587\u4EF6"},  // 配置文件
             {"\xF0\x9F\x8E\xAE", L"\U0001F3AE"},                                          // outside the BMP
         }) {
        EXPECT_EQ(FromUtf8(c.utf8), c.wide);
        EXPECT_EQ(ToUtf8(c.wide), c.utf8);
    }
    // Broken UTF-8 never fails: each bad sequence becomes U+FFFD.
    EXPECT_EQ(FromUtf8("a\xFF" "b"), L"a\uFFFDb");
    EXPECT_EQ(FromUtf8("\xE9\x85"), L"\uFFFD");             // truncated
    EXPECT_EQ(FromUtf8("\xC0\xAF"), L"\uFFFD");             // overlong '/'
    EXPECT_EQ(FromUtf8("\xED\xA0\x80"), L"\uFFFD");         // encoded surrogate
    // A UTF-16 pair held in a wide string is joined, a lone half replaced.
    EXPECT_EQ(ToUtf8(std::wstring{wchar_t(0xD83C), wchar_t(0xDFAE)}), "\xF0\x9F\x8E\xAE");
    EXPECT_EQ(ToUtf8(std::wstring{wchar_t(0xD83C)}), "\xEF\xBF\xBD");
}
