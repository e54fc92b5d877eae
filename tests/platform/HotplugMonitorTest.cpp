#include "platform/HotplugMonitor.h"

#include <gtest/gtest.h>

TEST(HotplugMonitor, StartsOrFailsCleanlyAndNeverBlocks)
{
    CHotplugMonitor monitor;
    EXPECT_FALSE(monitor.Drain());  // not started: nothing, at once
    EXPECT_EQ(monitor.Fd(), -1);
    if (monitor.Start()) {
        EXPECT_TRUE(monitor.IsRunning());
        EXPECT_GE(monitor.Fd(), 0);
        EXPECT_FALSE(monitor.Drain());  // no device changed: returns at once
    }
    monitor.Stop();
    monitor.Stop();  // twice is harmless
    EXPECT_FALSE(monitor.IsRunning());
    EXPECT_EQ(monitor.Fd(), -1);
}
