/*
 * Runs three CDesktopMessenger instances on a private bus and checks who receives what. Only two
 * of them start receiving. Each collects messages into its own vector through its Start callback,
 * and Pump keeps Qt's event loop running so the messages arrive.
 */
#include "platform/DesktopMessenger.h"

#include "PrivateBus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <vector>

namespace {

void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    // Processes events for at least ms milliseconds, spending up to 10 ms in each call.
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(DesktopMessenger, BroadcastsAndTargetedMessagesReachOnlyTheirReceivers)
{
    CPrivateBus bus;
    ASSERT_FALSE(bus.Address().empty());
    CDesktopMessenger vantoli("Vantoli", bus.Address());
    CDesktopMessenger game("GameHelper", bus.Address());
    CDesktopMessenger other("DadoVeze", bus.Address());
    std::vector<SDesktopMessage> atVantoli, atOther;
    ASSERT_TRUE(vantoli.Start([&](const SDesktopMessage& m) { atVantoli.push_back(m); }));
    ASSERT_TRUE(other.Start([&](const SDesktopMessage& m) { atOther.push_back(m); }));

    // A broadcast with no target name. It must reach both started receivers.
    ASSERT_TRUE(game.Send({"Game_Start", "", 3, 7, {}}));
    ASSERT_TRUE(vantoli.Send({"{4695579F-999A-41d4-9FAF-EFFCE93EBF16}", "", 1, 1, {}}));  // own broadcast
    // Targeted at "DadoVeze", so only that receiver gets it, with the data bytes intact.
    ASSERT_TRUE(vantoli.Send({"report", "DadoVeze", 42, 5, {2, 0, 0, 0, 3}}));
    Pump(300);

    ASSERT_EQ(atVantoli.size(), 1u);  // never its own messages, nor others' targeted ones
    EXPECT_EQ(atVantoli[0].name, "Game_Start");
    EXPECT_EQ(atVantoli[0].wParam, 3);
    EXPECT_EQ(atVantoli[0].lParam, 7);

    // All three messages reach "DadoVeze": the game's broadcast, the broadcast from "Vantoli" and
    // the message targeted at it.
    ASSERT_EQ(atOther.size(), 3u);
    EXPECT_EQ(atOther[2].name, "report");
    EXPECT_EQ(atOther[2].data, (std::vector<uint8_t>{2, 0, 0, 0, 3}));
    EXPECT_FALSE(game.Send({"", "", 0, 0, {}}));  // a message needs a name
}
