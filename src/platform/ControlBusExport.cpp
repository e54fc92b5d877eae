#include "platform/ControlBusExport.h"

#include "platform/DebugTrace.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <climits>
#include <memory>

namespace {

SControlError Error(const char* name, std::string message) { return {name, std::move(message)}; }

}  // namespace

// The exported object. Arguments are checked by the service; its errors go
// back as D-Bus errors of the same names.
class CControlAdaptor : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vantoli.Vantoli.Control1")
    Q_PROPERTY(uint Version READ Version)
public:
    explicit CControlAdaptor(IControlHandler& service) : m_service(service) {}
    uint Version() const { return IControlHandler::kVersion; }

public Q_SLOTS:
    QList<QVariantMap> ListDevices()
    {
        QList<QVariantMap> list;
        for (const SControlDevice& d : m_service.ListDevices())
            list.append(QVariantMap{{QStringLiteral("index"), d.index},
                                    {QStringLiteral("kind"), QString::fromStdString(d.kind)},
                                    {QStringLiteral("connection"), QString::fromStdString(d.connection)},
                                    {QStringLiteral("model"), d.model},
                                    {QStringLiteral("selected"), d.selected}});
        return list;
    }

    QVariantMap GetLighting(uint device)
    {
        SControlLighting l;
        if (Refused(m_service.GetLighting(Index(device), l)))
            return {};
        QStringList names;
        for (const std::string& n : l.modeNames)
            names.append(QString::fromStdString(n));
        return {{QStringLiteral("mode"), l.mode},
                {QStringLiteral("brightness"), l.brightness},
                {QStringLiteral("brightnessMax"), l.brightnessMax},
                {QStringLiteral("speed"), l.speed},
                {QStringLiteral("multiColour"), l.multiColour},
                {QStringLiteral("colour"), QString::asprintf("#%06X", l.colour & 0xFFFFFFu)},
                {QStringLiteral("modes"), names}};
    }

    void SetLighting(uint device, const QVariantMap& values)
    {
        SControlLightingChange change;
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QString& key = it.key();
            bool ok = false;
            if (key == QLatin1String("mode")) {
                change.mode = it.value().toInt(&ok);
            } else if (key == QLatin1String("brightness")) {
                change.brightness = it.value().toInt(&ok);
            } else if (key == QLatin1String("colour")) {
                ok = it.value().typeId() == QMetaType::QString;
                change.colour = it.value().toString().toStdString();
            } else {
                Refused(Error(IControlHandler::kErrInvalidArgument,
                              "unknown lighting value \"" + key.toStdString() + "\" (mode, brightness, colour)"));
                return;
            }
            if (!ok) {
                Refused(Error(IControlHandler::kErrInvalidArgument, "lighting value \"" + key.toStdString() +
                                                                    "\" has the wrong type"));
                return;
            }
        }
        Refused(m_service.SetLighting(Index(device), change));
    }

    QVariantMap GetDpiStage(uint device)
    {
        SControlDpi d;
        if (Refused(m_service.GetDpi(Index(device), d)))
            return {};
        QList<int> dpi(d.dpi.begin(), d.dpi.end());
        QList<bool> enabled(d.enabled.begin(), d.enabled.end());
        return {{QStringLiteral("active"), d.active},
                {QStringLiteral("dpi"), QVariant::fromValue(dpi)},
                {QStringLiteral("enabled"), QVariant::fromValue(enabled)},
                {QStringLiteral("lowest"), d.lowest},
                {QStringLiteral("highest"), d.highest}};
    }

    void SetDpiStage(uint device, int stage, int dpi) { Refused(m_service.SetDpiStage(Index(device), stage, dpi)); }

    QVariantMap ListProfiles(uint device)
    {
        SControlProfiles p;
        if (Refused(m_service.ListProfiles(Index(device), p)))
            return {};
        QStringList names;
        for (const std::string& n : p.names)
            names.append(QString::fromStdString(n));
        return {{QStringLiteral("names"), names}, {QStringLiteral("selected"), p.selected}};
    }

    // Answers once the profile is bound, after the drop-down's delay.
    void SwitchProfile(uint device, const QString& profile)
    {
        const int index = Index(device);
        const std::string name = profile.toStdString();
        if (Refused(m_service.SwitchProfile(index, name)) || m_service.IsProfileBound(index, name))
            return;
        setDelayedReply(true);
        QDBusMessage call = message();
        QDBusConnection bus = connection();
        auto* timer = new QTimer(this);
        auto waited = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, waited, index, name, call, bus]() mutable {
            *waited += kPollMs;
            const bool bound = m_service.IsProfileBound(index, name);
            if (!bound && *waited < CControlBusExport::kSwitchTimeoutMs)
                return;
            timer->stop();
            timer->deleteLater();
            bus.send(bound ? call.createReply()
                           : call.createErrorReply(QString::fromLatin1(IControlHandler::kErrFailed),
                                                   QStringLiteral("the profile was not bound")));
        });
        timer->start(kPollMs);
    }

    void ExportProfile(uint device, const QString& profile, const QString& path)
    {
        Refused(m_service.ExportProfile(Index(device), profile.toStdString(), path.toStdString()));
    }

    QString ImportProfile(uint device, const QString& path)
    {
        std::string name;
        if (Refused(m_service.ImportProfile(Index(device), path.toStdString(), name)))
            return {};
        return QString::fromStdString(name);
    }

private:
    static constexpr int kPollMs = 50;
    static int Index(uint device) { return device > static_cast<uint>(INT_MAX) ? -1 : static_cast<int>(device); }
    bool Refused(const SControlError& e)
    {
        if (!e)
            return false;
        sendErrorReply(QString::fromStdString(e.name), QString::fromStdString(e.message));
        return true;
    }

    IControlHandler& m_service;
};

namespace {
std::atomic<int> g_connections{0};
}

struct CControlBusExport::SImpl {
    explicit SImpl(IControlHandler& handler) : adaptor(handler) {}
    CControlAdaptor adaptor;
    QString connectionName;
    bool ownConnection = false;
    bool registered = false;
};

CControlBusExport::CControlBusExport(IControlHandler& handler) : m_impl(std::make_unique<SImpl>(handler)) {}

CControlBusExport::~CControlBusExport()
{
    if (m_impl->registered) {
        QDBusConnection bus(m_impl->connectionName);
        bus.unregisterObject(QString::fromLatin1(IControlHandler::kObjectPath));
    }
    if (m_impl->ownConnection)
        QDBusConnection::disconnectFromBus(m_impl->connectionName);
}

bool CControlBusExport::Start(const std::string& busAddress)
{
    qDBusRegisterMetaType<QList<QVariantMap>>();
    qDBusRegisterMetaType<QList<bool>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!busAddress.empty()) {
        m_impl->connectionName = QStringLiteral("vantoli-control-%1").arg(++g_connections);
        bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), m_impl->connectionName);
        m_impl->ownConnection = true;
    } else {
        m_impl->connectionName = bus.name();
    }
    if (!bus.isConnected()) {
        DebugTrace("control interface: no session bus");
        return false;
    }
    if (!bus.registerObject(QString::fromLatin1(IControlHandler::kObjectPath), &m_impl->adaptor,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)) {
        DebugTrace("control interface: the object path is taken");
        return false;
    }
    m_impl->registered = true;
    const QString service = QString::fromLatin1(IControlHandler::kServiceName);
    if (bus.interface()->serviceOwner(service).value() != bus.baseService()) {
        const auto reply = bus.interface()->registerService(service, QDBusConnectionInterface::DontQueueService,
                                                            QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
            DebugTrace("control interface: the name belongs to another program");
    }
    return true;
}

#include "ControlBusExport.moc"
