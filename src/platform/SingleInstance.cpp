/*
 * Claims a D-Bus service name so that only one process holds it, and otherwise asks the holder to
 * come forward. Bus() picks the session bus, or a private connection when an address was given,
 * and Claim works on whichever it returns. Claim exports the object at a fixed path and then asks
 * for the name without queueing or replacement. When the name is owned elsewhere, it withdraws the
 * object and calls Activate on the owner. Claim needs a set activation handler, since a later
 * start's call reaches it through the exported object.
 */
#include "platform/SingleInstance.h"

#include "platform/DebugTrace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <atomic>

namespace {

constexpr const char* kObjectPath = "/org/vantoli/Vantoli";
constexpr const char* kInterface = "org.vantoli.Vantoli";

// The object a later start calls. Activate is the "Vantoli" message.
class CInstanceObject : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vantoli.Vantoli")
public:
    std::function<void()> handler;

public Q_SLOTS:
    void Activate()
    {
        if (handler)
            handler();
    }
};

// Gives each private connection its own name, so two instances in one process never share one
// connection.
std::atomic<int> g_connectionCounter{0};

} // namespace

struct CSingleInstance::SImpl {
    std::string serviceName;
    std::string busAddress;
    QString connectionName;
    CInstanceObject object;
    bool connected = false;

    // An empty address means the session bus; otherwise the first call connects once and later
    // calls reuse the named connection. connected is set even when connecting fails, so Claim's
    // isConnected check is what reports NoBus.
    QDBusConnection Bus()
    {
        if (busAddress.empty())
            return QDBusConnection::sessionBus();
        if (!connected) {
            connectionName = QStringLiteral("vantoli-instance-%1").arg(++g_connectionCounter);
            QDBusConnection::connectToBus(QString::fromStdString(busAddress), connectionName);
            connected = true;
        }
        return QDBusConnection(connectionName);
    }
};

CSingleInstance::CSingleInstance(std::string serviceName, std::string busAddress)
    : m_impl(std::make_unique<SImpl>())
{
    m_impl->serviceName = std::move(serviceName);
    m_impl->busAddress = std::move(busAddress);
}

CSingleInstance::~CSingleInstance()
{
    // Only a private connection is unregistered and closed here.
    if (m_impl->connected) {
        QDBusConnection bus(m_impl->connectionName);
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        bus.unregisterService(QString::fromStdString(m_impl->serviceName));
        QDBusConnection::disconnectFromBus(m_impl->connectionName);
    }
}

void CSingleInstance::SetActivateHandler(std::function<void()> handler)
{
    m_impl->object.handler = std::move(handler);
}

CSingleInstance::EResult CSingleInstance::Claim()
{
    QDBusConnection bus = m_impl->Bus();
    if (!bus.isConnected()) {
        DebugTrace("no session bus: running without the single-instance check");
        return EResult::NoBus;
    }
    const QString service = QString::fromStdString(m_impl->serviceName);
    // Register the object first, so that a caller who sees the name can call it.
    bus.registerObject(QString::fromLatin1(kObjectPath), &m_impl->object, QDBusConnection::ExportAllSlots);
    // DontQueueService keeps a losing start from waiting in line for the name, and
    // DontAllowReplacement keeps the owner from being taken over. Only ServiceRegistered makes
    // this process primary; an invalid reply or any other result takes the notify path.
    const auto reply = bus.interface()->registerService(
        service, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
        return EResult::Primary;

    // The object comes off the bus again, so this process no longer answers at the path the owner
    // serves.
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    QDBusMessage call = QDBusMessage::createMethodCall(service, QString::fromLatin1(kObjectPath),
                                                       QString::fromLatin1(kInterface), QStringLiteral("Activate"));
    // Waits at most 2000 ms for the owner; an error reply is only traced, and the result is still
    // OtherNotified.
    const QDBusMessage answer = bus.call(call, QDBus::Block, 2000);
    if (answer.type() == QDBusMessage::ErrorMessage)
        DebugTrace("the running instance did not answer: " + answer.errorMessage().toStdString());
    return EResult::OtherNotified;
}

#include "SingleInstance.moc"
