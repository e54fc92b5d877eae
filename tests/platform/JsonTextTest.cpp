/*
 * Checks FormatStyledJson and ParseJsonText against JsonCpp's StyledWriter. Random documents from
 * seeded generators must format exactly as StyledWriter does when all text is ASCII. When the text
 * is not all ASCII, they must match StyledWriter's output after UnescapeNonAscii turns its
 * non-ASCII escapes back into UTF-8. Further cases parse documents with comments, stray CRs, odd
 * bytes and deep nesting. They check that comments land where StyledWriter puts them, that written
 * text reads back as the same document, and that text which is not one value is refused without
 * throwing.
 */
#include "platform/JsonText.h"

#include <gtest/gtest.h>
#include <json/writer.h>
#include <random>
#include <string>

namespace {

// The length is uniform from 0 to maxLength. About one character in five comes from extra; the
// rest are the 95 printable characters from space upward.
std::string RandomAscii(std::mt19937& rng, size_t maxLength)
{
    // Printable text with the characters that need escaping mixed in.
    static const char extra[] = "\"\\\b\f\n\r\t\x01\x1f\x7f/";
    std::string s(rng() % (maxLength + 1), ' ');
    for (char& c : s)
        c = rng() % 5 == 0 ? extra[rng() % (sizeof extra - 1)] : static_cast<char>(' ' + rng() % 95);
    return s;
}

std::string RandomUtf8(std::mt19937& rng, size_t maxLength)
{
    // Pieces are appended whole, never split. The 10 used below matches the number of pieces.
    static const char* const pieces[] = {"配", "置", "é", "ß", "€", "\xF0\x9F\x8E\xAE", "a", " ", "\"", "\n"};
    std::string s;
    for (size_t n = rng() % (maxLength + 1); n > 0; --n)
        s += pieces[rng() % 10];
    return s;
}

// At depth 0 only cases 0 to 6, all scalars, can be picked, which ends the recursion. Containers
// pass depth - 1 to their children, so the depth of 4 passed by the tests bounds nesting.
Json::Value RandomValue(std::mt19937& rng, int depth, bool utf8)
{
    auto text = [&](size_t n) { return utf8 && rng() % 2 ? RandomUtf8(rng, n) : RandomAscii(rng, n); };
    switch (rng() % (depth > 0 ? 10 : 7)) {
    case 0: return Json::Value();
    // rng() is 0 to 2^32-1, and subtracting 0, 1 or 2 times 2^31 also gives negative values.
    // Example: 5 with a multiplier of 2 gives 5 - 2^32.
    case 1: return Json::Value(static_cast<Json::Int64>(static_cast<int64_t>(rng()) - (int64_t(1) << 31) * static_cast<int64_t>(rng() % 3)));
    // A 32-bit value shifted left by up to 31 bits gives unsigned numbers far past the 32-bit
    // range.
    case 2: return Json::Value(static_cast<Json::UInt64>(rng()) << (rng() % 32));
    // A signed 32-bit value divided by 1 to 1000 gives fractional doubles of both signs.
    case 3: return Json::Value(static_cast<double>(static_cast<int>(rng())) / (1 + rng() % 1000));
    case 4: return Json::Value(rng() % 2 == 0);
    case 5:
    case 6: return Json::Value(text(rng() % 3 == 0 ? 40 : 8));
    case 7:
    case 8: {
        // Arrays of every length around the one-line limit.
        Json::Value a(Json::arrayValue);
        const int n = static_cast<int>(rng() % 30);
        const bool scalars = rng() % 3 != 0;
        for (int i = 0; i < n; ++i)
            a.append(scalars ? RandomValue(rng, 0, utf8) : RandomValue(rng, depth - 1, utf8));
        return a;
    }
    default: {
        Json::Value o(Json::objectValue);
        const int n = static_cast<int>(rng() % 6);
        for (int i = 0; i < n; ++i)
            o[RandomAscii(rng, 12)] = RandomValue(rng, depth - 1, utf8);
        return o;
    }
    }
}

// The escaping writer's text with every escape of a non-ASCII character
// (pairs joined) turned back into UTF-8.
std::string UnescapeNonAscii(const std::string& in)
{
    // Reads the four hex digits at the given index; for example "00e9" gives 0xE9.
    auto hex4 = [&](size_t at) { return static_cast<unsigned>(std::stoul(in.substr(at, 4), nullptr, 16)); };
    auto put = [](std::string& out, unsigned cp) {
        // put is only called with code points of 0x80 or more, so only the two-, three- and
        // four-byte forms are needed. Example: 0xE9 gives 0xC3 here, then the shared last byte
        // 0xA9.
        if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (cp & 0x3F));
    };
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out += in[i];
            continue;
        }
        if (in[i + 1] == 'u' && hex4(i + 2) >= 0x80) {
            unsigned cp = hex4(i + 2);
            // i now sits on the last hex digit, and the loop's ++i moves past it.
            i += 5;
            if (cp >= 0xD800 && cp < 0xDC00) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4(i + 3) - 0xDC00);
                i += 6;
            }
            put(out, cp);
        } else {
            out += in[i];
            out += in[++i];
        }
    }
    return out;
}

} // namespace

TEST(JsonText, AsciiDocumentsGetExactlyTheStyledWriterLayout)
{
    // With a fixed seed, a failing round number always names the same document.
    std::mt19937 rng(20261213);
    for (int round = 0; round < 3000; ++round) {
        const Json::Value doc = RandomValue(rng, 4, false);
        ASSERT_EQ(FormatStyledJson(doc), Json::StyledWriter().write(doc)) << "round " << round;
    }
}

TEST(JsonText, CommentsAreWhereTheStyledWriterPutsThem)
{
    for (const char* text : {
             "// head\n{ \"a\" : 1, // after a\n \"b\" : [ 1, 2 /* in */, 3 ], /* c */ \"c\" : {} }\n// tail\n",
             "[ 1, // one\n 2 ]",
             "{ \"k\" : [ [ 1 ], // nested\n [] ], \"l\" : [ \"x\", /* before y */ \"y\" ] }",
             "/* a\n   b */\n{\n// one\n// two\n\"x\" : null }"}) {
        Json::Value doc;
        ASSERT_TRUE(ParseJsonText(text, doc)) << text;
        EXPECT_EQ(FormatStyledJson(doc), Json::StyledWriter().write(doc)) << text;
    }
}

TEST(JsonText, TextOutsideAsciiIsUtf8AndTheLinesBreakAsBefore)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        const Json::Value doc = RandomValue(rng, 4, true);
        const std::string written = FormatStyledJson(doc);
        // Only the escaping may differ from StyledWriter; line breaks and indentation must match.
        ASSERT_EQ(written, UnescapeNonAscii(Json::StyledWriter().write(doc))) << "round " << round;
        // Numbers may come back as another integer type; the text is the same.
        Json::Value back;
        ASSERT_TRUE(ParseJsonText(written, back));
        // Text is compared instead of values, so integers that come back as another type still
        // count as equal.
        ASSERT_EQ(FormatStyledJson(back), written);
    }
    Json::Value name;
    name["profilename"] = "配置";
    EXPECT_EQ(FormatStyledJson(name), "{\n   \"profilename\" : \"配置\"\n}\n");
}

TEST(JsonText, WhatIsWrittenReadsBackAsTheSameDocument)
{
    using namespace std::string_literals;
    struct Case { const char* what; std::string text; size_t members; };
    for (const Case& c : std::initializer_list<Case>{
             {"keys that differ after a NUL", "{ \"a\\u0000b\" : 1, \"a\\u0000c\" : 2, \"a\" : 3 }", 3},
             {"keys that differ in bytes that are not UTF-8", "{ \"k\xff\" : 1, \"k\xfe\" : 2, \"k\xc3\" : 3 }"s, 3},
             {"values that are not UTF-8", "{ \"v\" : [ \"\xed\xa0\x80\", \"\xc3\", \"\xf4\x90\x80\x80\" ] }"s, 1},
             {"a line comment ended by a lone CR", "{ \"a\" : 1 // note\r}"s, 1},
             {"a line comment ending in a space, by a lone CR", "{ \"a\" : 1 // note \r}"s, 1},
             {"a line comment ending in a space before the next key", "{ \"a\" : 1, // note \n \"b\" : 2 }"s, 2},
             {"lone CRs around comments", "{\r// one\r\"a\" : [ 1, // two\r 2 ] /* three */\r}\r"s, 1},
             {"comments with CR LF", "// head\r\n{ \"a\" : 1 // end\r\n}\r\n"s, 1},
         }) {
        Json::Value doc;
        ASSERT_TRUE(ParseJsonText(c.text, doc)) << c.what;
        // The member counts show that keys differing only after a NUL, or in bytes that are not
        // UTF-8, stay distinct and are not merged.
        ASSERT_EQ(doc.size(), c.members) << c.what;
        const std::string written = FormatStyledJson(doc);
        Json::Value back;
        ASSERT_TRUE(ParseJsonText(written, back)) << c.what << "\n" << written;
        EXPECT_EQ(back, doc) << c.what << "\n" << written;
        EXPECT_EQ(back.getMemberNames(), doc.getMemberNames()) << c.what;
        EXPECT_EQ(FormatStyledJson(back), written) << c.what;  // stable from here on
    }
}

TEST(JsonText, TextThatIsNotOneJsonValueIsRefusedWithoutThrowing)
{
    // The last text is well formed yet must be refused, so nesting depth is limited.
    for (const std::string& text : {std::string(), std::string("{ \"a\" : "), std::string(5000, '['),
                                    std::string(5000, '[') + std::string(5000, ']')}) {
        // root starts as 7 so the test can show that a refused parse resets it to null.
        Json::Value root(7);
        EXPECT_FALSE(ParseJsonText(text, root)) << text.substr(0, 20);
        EXPECT_TRUE(root.isNull());
    }
}
