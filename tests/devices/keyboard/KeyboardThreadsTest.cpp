// The keyboard's notification threads against a simulated keyboard: what
// they change (the active slot, B[17], the re-bind flag) while the test
// thread reads it.
#include "KeyboardDeviceFixture.h"

#include <chrono>
#include <thread>

namespace {

using KeyboardThreads = KeyboardDeviceTest;

TEST_F(KeyboardThreads, SlotNotificationsSetTheSlotAndByte17)
{
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    ASSERT_TRUE(m_dev.OpenListeningInterface(m_kb->NotificationPath(ESimRoute::Cable), false));

    ASSERT_TRUE(m_kb->SendNotification(0x1123));
    auto waitFor = [this](int slot, int b17) {
        for (int i = 0; i < 200; ++i) {
            if (m_dev.ActiveSlot() == slot && m_dev.Mirror()[17] == b17)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    EXPECT_TRUE(waitFor(3, 2));
    ASSERT_TRUE(m_kb->SendNotification(0x1025));
    EXPECT_TRUE(waitFor(5, 2));  // 0x10xx: the slot only
}

TEST_F(KeyboardThreads, RebindNotificationReloadsTheProfileOnTheFollowUp)
{
    ASSERT_TRUE(Open());
    m_dev.OnConnected();
    ASSERT_TRUE(m_dev.OpenListeningInterface(m_kb->NotificationPath(ESimRoute::Cable), false));
    EditProfile([](Json::Value& s) { s["SystemStages"]["Repeat"] = 17; });

    ASSERT_TRUE(m_kb->SendNotification(0x0402));
    for (int i = 0; i < 200 && !m_dev.IsRebindPending(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(m_dev.IsRebindPending());
    m_dev.OnDeviceNotify();  // what the list item's timer runs
    EXPECT_FALSE(m_dev.IsRebindPending());
    EXPECT_EQ(m_dev.GetSystemSettings()[0] & 0xFFFF, 17u);
}

}  // namespace
