/*
 * Tests CSleepWatcher on a private bus. It passes logind's PrepareForSleep argument to the
 * callback in order, but only when the sender owns the org.freedesktop.login1 name. Start fails
 * when the bus cannot be reached.
 */
#include "platform/SleepWatcher.h"

#include "PrivateBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <vector>

namespace {

void EmitPrepareForSleep(QDBusConnection& bus, bool suspending)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    // The single boolean argument is true before suspending and false after resuming.
    signal << suspending;
    bus.send(signal);
}

// Processes events in 10 ms slices until done returns true or maxMs passes. It never fails by
// itself, so callers check the outcome afterwards.
void PumpUntil(const std::function<bool()>& done, int maxMs = 3000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < maxMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(SleepWatcher, FollowsLogindAndIgnoresOtherSenders)
{
    CPrivateBus busDaemon;
    ASSERT_FALSE(busDaemon.Address().empty());
    std::vector<bool> seen;
    CSleepWatcher watcher(busDaemon.Address());
    ASSERT_TRUE(watcher.Start([&](bool s) { seen.push_back(s); }));

    // Any program may send a signal with logind's path and interface; only
    // the owner of logind's name counts.
    QDBusConnection impostor = QDBusConnection::connectToBus(QString::fromStdString(busDaemon.Address()), QStringLiteral("impostor"));
    // This signal is sent from a connection that owns no login1 name, so the watcher must drop it.
    EmitPrepareForSleep(impostor, true);

    QDBusConnection logind = QDBusConnection::connectToBus(QString::fromStdString(busDaemon.Address()), QStringLiteral("logind"));
    // Owning the name makes this connection the one sender the watcher accepts.
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    EmitPrepareForSleep(logind, true);
    EmitPrepareForSleep(logind, false);
    PumpUntil([&] { return seen.size() >= 2; });
    // The predicate never holds, so this simply pumps for 200 ms.
    PumpUntil([] { return false; }, 200);  // let a stray impostor signal arrive, if any
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    // Named connections stay open until they are disconnected by name.
    QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
}

TEST(SleepWatcher, WithoutABusStartFails)
{
    CSleepWatcher watcher("unix:path=/nonexistent/vantoli-system-bus");
    EXPECT_FALSE(watcher.Start([](bool) {}));
}
