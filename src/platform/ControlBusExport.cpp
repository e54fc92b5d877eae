/*
 * Exports the control interface as a virtual D-Bus object. handleMessage answers introspection and
 * the Properties interface itself. It checks each control call against kMethods by name and exact
 * signature, then hands the arguments to the IControlHandler, whose SControlError results become
 * D-Bus error replies. Calls that arrive before a handler is set and settled are queued in arrival
 * order. A 50 ms poll serves them once the handler settles or once each has waited kSettleWaitMs.
 * CControlBusExport owns the object: it registers it on the session bus or a given address,
 * optionally claims the service name, and unregisters on destruction.
 */
#include "platform/ControlBusExport.h"

#include "platform/DebugTrace.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <climits>
#include <deque>
#include <memory>

namespace {

using Handler = IControlHandler;

// These two standard interfaces are answered by the object itself and never reach the handler.
constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

SControlError Error(const char* name, std::string message) { return {name, std::move(message)}; }

// The interface, as Introspect describes it and as calls are checked.
struct SMethod {
    const char* name;
    // Compared with the call's whole signature, so a call with extra or missing arguments fails.
    // ListDevices's empty string means it takes no arguments.
    const char* in;    // the exact signature a call must have
    const char* xml;   // its arguments
};

// Find looks calls up here by name, handleMessage checks their signatures against in, and
// InterfaceXml lists them in this order.
const SMethod kMethods[] = {
    {"ListDevices", "", R"(<arg name="devices" type="aa{sv}" direction="out"/>)"},
    {"GetLighting", "u", R"(<arg name="device" type="u" direction="in"/><arg name="lighting" type="a{sv}" direction="out"/>)"},
    {"SetLighting", "ua{sv}", R"(<arg name="device" type="u" direction="in"/><arg name="values" type="a{sv}" direction="in"/>)"},
    {"GetDpiStage", "u", R"(<arg name="device" type="u" direction="in"/><arg name="dpi" type="a{sv}" direction="out"/>)"},
    {"SetDpiStage", "uii", R"(<arg name="device" type="u" direction="in"/><arg name="stage" type="i" direction="in"/><arg name="dpi" type="i" direction="in"/>)"},
    {"ListProfiles", "u", R"(<arg name="device" type="u" direction="in"/><arg name="profiles" type="a{sv}" direction="out"/>)"},
    {"SwitchProfile", "us", R"(<arg name="device" type="u" direction="in"/><arg name="profile" type="s" direction="in"/>)"},
    {"ExportProfile", "uss", R"(<arg name="device" type="u" direction="in"/><arg name="profile" type="s" direction="in"/><arg name="path" type="s" direction="in"/>)"},
    {"ImportProfile", "us", R"(<arg name="device" type="u" direction="in"/><arg name="path" type="s" direction="in"/><arg name="name" type="s" direction="out"/>)"},
};

// Holds only the control interface with its read-only Version property. introspect returns this
// fragment, while an Introspect call gets the full document from IntrospectionXml.
QString InterfaceXml()
{
    QString xml = QStringLiteral("  <interface name=\"%1\">\n"
                                 "    <property name=\"Version\" type=\"u\" access=\"read\"/>\n")
                      .arg(QString::fromLatin1(Handler::kInterface));
    for (const SMethod& m : kMethods)
        xml += QStringLiteral("    <method name=\"%1\">%2</method>\n").arg(QString::fromLatin1(m.name), QString::fromLatin1(m.xml));
    xml += QStringLiteral("  </interface>\n");
    return xml;
}

QString IntrospectionXml()
{
    return QStringLiteral(
               "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n") +
           InterfaceXml() +
           QStringLiteral(
               "  <interface name=\"org.freedesktop.DBus.Properties\">\n"
               "    <method name=\"Get\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
               "<arg name=\"property_name\" type=\"s\" direction=\"in\"/><arg name=\"value\" type=\"v\" direction=\"out\"/></method>\n"
               "    <method name=\"GetAll\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
               "<arg name=\"values\" type=\"a{sv}\" direction=\"out\"/></method>\n"
               "    <method name=\"Set\"><arg name=\"interface_name\" type=\"s\" direction=\"in\"/>"
               "<arg name=\"property_name\" type=\"s\" direction=\"in\"/><arg name=\"value\" type=\"v\" direction=\"in\"/></method>\n"
               "  </interface>\n"
               "  <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
               "    <method name=\"Introspect\"><arg name=\"xml_data\" type=\"s\" direction=\"out\"/></method>\n"
               "  </interface>\n"
               "  <interface name=\"org.freedesktop.DBus.Peer\">\n"
               "    <method name=\"Ping\"/>\n"
               "    <method name=\"GetMachineId\"><arg name=\"machine_uuid\" type=\"s\" direction=\"out\"/></method>\n"
               "  </interface>\n</node>\n");
}

// An integer of any D-Bus integer type. A 't' past int64 has no value but
// its text in given.
std::optional<int64_t> Integer(const QVariant& v, std::string& given)
{
    // Bool and Double fall to the default, so they give nullopt with given left empty, which the
    // caller reports as a wrong type. Example: a 't' of 9223372036854775808 is one past INT64_MAX,
    // so given becomes "9223372036854775808" and the caller reports it as out of range.
    switch (v.metaType().id()) {
    case QMetaType::UChar: return static_cast<int64_t>(v.value<uchar>());
    case QMetaType::Short: return static_cast<int64_t>(v.value<short>());
    case QMetaType::UShort: return static_cast<int64_t>(v.value<ushort>());
    case QMetaType::Int: return static_cast<int64_t>(v.toInt());
    case QMetaType::UInt: return static_cast<int64_t>(v.toUInt());
    case QMetaType::LongLong: return static_cast<int64_t>(v.toLongLong());
    case QMetaType::ULongLong:
        if (v.toULongLong() <= static_cast<qulonglong>(INT64_MAX))
            return static_cast<int64_t>(v.toULongLong());
        given = std::to_string(v.toULongLong());
        return std::nullopt;
    default: return std::nullopt;
    }
}

// Used only in error text: it names the kinds a caller might send by mistake, and anything else is
// "of another type".
const char* TypeName(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool: return "a boolean";
    case QMetaType::Double: return "a floating-point number";
    case QMetaType::QString: return "a string";
    default: break;
    }
    // The Qt D-Bus wrapper types have no fixed QMetaType ids, so they are compared by metatype
    // after the switch.
    if (v.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return "an object path";
    if (v.metaType() == QMetaType::fromType<QDBusSignature>())
        return "a signature";
    if (v.metaType() == QMetaType::fromType<QDBusVariant>())
        return "a variant";
    if (v.metaType() == QMetaType::fromType<QDBusArgument>())
        return "a container";
    return "of another type";
}

}  // namespace

// The exported object. Calls are checked against the declared signatures
// here; their values are checked by the handler, whose errors go back as
// D-Bus errors of the same names.
class CControlObject : public QDBusVirtualObject {
public:
    // The timer is only given its interval here; Hold starts it when the first call is queued.
    explicit CControlObject(IControlHandler* handler) : m_handler(handler)
    {
        m_heldTimer.setInterval(kPollMs);
        QObject::connect(&m_heldTimer, &QTimer::timeout, this, [this] { ServeHeld(); });
    }
    ~CControlObject() override
    {
        // Nobody will serve them: callers hear it now rather than at their time-out.
        for (SHeld& h : m_held)
            h.bus.send(h.call.createErrorReply(QString::fromLatin1(Handler::kErrFailed), QStringLiteral("Vantoli is closing")));
    }

    void SetHandler(IControlHandler* handler)
    {
        // Serving the queue at once lets a handler that is already settled answer held calls
        // without waiting for the next tick. With a null handler, only calls that have waited
        // kSettleWaitMs are answered, with an error.
        m_handler = handler;
        ServeHeld();
    }

    QString introspect(const QString&) const override { return InterfaceXml(); }

    bool handleMessage(const QDBusMessage& call, const QDBusConnection& bus) override
    {
        const QString iface = call.interface();
        if (iface == QLatin1String(kIntrospectable)) {
            // Introspect must come with no arguments; any other member of Introspectable is
            // refused.
            if (call.member() == QLatin1String("Introspect") && call.signature().isEmpty())
                bus.send(call.createReply(IntrospectionXml()));
            else
                SendError(bus, call, Error("org.freedesktop.DBus.Error.UnknownMethod", "Introspectable has Introspect() only"));
            // Every branch returns true, so each message is taken as handled here and gets its
            // reply or error from this object.
            return true;
        }
        if (iface == QLatin1String(kProperties)) {
            OnProperties(call, bus);
            return true;
        }
        // An empty interface is accepted, and the call is then matched by member name against the
        // control interface.
        if (!iface.isEmpty() && iface != QLatin1String(Handler::kInterface)) {
            SendError(bus, call, Error("org.freedesktop.DBus.Error.UnknownInterface",
                                       "no interface " + Handler::Quote(iface.toStdString()) + " at this object"));
            return true;
        }
        const SMethod* method = Find(call.member());
        if (!method) {
            SendError(bus, call, Error("org.freedesktop.DBus.Error.UnknownMethod",
                                       "no method " + Handler::Quote(call.member().toStdString()) + " in " + Handler::kInterface));
            return true;
        }
        // Example: SetDpiStage sent as "uiu" is refused with "SetDpiStage takes (uii), not (uiu)".
        if (call.signature() != QLatin1String(method->in)) {
            SendError(bus, call, Error(Handler::kErrInvalidArgs, std::string(method->name) + " takes (" + method->in + "), not (" +
                                                                    call.signature().toStdString() + ")"));
            return true;
        }
        // Held calls keep their order; the handler sees none before its devices.
        if (!m_held.empty() || !m_handler || !m_handler->IsSettled()) {
            Hold(call, bus);
            return true;
        }
        Serve(*method, call, bus);
        return true;
    }

private:
    // The one poll interval for both the held-call timer and the profile-switch timers.
    static constexpr int kPollMs = 50;

    struct SHeld {
        QDBusMessage call;
        QDBusConnection bus;
        // Measures how long this call has waited, compared against kSettleWaitMs.
        QElapsedTimer since;
    };

    static const SMethod* Find(const QString& name)
    {
        for (const SMethod& m : kMethods)
            if (name == QLatin1String(m.name))
                return &m;
        return nullptr;
    }

    static void SendError(const QDBusConnection& bus, const QDBusMessage& call, const SControlError& e)
    {
        bus.send(call.createErrorReply(QString::fromStdString(e.name), QString::fromStdString(e.message)));
    }

    void OnProperties(const QDBusMessage& call, const QDBusConnection& bus)
    {
        const QList<QVariant> args = call.arguments();
        const QString member = call.member();
        // An empty interface name counts as ours. args[1] is read only after Get's "ss" signature
        // guarantees two arguments.
        const bool ours = !args.isEmpty() && (args[0].toString() == QLatin1String(Handler::kInterface) || args[0].toString().isEmpty());
        if (member == QLatin1String("Get") && call.signature() == QLatin1String("ss")) {
            if (ours && args[1].toString() == QLatin1String("Version"))
                bus.send(call.createReply(QVariant::fromValue(QDBusVariant(static_cast<uint>(Handler::kVersion)))));
            else
                SendError(bus, call, Error("org.freedesktop.DBus.Error.UnknownProperty", "no such property"));
        } else if (member == QLatin1String("GetAll") && call.signature() == QLatin1String("s")) {
            QVariantMap all;
            // GetAll for another interface replies with an empty dictionary rather than an error.
            if (ours)
                all.insert(QStringLiteral("Version"), static_cast<uint>(Handler::kVersion));
            bus.send(call.createReply(all));
        } else if (member == QLatin1String("Set") && call.signature() == QLatin1String("ssv")) {
            SendError(bus, call, Error("org.freedesktop.DBus.Error.PropertyReadOnly", "the properties are read-only"));
        } else {
            // Reached for any other member, or for Get, GetAll or Set with the wrong signature.
            SendError(bus, call, Error(Handler::kErrInvalidArgs, "Properties has Get(ss), GetAll(s) and Set(ssv)"));
        }
    }

    // ---- waiting for the devices present at start ---------------------------

    void Hold(const QDBusMessage& call, const QDBusConnection& bus)
    {
        // A flood at start does not pile up: the oldest call is answered as
        // things are, and the order stays.
        if (m_held.size() >= CControlBusExport::kMaxHeldCalls)
            ServeOldest();
        // The overflow serve above runs before the push, so the queue never grows past
        // kMaxHeldCalls.
        m_held.push_back({call, bus, {}});
        m_held.back().since.start();
        // One timer serves the whole queue; it is started only if it is not already running.
        if (!m_heldTimer.isActive())
            m_heldTimer.start();
    }

    void ServeOldest()
    {
        // The entry is moved out and popped before serving, so Serve sees the call no longer in
        // m_held.
        SHeld h = std::move(m_held.front());
        m_held.pop_front();
        // Find cannot fail here, since only calls that passed Find in handleMessage are held. With
        // a handler the call is served even unsettled, because it has overflowed or timed out.
        if (m_handler)
            Serve(*Find(h.call.member()), h.call, h.bus);
        else
            SendError(h.bus, h.call, Error(Handler::kErrFailed, "Vantoli is still starting"));
    }

    void ServeHeld()
    {
        const bool settled = m_handler && m_handler->IsSettled();
        // Once settled, the whole queue drains. Otherwise the loop takes calls only from the front
        // while each has waited long enough. Calls are queued in arrival order, so no later call
        // is older than the one that stops it.
        while (!m_held.empty() && (settled || m_held.front().since.elapsed() >= CControlBusExport::kSettleWaitMs))
            ServeOldest();
        // The timer runs only while calls are held.
        if (m_held.empty())
            m_heldTimer.stop();
    }

    // ---- the methods ----------------------------------------------------------

    void Serve(const SMethod& method, const QDBusMessage& call, const QDBusConnection& bus)
    {
        const QList<QVariant> args = call.arguments();
        const std::string name = method.name;
        // ListDevices is the only method with no device argument.
        if (name == "ListDevices") {
            QList<QVariantMap> list;
            for (const SControlDevice& d : m_handler->ListDevices())
                list.append(QVariantMap{{QStringLiteral("index"), d.index},
                                        {QStringLiteral("kind"), QString::fromStdString(d.kind)},
                                        {QStringLiteral("connection"), QString::fromStdString(d.connection)},
                                        {QStringLiteral("model"), d.model},
                                        {QStringLiteral("selected"), d.selected}});
            bus.send(call.createReply(QVariant::fromValue(list)));
            return;
        }
        // Every other method names a device first.
        const uint device = args.value(0).toUInt();
        // An index above INT_MAX has no int form, so it is reported as no such device instead of
        // wrapping; 4294967295 would otherwise become -1.
        if (device > static_cast<uint>(INT_MAX)) {
            SendError(bus, call, Error(Handler::kErrNoSuchDevice, "no connected device has index " + std::to_string(device)));
            return;
        }
        const int index = static_cast<int>(device);
        // Every string argument after the device is length-checked before the handler sees it.
        // Only the first kQuoteMax + 1 characters of an overlong one are converted for the
        // message.
        for (qsizetype i = 1; i < args.size(); ++i)
            if (args[i].metaType().id() == QMetaType::QString && args[i].toString().size() > CControlBusExport::kMaxTextArgument) {
                SendError(bus, call, Error(Handler::kErrInvalidArgument,
                                           Handler::Quote(args[i].toString().left(Handler::kQuoteMax + 1).toStdString()) +
                                               " is longer than " + std::to_string(CControlBusExport::kMaxTextArgument) +
                                               " characters"));
                return;
            }
        // bus and call are captured by value, so handler callbacks can store this lambda and reply
        // after Serve has returned.
        auto reply = [bus, call](const SControlError& e, const QVariantList& out = {}) {
            if (e)
                SendError(bus, call, e);
            else
                bus.send(call.createReply(out));
        };
        if (name == "GetLighting") {
            SControlLighting l;
            // The reply map is built whether or not the handler failed; reply sends it only when
            // there is no error.
            const SControlError e = m_handler->GetLighting(index, l);
            QStringList names, labels;
            for (const std::string& n : l.modeNames)
                names.append(QString::fromStdString(n));
            for (const std::string& n : l.modeLabels)
                labels.append(QString::fromStdString(n));
            reply(e, {QVariantMap{{QStringLiteral("mode"), l.mode},
                                  {QStringLiteral("brightness"), l.brightness},
                                  {QStringLiteral("brightnessMax"), l.brightnessMax},
                                  {QStringLiteral("speed"), l.speed},
                                  {QStringLiteral("multiColour"), l.multiColour},
                                  {QStringLiteral("colour"), QString::asprintf("#%06X", l.colour & 0xFFFFFFu)},
                                  {QStringLiteral("modes"), names},
                                  {QStringLiteral("modeLabels"), labels}}});
        } else if (name == "SetLighting") {
            SControlLightingChange change;
            // The dictionary is fully checked before the handler is called, so a bad key or type
            // never starts a change.
            if (const SControlError e = LightingChange(qdbus_cast<QVariantMap>(args.value(1)), change)) {
                SendError(bus, call, e);
                return;
            }
            // The reply is sent from the handler's callback, which may run after Serve returns.
            m_handler->SetLighting(index, change, [reply](const SControlError& e) { reply(e); });
        } else if (name == "GetDpiStage") {
            SControlDpi d;
            const SControlError e = m_handler->GetDpi(index, d);
            // QList<bool> can be sent only because Start registers its D-Bus type.
            reply(e, {QVariantMap{{QStringLiteral("active"), d.active},
                                  {QStringLiteral("dpi"), QVariant::fromValue(QList<int>(d.dpi.begin(), d.dpi.end()))},
                                  {QStringLiteral("enabled"), QVariant::fromValue(QList<bool>(d.enabled.begin(), d.enabled.end()))},
                                  {QStringLiteral("lowest"), d.lowest},
                                  {QStringLiteral("highest"), d.highest}}});
        } else if (name == "SetDpiStage") {
            // Stage and dpi are passed on as given; checking their ranges is the handler's job.
            m_handler->SetDpiStage(index, args.value(1).toInt(), args.value(2).toInt(), [reply](const SControlError& e) { reply(e); });
        } else if (name == "ListProfiles") {
            SControlProfiles p;
            const SControlError e = m_handler->ListProfiles(index, p);
            QStringList names;
            for (const std::string& n : p.names)
                names.append(QString::fromStdString(n));
            reply(e, {QVariantMap{{QStringLiteral("names"), names}, {QStringLiteral("selected"), p.selected}}});
        } else if (name == "SwitchProfile") {
            SwitchProfile(index, args.value(1).toString().toStdString(), call, bus);
        } else if (name == "ExportProfile") {
            // Export has no out arguments, so a success is an empty reply.
            reply(m_handler->ExportProfile(index, args.value(1).toString().toStdString(), args.value(2).toString().toStdString()));
        } else if (name == "ImportProfile") {
            std::string newName;
            const SControlError e = m_handler->ImportProfile(index, args.value(1).toString().toStdString(), newName);
            // newName goes out only on success, since reply drops the out values on error.
            reply(e, {QString::fromStdString(newName)});
        }
    }

    // SetLighting's dictionary: mode and brightness integers of any width,
    // modeName and colour strings. A value of another type is refused, not
    // converted: "6" is not mode 6 and 2.9 is not brightness 2.
    static SControlError LightingChange(const QVariantMap& values, SControlLightingChange& change)
    {
        // The first bad entry ends the check, so its error names that key alone.
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const std::string key = it.key().toStdString();
            const QVariant& v = it.value();
            if (key == "mode" || key == "brightness") {
                std::string given;
                const std::optional<int64_t> n = Integer(v, given);
                // An empty given with no value means a wrong type, not an out-of-range integer.
                if (!n && !given.empty())
                    return Error(Handler::kErrInvalidArgument, key + " " + given + " is out of range");
                if (!n)
                    return Error(Handler::kErrInvalidArgs, "lighting value " + Handler::Quote(key) + " must be an integer, not " + TypeName(v));
                (key == "mode" ? change.mode : change.brightness) = *n;
            } else if (key == "modeName" || key == "colour") {
                // Only a real string is taken; a number is not converted to text.
                if (v.metaType().id() != QMetaType::QString)
                    return Error(Handler::kErrInvalidArgs, "lighting value " + Handler::Quote(key) + " must be a string, not " + TypeName(v));
                if (v.toString().size() > CControlBusExport::kMaxTextArgument)
                    return Error(Handler::kErrInvalidArgument, "lighting value " + Handler::Quote(key) + " is too long");
                (key == "modeName" ? change.modeName : change.colour) = v.toString().toStdString();
            } else {
                return Error(Handler::kErrInvalidArgs,
                             "unknown lighting value " + Handler::Quote(key) + " (mode, modeName, brightness, colour)");
            }
        }
        // mode and modeName start empty and are set only by their own keys, so sending both keys
        // is refused.
        if (change.mode && change.modeName)
            return Error(Handler::kErrInvalidArgs, "give a mode by its number or by its name, not both");
        return {};
    }

    // Answers once the profile is bound, after the drop-down's delay.
    void SwitchProfile(int index, const std::string& name, const QDBusMessage& call, const QDBusConnection& bus)
    {
        // A refused switch request is answered at once, with no polling.
        if (const SControlError e = m_handler->SwitchProfile(index, name)) {
            SendError(bus, call, e);
            return;
        }
        // A profile already bound is answered at once, with no timer.
        if (m_handler->IsProfileBound(index, name)) {
            bus.send(call.createReply());
            return;
        }
        // The timer's parent is this object, so a timer still running is destroyed with the
        // object.
        auto* timer = new QTimer(this);
        // The lambda's captures are const, so the tick count lives behind a shared pointer that
        // every tick can update.
        auto waited = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, waited, index, name, call, bus] {
            *waited += kPollMs;
            const bool bound = m_handler && m_handler->IsProfileBound(index, name);
            // Keeps polling until the profile is bound, the handler is gone, or the count reaches
            // kSwitchTimeoutMs. The count adds 50 per tick rather than measuring real time.
            if (!bound && m_handler && *waited < CControlBusExport::kSwitchTimeoutMs)
                return;
            timer->stop();
            timer->deleteLater();
            bus.send(bound ? call.createReply()
                           : call.createErrorReply(QString::fromLatin1(Handler::kErrFailed), QStringLiteral("the profile was not bound")));
        });
        timer->start(kPollMs);
    }

    // Null until SetHandler; held calls and switch timers check it before use.
    IControlHandler* m_handler;
    std::deque<SHeld> m_held;
    QTimer m_heldTimer;
};

namespace {
// Process-wide, so each export to an explicit address gets a distinct connection name.
std::atomic<int> g_connections{0};
}

struct CControlBusExport::SImpl {
    explicit SImpl(IControlHandler* handler) : object(handler) {}
    CControlObject object;
    QString connectionName;
    // True only for a connection made by connectToBus; the shared session bus is never
    // disconnected here.
    bool ownConnection = false;
    bool registered = false;
};

CControlBusExport::CControlBusExport(IControlHandler* handler) : m_impl(std::make_unique<SImpl>(handler)) {}

CControlBusExport::~CControlBusExport()
{
    // The object path is unregistered only if Start registered it.
    if (m_impl->registered) {
        QDBusConnection bus(m_impl->connectionName);
        bus.unregisterObject(QString::fromLatin1(IControlHandler::kObjectPath));
    }
    if (m_impl->ownConnection)
        QDBusConnection::disconnectFromBus(m_impl->connectionName);
}

void CControlBusExport::SetHandler(IControlHandler* handler) { m_impl->object.SetHandler(handler); }

bool CControlBusExport::Start(const std::string& busAddress, bool takeName)
{
    // Both list types are registered before any reply marshals a device list or the enabled flags.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    qDBusRegisterMetaType<QList<bool>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!busAddress.empty()) {
        m_impl->connectionName = QStringLiteral("vantoli-control-%1").arg(++g_connections);
        bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), m_impl->connectionName);
        m_impl->ownConnection = true;
    } else {
        // The session bus's own name is kept, so the destructor can find the same connection.
        m_impl->connectionName = bus.name();
    }
    // ownConnection is already set, so a failed private connection is still disconnected by name
    // on destruction.
    if (!bus.isConnected()) {
        DebugTrace("control interface: no session bus");
        return false;
    }
    if (!bus.registerVirtualObject(QString::fromLatin1(IControlHandler::kObjectPath), &m_impl->object)) {
        DebugTrace("control interface: the object path is taken");
        return false;
    }
    m_impl->registered = true;
    // The name comes after the object: whoever sees the name can call it.
    const QString service = QString::fromLatin1(IControlHandler::kServiceName);
    // The request is skipped when this connection already owns the name. DontQueueService means a
    // name held elsewhere is not waited for.
    if (takeName && bus.interface()->serviceOwner(service).value() != bus.baseService()) {
        const auto reply = bus.interface()->registerService(service, QDBusConnectionInterface::DontQueueService,
                                                            QDBusConnectionInterface::DontAllowReplacement);
        // Failing to get the name is only traced: the object stays registered and can still be
        // reached by its unique connection name.
        if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
            DebugTrace("control interface: the name belongs to another program");
    }
    // True once the object is registered, whether or not the name was taken.
    return true;
}
