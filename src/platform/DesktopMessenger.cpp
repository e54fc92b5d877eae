/*
 * Carries an SDesktopMessage as the D-Bus signal "Message" with signature ssxxay on a fixed path
 * and interface. Start subscribes the receiver's slot to that signal from any sender. The slot
 * then drops malformed messages, its own messages, oversized ones and ones for another target
 * before the handler runs. Start and Send both get their connection from Bus(): with no address
 * that is the session bus, otherwise a private named connection opened once and closed by the
 * destructor.
 */
#include "platform/DesktopMessenger.h"

#include "platform/DebugTrace.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <atomic>

namespace {

constexpr const char* kPath = "/org/vantoli/DesktopMessage";
constexpr const char* kSignal = "Message";
constexpr int kMaxData = 64 * 1024;  // the largest block a message carries

class CMessageReceiver : public QObject {
    Q_OBJECT
public:
    std::function<void(const SDesktopMessage&)> handler;
    std::string ownName;
    QString ownUniqueName;

public Q_SLOTS:
    void Message(const QDBusMessage& message)
    {
        // Only the one form: name, target, two numbers, bytes.
        const QList<QVariant> args = message.arguments();
        // Both the argument count and the exact signature must match. Signals from this
        // connection's own unique name (stored by Start) are dropped, so a program never receives
        // its own broadcasts.
        if (args.size() != 5 || message.signature() != QLatin1String("ssxxay") || message.service() == ownUniqueName)
            return;
        SDesktopMessage m;
        m.name = args[0].toString().toStdString();
        m.target = args[1].toString().toStdString();
        m.wParam = args[2].toLongLong();
        m.lParam = args[3].toLongLong();
        const QByteArray data = args[4].toByteArray();
        // These are the same limits that Send enforces: a name is required and the block is at
        // most 64 KiB.
        if (m.name.empty() || data.size() > kMaxData)
            return;
        // An empty target is a broadcast; any other target must equal ownName exactly.
        if (!m.target.empty() && m.target != ownName)
            return;
        m.data.assign(data.begin(), data.end());
        if (handler)
            handler(m);
    }
};

// Gives each private connection a distinct Qt connection name across all instances, for example
// "vantoli-messenger-1" for the first.
std::atomic<int> g_messengerConnections{0};

} // namespace

struct CDesktopMessenger::SImpl {
    std::string busAddress;
    QString connectionName;
    bool ownConnection = false;
    bool started = false;
    CMessageReceiver receiver;

    QDBusConnection Bus()
    {
        if (busAddress.empty())
            return QDBusConnection::sessionBus();
        // Connects at most once per instance. Later calls reuse the named connection even if
        // connecting failed, and callers see that through isConnected.
        if (!ownConnection) {
            connectionName = QStringLiteral("vantoli-messenger-%1").arg(++g_messengerConnections);
            QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName);
            ownConnection = true;
        }
        return QDBusConnection(connectionName);
    }
};

CDesktopMessenger::CDesktopMessenger(std::string ownName, std::string busAddress)
    : m_impl(std::make_unique<SImpl>())
{
    m_impl->receiver.ownName = std::move(ownName);
    m_impl->busAddress = std::move(busAddress);
}

CDesktopMessenger::~CDesktopMessenger()
{
    if (m_impl->ownConnection)
        QDBusConnection::disconnectFromBus(m_impl->connectionName);
}

bool CDesktopMessenger::Start(std::function<void(const SDesktopMessage&)> onMessage)
{
    QDBusConnection bus = m_impl->Bus();
    if (!bus.isConnected()) {
        DebugTrace("no session bus: messages from other programs are not received");
        return false;
    }
    m_impl->receiver.handler = std::move(onMessage);
    // Stored before the subscription, so the slot can recognise this connection's own signals from
    // the first delivery on.
    m_impl->receiver.ownUniqueName = bus.baseService();
    // An empty service name subscribes to the signal from every sender on the bus.
    m_impl->started = bus.connect(QString(), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                                  QString::fromLatin1(kSignal), &m_impl->receiver, SLOT(Message(QDBusMessage)));
    return m_impl->started;
}

bool CDesktopMessenger::Send(const SDesktopMessage& message)
{
    QDBusConnection bus = m_impl->Bus();
    if (!bus.isConnected() || message.name.empty() || message.data.size() > static_cast<size_t>(kMaxData))
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                                                     QString::fromLatin1(kSignal));
    signal << QString::fromStdString(message.name) << QString::fromStdString(message.target)
           << qlonglong(message.wParam) << qlonglong(message.lParam)
           << QByteArray(reinterpret_cast<const char*>(message.data.data()), static_cast<qsizetype>(message.data.size()));
    // True means the signal was queued on the connection, not that any program received it.
    return bus.send(signal);
}

#include "DesktopMessenger.moc"
