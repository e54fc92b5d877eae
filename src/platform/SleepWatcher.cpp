/*
 * Passes logind's PrepareForSleep signal on to a handler. Start stores the handler in the receiver
 * first and then subscribes the receiver's slot, on the system bus or on a private connection when
 * an address was given. The destructor closes only a private connection.
 */
#include "platform/SleepWatcher.h"

#include "platform/DebugTrace.h"

#include <QDBusConnection>
#include <QObject>
#include <atomic>

namespace {

class CSleepReceiver : public QObject {
    Q_OBJECT
public:
    CSleepWatcher::Handler handler;

public Q_SLOTS:
    void PrepareForSleep(bool suspending)
    {
        if (handler)
            handler(suspending);
    }
};

std::atomic<int> g_sleepConnections{0};

} // namespace

struct CSleepWatcher::SImpl {
    std::string busAddress;
    QString connectionName;
    bool ownConnection = false;
    CSleepReceiver receiver;
};

CSleepWatcher::CSleepWatcher(std::string busAddress)
    : m_impl(std::make_unique<SImpl>())
{
    m_impl->busAddress = std::move(busAddress);
}

CSleepWatcher::~CSleepWatcher()
{
    if (m_impl->ownConnection)
        QDBusConnection::disconnectFromBus(m_impl->connectionName);
}

bool CSleepWatcher::Start(Handler handler)
{
    m_impl->receiver.handler = std::move(handler);
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!m_impl->busAddress.empty()) {
        // Each private connection gets a distinct name from the counter, so watchers in one
        // process do not share a connection.
        m_impl->connectionName = QStringLiteral("vantoli-sleep-%1").arg(++g_sleepConnections);
        bus = QDBusConnection::connectToBus(QString::fromStdString(m_impl->busAddress), m_impl->connectionName);
        m_impl->ownConnection = true;
    }
    if (!bus.isConnected()) {
        DebugTrace("no system bus: suspend and resume are not followed");
        return false;
    }
    // The result is false when the subscription cannot be made; naming org.freedesktop.login1 as
    // sender limits delivery to that bus name's signals.
    return bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                       &m_impl->receiver, SLOT(PrepareForSleep(bool)));
}

#include "SleepWatcher.moc"
