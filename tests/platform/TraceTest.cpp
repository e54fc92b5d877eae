/*
 * Checks through a trace capture that DebugTraceF formats its arguments, DebugTrace writes wide
 * text as UTF-8, and an overlong message is cut to 4095 bytes.
 */
#include "platform/DebugTrace.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(Trace, FormatsWideAndNarrowTextIntoTheSink)
{
    CTraceCapture trace;
    DebugTraceF("readjsonFile 错误吗：：%d\n", 2);
    DebugTrace(std::wstring_view(L"/home/u/键盘.Json"));
    std::string longText(5000, 'x');
    DebugTraceF("%s", longText.c_str());
    const auto lines = trace.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "readjsonFile 错误吗：：2\n");
    EXPECT_EQ(lines[1], "/home/u/键盘.Json");
    EXPECT_EQ(lines[2].size(), 4095u);  // cut, never overrun
}
