/*
 * Implements the vantoli-cli commands other than diagnose. RunCli handles help and diagnose first,
 * then Parse checks the arguments into an SCommand. If the control service is registered on the
 * bus, the command goes through CBusTarget; otherwise, if alone mode is allowed, it goes through
 * CLocalTarget, which opens the devices in a hidden main window of its own. CRunner takes either
 * target through the IControlTarget interface, resolves the device word to an index, makes one
 * call and prints the result. Each error becomes exit status 1 or 2 through ExitOf.
 */
#include "cli/Commands.h"

#include "app/ControlBus.h"
#include "app/MainWnd.h"
#include "devices/DeviceOptionUI.h"
#include "devices/LightModeNames.h"
#include "platform/ControlBusExport.h"
#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "platform/SystemFolders.h"
#include "profiles/DataFolderLock.h"
#include "sim/SimDemo.h"
#include "ui/ResourceManager.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <unistd.h>

namespace {

// Status for a failed call or nothing to talk to; success is the literal 0 that the handlers
// return.
constexpr int kExitFailed = 1;
// Status for input the user can correct, including control errors that ExitOf classes as argument
// errors.
constexpr int kExitBadArgument = 2;

// ---- what the commands talk to ----------------------------------------------

class IControlTarget {
public:
    // Two implementations exist: CBusTarget forwards each call over the bus, and CLocalTarget
    // calls the hidden window's control object. Every method returns an empty SControlError on
    // success and fills its out parameters only then.
    virtual ~IControlTarget() = default;
    virtual SControlError ListDevices(std::vector<SControlDevice>& out) = 0;
    virtual SControlError GetLighting(int device, SControlLighting& out) = 0;
    virtual SControlError SetLighting(int device, const SControlLightingChange& change) = 0;
    virtual SControlError GetDpi(int device, SControlDpi& out) = 0;
    virtual SControlError SetDpiStage(int device, int stage, int dpi) = 0;
    virtual SControlError ListProfiles(int device, SControlProfiles& out) = 0;
    virtual SControlError SwitchProfile(int device, const std::string& profile) = 0;
    virtual SControlError ExportProfile(int device, const std::string& profile, const std::string& path) = 0;
    virtual SControlError ImportProfile(int device, const std::string& path, std::string& newName) = 0;
};

// Runs the Qt event loop in slices of about 10 ms until done() holds, so callbacks, timers and
// device I/O can progress while the caller waits. done() is checked before each slice, so a
// condition that already holds returns true at once. The time limit is checked only between
// slices, so the wait can run one slice past maxMs before returning false.
bool PumpUntil(const std::function<bool()>& done, int maxMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > maxMs)
            return false;
        // A fresh nested loop for each slice, ended by the single-shot timer, which keeps each
        // wait short and lets done() be checked again.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The running program, over the session bus.
class CBusTarget : public IControlTarget {
public:
    // The connection is kept for every later call. It is either the session bus or a private
    // connection that RunCli opened to a given address.
    explicit CBusTarget(QDBusConnection bus) : m_bus(std::move(bus)) {}

    // Empty when the program offers the interface in the version this
    // client speaks.
    SControlError CheckVersion()
    {
        // The Version property is read through the standard Properties interface, not as a method
        // of the control interface.
        QDBusMessage reply;
        SControlError e = Call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                               {QString::fromLatin1(CControlBus::kInterface), QStringLiteral("Version")}, reply);
        if (e)
            return e;
        // The property arrives wrapped in a D-Bus variant, which has to be unwrapped before it can
        // be compared.
        const QVariant v = reply.arguments().value(0).value<QDBusVariant>().variant();
        if (v.toUInt() != CControlBus::kVersion)
            return {CControlBus::kErrFailed, "the running Vantoli speaks control version " + v.toString().toStdString() +
                                                 ", this vantoli-cli version " + std::to_string(CControlBus::kVersion)};
        return {};
    }

    // Appends to out and does not clear it; CRunner always passes an empty vector. Each array
    // entry is a map, and any missing key reads as zero, empty or false.
    SControlError ListDevices(std::vector<SControlDevice>& out) override
    {
        QDBusMessage reply;
        if (SControlError e = Control(QStringLiteral("ListDevices"), {}, reply))
            return e;
        for (const QVariantMap& m : qdbus_cast<QList<QVariantMap>>(reply.arguments().value(0))) {
            SControlDevice d;
            d.index = m.value(QStringLiteral("index")).toInt();
            d.kind = m.value(QStringLiteral("kind")).toString().toStdString();
            d.connection = m.value(QStringLiteral("connection")).toString().toStdString();
            d.model = m.value(QStringLiteral("model")).toUInt();
            d.selected = m.value(QStringLiteral("selected")).toBool();
            out.push_back(std::move(d));
        }
        return {};
    }

    // The mode names and labels come as two parallel lists, indexed by mode number. A colour that
    // cannot be parsed becomes 0.
    SControlError GetLighting(int device, SControlLighting& out) override
    {
        QVariantMap m;
        if (SControlError e = ControlMap(QStringLiteral("GetLighting"), {Device(device)}, m))
            return e;
        out.mode = m.value(QStringLiteral("mode")).toInt();
        out.brightness = m.value(QStringLiteral("brightness")).toInt();
        out.brightnessMax = m.value(QStringLiteral("brightnessMax")).toInt();
        out.speed = m.value(QStringLiteral("speed")).toInt();
        out.multiColour = m.value(QStringLiteral("multiColour")).toBool();
        // The colour travels as text and is converted back to a number here, so the printed colour
        // matches what the program reports.
        out.colour = CControlBus::ParseColour(m.value(QStringLiteral("colour")).toString().toStdString()).value_or(0);
        for (const QString& n : List<QStringList>(m.value(QStringLiteral("modes"))))
            out.modeNames.push_back(n.toStdString());
        for (const QString& n : List<QStringList>(m.value(QStringLiteral("modeLabels"))))
            out.modeLabels.push_back(n.toStdString());
        return {};
    }

    // Only the fields set in change are sent, so the program changes just those and leaves the
    // rest as they are. An empty map sends no change.
    SControlError SetLighting(int device, const SControlLightingChange& change) override
    {
        QVariantMap values;
        if (change.mode)
            values.insert(QStringLiteral("mode"), static_cast<qlonglong>(*change.mode));
        if (change.modeName)
            values.insert(QStringLiteral("modeName"), QString::fromStdString(*change.modeName));
        if (change.brightness)
            values.insert(QStringLiteral("brightness"), static_cast<qlonglong>(*change.brightness));
        if (change.colour)
            values.insert(QStringLiteral("colour"), QString::fromStdString(*change.colour));
        QDBusMessage reply;
        return Control(QStringLiteral("SetLighting"), {Device(device), values}, reply);
    }

    // The dpi and enabled lists run parallel by stage; active is a zero-based stage index.
    SControlError GetDpi(int device, SControlDpi& out) override
    {
        QVariantMap m;
        if (SControlError e = ControlMap(QStringLiteral("GetDpiStage"), {Device(device)}, m))
            return e;
        out.active = m.value(QStringLiteral("active")).toInt();
        // The arrays may still be marshalled inside the map, so List decodes them rather than
        // converting them directly.
        for (int v : List<QList<int>>(m.value(QStringLiteral("dpi"))))
            out.dpi.push_back(v);
        for (bool v : List<QList<bool>>(m.value(QStringLiteral("enabled"))))
            out.enabled.push_back(v);
        out.lowest = m.value(QStringLiteral("lowest")).toInt();
        out.highest = m.value(QStringLiteral("highest")).toInt();
        return {};
    }

    SControlError SetDpiStage(int device, int stage, int dpi) override
    {
        QDBusMessage reply;
        // The stage is already zero-based here. CRunner::Set sends dpi 0 when the user gave no DPI
        // value.
        return Control(QStringLiteral("SetDpiStage"), {Device(device), stage, dpi}, reply);
    }

    SControlError ListProfiles(int device, SControlProfiles& out) override
    {
        QVariantMap m;
        if (SControlError e = ControlMap(QStringLiteral("ListProfiles"), {Device(device)}, m))
            return e;
        for (const QString& n : List<QStringList>(m.value(QStringLiteral("names"))))
            out.names.push_back(n.toStdString());
        out.selected = m.value(QStringLiteral("selected")).toInt();
        return {};
    }

    SControlError SwitchProfile(int device, const std::string& profile) override
    {
        QDBusMessage reply;
        // This returns when the program replies. Call's long timeout covers the program's switch
        // delay.
        return Control(QStringLiteral("SwitchProfile"), {Device(device), QString::fromStdString(profile)}, reply);
    }

    SControlError ExportProfile(int device, const std::string& profile, const std::string& path) override
    {
        QDBusMessage reply;
        // The path reaches this point already absolute, because the program resolves it in its own
        // working folder and not in the caller's.
        return Control(QStringLiteral("ExportProfile"),
                       {Device(device), QString::fromStdString(profile), QString::fromStdString(path)}, reply);
    }

    SControlError ImportProfile(int device, const std::string& path, std::string& newName) override
    {
        QDBusMessage reply;
        if (SControlError e = Control(QStringLiteral("ImportProfile"), {Device(device), QString::fromStdString(path)}, reply))
            return e;
        // The program's reply carries the name it gave the imported profile as its first argument.
        newName = reply.arguments().value(0).toString().toStdString();
        return {};
    }

private:
    // Device numbers are sent as an unsigned D-Bus integer. Parse rejects negative numbers before
    // they get here.
    static QVariant Device(int device) { return QVariant::fromValue(static_cast<uint>(device)); }

    // A value of a{sv}: plain types arrive as themselves, arrays of numbers
    // and booleans still marshalled.
    template <typename T>
    static T List(const QVariant& v)
    {
        // Values that Qt could not demarshal on its own arrive as a QDBusArgument and are decoded
        // with qdbus_cast. This needs the meta types that RunCli registers.
        if (v.canConvert<QDBusArgument>())
            return qdbus_cast<T>(v.value<QDBusArgument>());
        return v.value<T>();
    }

    // Every bus call passes through here. The call blocks for up to 20 s while still handling GUI
    // events. A non-error reply always returns empty, and reply holds the result for the caller.
    SControlError Call(const QString& iface, const QString& method, const QVariantList& args, QDBusMessage& reply)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(CControlBus::kServiceName),
                                                           QString::fromLatin1(CControlBus::kObjectPath), iface, method);
        call.setArguments(args);
        // Switching a profile waits for the program's own switch delay.
        reply = m_bus.call(call, QDBus::BlockWithGui, 20000);
        if (reply.type() != QDBusMessage::ErrorMessage)
            return {};
        const std::string name = reply.errorName().toStdString();
        // These names mean the object, interface, method or property is missing. They are turned
        // into a kErrFailed message that names the interface, so ExitOf reports exit status 1.
        if (name == "org.freedesktop.DBus.Error.UnknownObject" || name == "org.freedesktop.DBus.Error.UnknownInterface" ||
            name == "org.freedesktop.DBus.Error.UnknownMethod" || name == "org.freedesktop.DBus.Error.UnknownProperty")
            return {CControlBus::kErrFailed, "the running Vantoli does not offer control interface " +
                                                 std::string(CControlBus::kInterface) + " (" +
                                                 reply.errorMessage().toStdString() + ")"};
        // Any other error keeps its D-Bus name, so ExitOf can tell argument errors (status 2) from
        // failures (status 1).
        return {name, reply.errorMessage().toStdString()};
    }

    SControlError Control(const QString& method, const QVariantList& args, QDBusMessage& reply)
    {
        return Call(QString::fromLatin1(CControlBus::kInterface), method, args, reply);
    }

    SControlError ControlMap(const QString& method, const QVariantList& args, QVariantMap& out)
    {
        QDBusMessage reply;
        if (SControlError e = Control(method, args, reply))
            return e;
        // The first reply argument is expected to be an a{sv} map. A missing argument yields an
        // empty map.
        out = List<QVariantMap>(reply.arguments().value(0));
        return {};
    }

    QDBusConnection m_bus;
};

// No program running: a main window of our own, never shown, on the devices
// present (the simulated ones of VANTOLI_SIMULATE in demo mode).
class CLocalTarget : public IControlTarget {
public:
    // Teardown order matters: pending writes are flushed first, then the window goes, then the
    // simulation. The data lock is the first member declared, so it is destroyed after all of
    // them.
    ~CLocalTarget() override
    {
        // Writes still under way reach the devices before they close.
        if (m_wnd)
            PumpUntil([] { return false; }, 100);
        // Cleared before the window is destroyed, because it points into the window.
        m_control = nullptr;
        m_wnd.reset();
        m_sim.reset();
    }

    // Must succeed before any other method is called, since they all use m_control. On each
    // failure it writes one line to err and returns false; the destructor then cleans up whatever
    // was already created.
    bool Open(std::ostream& err)
    {
        // Taken first, so this process does not work the devices and the data folder at the same
        // time as another instance of the program.
        if (!m_dataLock.Acquire()) {
            err << "vantoli-cli: Vantoli already runs for this user in another session; run the command there\n";
            return false;
        }
        // Started before the window exists, so the window's device scan finds the simulated
        // devices when the environment asks for them.
        m_sim = std::make_unique<CSimDemo>();
        m_sim->StartFromEnvironment();
        CResourceManager& resources = CResourceManager::Instance();
        // The skin resources must load before CreateMainWindow, because the window is built from
        // them.
        resources.SetResourcePath(GetProgramFolder() + L"skin/");
        if (!resources.LoadResource(L"res.xml")) {
            err << "vantoli-cli: the program's skin folder " << ToUtf8(GetProgramFolder()) << "skin/ cannot be read\n";
            return false;
        }
        SShellOptions options;
        // Both buses are turned off, so this hidden window does not register the control service
        // or compete for the bus name.
        options.useSessionBus = false;
        options.useSystemBus = false;
        m_wnd = std::make_unique<CMainWnd>(options);
        if (!m_wnd->CreateMainWindow()) {
            err << "vantoli-cli: the devices cannot be opened without the program's window system\n";
            return false;
        }
        // The first scan, then each device's first read, half a second after
        // it shows (longer through a receiver).
        m_control = &m_wnd->ControlBus();
        // Waits up to 8 s for the first scan and device reads to finish. Open returns true even if
        // that limit runs out, so later calls may see devices still unread.
        PumpUntil([this] { return m_control->IsSettled(); }, 8000);
        return true;
    }

    SControlError ListDevices(std::vector<SControlDevice>& out) override
    {
        // Replaces out rather than appending to it.
        out = m_control->ListDevices();
        return {};
    }
    SControlError GetLighting(int device, SControlLighting& out) override { return m_control->GetLighting(device, out); }
    SControlError SetLighting(int device, const SControlLightingChange& change) override
    {
        // The change is applied asynchronously through the window's control object. Wait turns its
        // completion callback into a blocking result.
        return Wait([&](CControlBus::FDone done) { m_control->SetLighting(device, change, std::move(done)); });
    }
    SControlError GetDpi(int device, SControlDpi& out) override { return m_control->GetDpi(device, out); }
    SControlError SetDpiStage(int device, int stage, int dpi) override
    {
        return Wait([&](CControlBus::FDone done) { m_control->SetDpiStage(device, stage, dpi, std::move(done)); });
    }
    SControlError ListProfiles(int device, SControlProfiles& out) override { return m_control->ListProfiles(device, out); }
    SControlError SwitchProfile(int device, const std::string& profile) override
    {
        // A refused request returns at once. Otherwise the switch is pending until the device
        // reports the profile as bound.
        if (SControlError e = m_control->SwitchProfile(device, profile))
            return e;
        // The binding is polled, with kSwitchTimeoutMs as the limit. A timeout becomes a
        // kErrFailed error, so the exit status is 1.
        if (!PumpUntil([&] { return m_control->IsProfileBound(device, profile); }, CControlBusExport::kSwitchTimeoutMs))
            return {CControlBus::kErrFailed, "the profile was not bound"};
        return {};
    }
    SControlError ExportProfile(int device, const std::string& profile, const std::string& path) override
    {
        return m_control->ExportProfile(device, profile, path);
    }
    SControlError ImportProfile(int device, const std::string& path, std::string& newName) override
    {
        return m_control->ImportProfile(device, path, newName);
    }

private:
    // A change is answered once it is applied, from the window's event loop.
    static SControlError Wait(const std::function<void(CControlBus::FDone)>& start)
    {
        // Shared ownership lets a callback that fires after the 10 s timeout still write into
        // storage that is alive, even though Wait has already returned.
        auto result = std::make_shared<std::optional<SControlError>>();
        start([result](const SControlError& e) { *result = e; });
        // Nothing has been reported until the optional holds a value; an empty SControlError
        // stored there means success.
        if (!PumpUntil([&] { return result->has_value(); }, 10000))
            return {CControlBus::kErrFailed, "the change was not applied in time"};
        return **result;
    }

    // Declared first so it is destroyed last, which keeps the lock held until the devices and
    // window are gone.
    CDataFolderLock m_dataLock;  // released last
    std::unique_ptr<CSimDemo> m_sim;
    std::unique_ptr<CMainWnd> m_wnd;
    // Set only by a successful Open. Cleared in the destructor before the window is reset.
    CControlBus* m_control = nullptr;  // the window's own, not on any bus
};

// ---- the command line -------------------------------------------------------

const char* const kUsage =
    "Usage: vantoli-cli diagnose\n"
    "       vantoli-cli list\n"
    "       vantoli-cli get <device> light|modes|dpi\n"
    "       vantoli-cli set <device> mode <number|name>\n"
    "       vantoli-cli set <device> brightness <level>\n"
    "       vantoli-cli set <device> colour <#RRGGBB>\n"
    "       vantoli-cli set <device> dpi <stage> [<dpi>]\n"
    "       vantoli-cli profiles <device>\n"
    "       vantoli-cli switch <device> <profile>\n"
    "       vantoli-cli export <device> <profile> <file>\n"
    "       vantoli-cli import <device> <file>\n"
    "\n"
    "  diagnose   lists the supported devices present, the device nodes you cannot open and why,\n"
    "             and the library versions\n"
    "  list       the connected devices with their numbers\n"
    "  get        the lighting (mode, brightness, colour), the light modes on offer, or the DPI stages\n"
    "  set        changes the lighting or makes a DPI stage (1-5) the active one, optionally with a new DPI\n"
    "  profiles   the device's profiles; * marks the one in use\n"
    "  switch     puts a profile in use\n"
    "  export     writes a profile to a file, import adds the profile of a file\n"
    "             (files only inside the user data folder, ~/.local/share/Vantoli/)\n"
    "\n"
    "<device> is a number from `list` or one of keyboard, mouse, mousepad, headset.\n"
    "A light mode is a number or a name from `get <device> modes`; the names are the same\n"
    "whatever language the window shows.\n"
    "With Vantoli running the commands go to it, and its window shows the change; otherwise\n"
    "vantoli-cli opens the devices itself. Exit status: 0 done, 1 failed, 2 bad argument.\n";

// Thrown by Parse and caught only in RunCli, which prints the message together with the usage and
// returns status 2.
struct SBadArgument {
    std::string message;
};

// Accepts an optional leading minus followed by decimal digits only; no plus sign, spaces or other
// characters. At most 9 characters are allowed, so the largest value is 999999999 and fits in an
// int. Example: "-12" gives -12, while "-", "" and "1e3" give nullopt.
std::optional<int> ParseInt(const std::string& text)
{
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return std::nullopt;
    int v = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    return text[0] == '-' ? -v : v;
}

// Lowers ASCII letters only. Bytes are cast to unsigned char so that tolower never receives a
// negative value.
std::string LowerAscii(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Matches regardless of case, so "Mouse" passes here. Resolve lowers the word in the same way
// before comparing it with device kinds.
bool IsKindWord(const std::string& word)
{
    for (const char* k : {"keyboard", "mouse", "mousepad", "headset"})
        if (LowerAscii(word) == k)
            return true;
    return false;
}

// Errors the user can correct by changing the command give status 2; all others, including bus
// errors and kErrFailed, give status 1.
int ExitOf(const SControlError& e)
{
    const std::string& n = e.name;
    if (n == CControlBus::kErrInvalidArgument || n == CControlBus::kErrInvalidArgs || n == CControlBus::kErrNoSuchDevice ||
        n == CControlBus::kErrNoSuchProfile ||
        n == CControlBus::kErrPathRefused || n == CControlBus::kErrNotSupported)
        return kExitBadArgument;
    return kExitFailed;
}

std::string ColourText(uint32_t c)
{
    char buffer[8];
    // Only the low 24 bits are printed, as six uppercase hex digits. 0x12AB34 prints "#12AB34".
    // The buffer holds '#', six digits and the terminator.
    std::snprintf(buffer, sizeof buffer, "#%06X", c & 0xFFFFFFu);
    return buffer;
}

// A parsed command: everything checked that can be checked before a device is asked.
struct SCommand {
    std::string verb;
    // Still the raw word, a number or a kind word; CRunner::Resolve turns it into a device index.
    std::string device;
    std::string what;                 // get: light|modes|dpi; set: mode|brightness|colour|dpi
    std::vector<std::string> values;  // the rest
};

// args must not be empty; RunCli checks this first. The checks cover only form: the verb, the
// argument count per verb, the number formats, DPI stage 1 to 5, and the device word. Whether the
// device, mode or profile exists is decided later by the target.
SCommand Parse(const std::vector<std::string>& args)
{
    SCommand c;
    c.verb = args[0];
    // Counts include the verb itself. For example, "switch mouse Work" has 3 arguments, which
    // need(3, 3, ...) accepts.
    auto need = [&](size_t min, size_t max, const char* form) {
        if (args.size() < min || args.size() > max)
            throw SBadArgument{std::string(args.size() < min ? "too few" : "too many") + " arguments: " + form};
    };
    if (c.verb == "list") {
        need(1, 1, "list");
        return c;
    }
    if (c.verb == "get") {
        need(3, 3, "get <device> light|modes|dpi");
        c.what = args[2];
        if (c.what != "light" && c.what != "modes" && c.what != "dpi")
            throw SBadArgument{"get: \"" + c.what + "\" is not one of light, modes, dpi"};
    } else if (c.verb == "set") {
        need(4, 5, "set <device> mode|brightness|colour|dpi <value>");
        // "color" is taken as an alias and stored as "colour", so every later check and
        // CRunner::Set compare against one spelling only.
        c.what = args[2] == "color" ? "colour" : args[2];
        if (c.what != "mode" && c.what != "brightness" && c.what != "colour" && c.what != "dpi")
            throw SBadArgument{"set: \"" + args[2] + "\" is not one of mode, brightness, colour, dpi"};
        // Only dpi takes an optional second value. For example, "set mouse dpi 2 1600" is 5
        // arguments, while "set mouse mode wave" must be exactly 4.
        if (c.what != "dpi" && args.size() != 4)
            throw SBadArgument{"set " + c.what + " takes one value"};
        if (c.what == "brightness" && !ParseInt(args[3]))
            throw SBadArgument{"brightness \"" + args[3] + "\" is not a number"};
        if (c.what == "colour" && !CControlBus::ParseColour(args[3]))
            throw SBadArgument{"colour \"" + args[3] + "\" is not of the form #RRGGBB"};
        if (c.what == "dpi") {
            const auto stage = ParseInt(args[3]);
            if (!stage || *stage < 1 || *stage > 5)
                throw SBadArgument{"DPI stage \"" + args[3] + "\" is not a number from 1 to 5"};
            // A DPI of 0 is refused here, because CRunner::Set sends 0 to mean "keep the stage's
            // DPI" when no value is given.
            if (args.size() == 5 && (!ParseInt(args[4]) || *ParseInt(args[4]) <= 0))
                throw SBadArgument{"DPI \"" + args[4] + "\" is not a positive number"};
        }
    } else if (c.verb == "profiles") {
        need(2, 2, "profiles <device>");
    } else if (c.verb == "switch") {
        need(3, 3, "switch <device> <profile>");
    } else if (c.verb == "export") {
        need(4, 4, "export <device> <profile> <file>");
    } else if (c.verb == "import") {
        need(3, 3, "import <device> <file>");
    } else {
        throw SBadArgument{"unknown command \"" + c.verb + "\""};
    }
    // Every verb except list names a device in the second argument, so this runs for all of them.
    c.device = args[1];
    if (!ParseInt(c.device) && !IsKindWord(c.device))
        throw SBadArgument{"\"" + c.device + "\" is not a device number or one of keyboard, mouse, mousepad, headset"};
    // A number that parses is never also treated as a kind word. Negative numbers are refused
    // here, before they would become unsigned on the bus.
    if (ParseInt(c.device) && *ParseInt(c.device) < 0)
        throw SBadArgument{"device number " + c.device + " is negative"};
    // values holds what follows the device, or what follows "what" for get and set. For "export 1
    // Work out.json" that gives {"Work", "out.json"}, and for "set 1 dpi 2 1600" it gives {"2",
    // "1600"}.
    c.values.assign(args.begin() + (c.verb == "get" || c.verb == "set" ? 3 : 2), args.end());
    return c;
}

// Files name the caller's folder; the program sees absolute paths.
std::string Absolute(const std::string& path)
{
    // A relative path is joined to the caller's working folder, so "p.json" run from /tmp becomes
    // "/tmp/p.json". If getcwd fails, "." is used in its place.
    if (!path.empty() && path[0] == '/')
        return path;
    char buffer[4096];
    const char* cwd = ::getcwd(buffer, sizeof buffer);
    return std::string(cwd ? cwd : ".") + "/" + path;
}

// Carries out one parsed command against a target and writes the result to out and any message to
// err. Every method returns the exit status.
class CRunner {
public:
    CRunner(IControlTarget& target, std::ostream& out, std::ostream& err) : m_target(target), m_out(out), m_err(err) {}

    // list needs no device. Every other verb first resolves its device word and stops with that
    // status if the word fails.
    int Run(const SCommand& c)
    {
        if (c.verb == "list")
            return List();
        int device = -1;
        if (int r = Resolve(c.device, device))
            return r;
        if (c.verb == "get")
            return c.what == "dpi" ? GetDpi(device) : GetLight(device, c.what == "modes");
        if (c.verb == "set")
            return Set(device, c);
        if (c.verb == "profiles")
            return Profiles(device);
        if (c.verb == "switch")
            return Done(m_target.SwitchProfile(device, c.values[0]));
        if (c.verb == "export")
            return Done(m_target.ExportProfile(device, c.values[0], Absolute(c.values[1])));
        // import is the only verb left, because Parse lets through no other.
        std::string name;
        if (int r = Done(m_target.ImportProfile(device, Absolute(c.values[0]), name)))
            return r;
        m_out << "imported as \"" << name << "\"\n";
        return 0;
    }

private:
    // Turns a target result into an exit status, printing the message for any error.
    int Done(const SControlError& e)
    {
        if (!e)
            return 0;
        m_err << "vantoli-cli: " << e.message << "\n";
        return ExitOf(e);
    }

    // A number must equal the index of a connected device. A kind word must match exactly one
    // device's kind, for example one mouse among a keyboard and a mouse; none or more than one
    // gives status 2 with a hint to use list.
    int Resolve(const std::string& word, int& device)
    {
        std::vector<SControlDevice> list;
        if (int r = Done(m_target.ListDevices(list)))
            return r;
        if (const auto n = ParseInt(word)) {
            for (const SControlDevice& d : list)
                if (d.index == *n) {
                    device = d.index;
                    return 0;
                }
            m_err << "vantoli-cli: no connected device has number " << word << " (see vantoli-cli list)\n";
            return kExitBadArgument;
        }
        const std::string kind = LowerAscii(word);
        int found = 0;
        for (const SControlDevice& d : list)
            if (d.kind == kind) {
                device = d.index;
                ++found;
            }
        if (found == 1)
            return 0;
        if (found == 0)
            m_err << "vantoli-cli: no " << kind << " is connected\n";
        else
            m_err << "vantoli-cli: " << found << " devices are a " << kind << ": name one by its number (see vantoli-cli list)\n";
        return kExitBadArgument;
    }

    // The devices are fetched again here; the list is not kept from Resolve.
    int List()
    {
        std::vector<SControlDevice> list;
        if (int r = Done(m_target.ListDevices(list)))
            return r;
        // No devices is not an error; the message is printed and the status is still 0.
        if (list.empty())
            m_out << "No supported device is connected.\n";
        for (const SControlDevice& d : list)
            m_out << d.index << "  " << d.kind << "  " << d.connection << (d.selected ? "  (shown)" : "") << "\n";
        return 0;
    }

    // modes lists every mode that has a name, marking the current one with *. Otherwise one block
    // shows mode, brightness, colour and speed.
    int GetLight(int device, bool modes)
    {
        SControlLighting l;
        if (int r = Done(m_target.GetLighting(device, l)))
            return r;
        if (modes) {
            // The name `set` takes, then the window's own when it differs.
            for (size_t i = 0; i < l.modeNames.size(); ++i) {
                // Entries with an empty name are skipped, while the numbering keeps the index that
                // set mode accepts.
                if (l.modeNames[i].empty())
                    continue;
                const std::string label = i < l.modeLabels.size() ? l.modeLabels[i] : std::string();
                m_out << i << "  " << l.modeNames[i];
                // The window's label is added only when it is non-empty and LightModeNames::Names
                // does not hold for it together with the name.
                if (!label.empty() && !LightModeNames::Names(label, l.modeNames[i]))
                    m_out << "  " << label;
                m_out << (static_cast<int>(i) == l.mode ? "  *" : "") << "\n";
            }
            return 0;
        }
        // Prints the mode name only when the mode index falls inside the name list.
        const std::string name =
            l.mode >= 0 && static_cast<size_t>(l.mode) < l.modeNames.size() ? l.modeNames[static_cast<size_t>(l.mode)] : "";
        m_out << "mode: " << l.mode << (name.empty() ? "" : " " + name) << "\n"
              << "brightness: " << l.brightness << " (0-" << l.brightnessMax << ")\n"
              << "colour: " << (l.multiColour ? "colour cycle" : ColourText(l.colour)) << "\n"
              << "speed: " << l.speed << "\n";
        return 0;
    }

    // Stages are shown from 1, while d.active is zero-based. The active stage is marked active
    // even if the device reports it as off.
    int GetDpi(int device)
    {
        SControlDpi d;
        if (int r = Done(m_target.GetDpi(device, d)))
            return r;
        for (size_t i = 0; i < d.dpi.size(); ++i) {
            m_out << "stage " << i + 1 << ": " << d.dpi[i] << " DPI";
            if (static_cast<int>(i) == d.active)
                m_out << " (active)";
            else if (i < d.enabled.size() && !d.enabled[i])
                m_out << " (off)";
            m_out << "\n";
        }
        m_out << "range: " << d.lowest << "-" << d.highest << " DPI\n";
        return 0;
    }

    // Parse already checked the number formats, so the dereferences of ParseInt here cannot meet
    // nullopt.
    int Set(int device, const SCommand& c)
    {
        const std::string& value = c.values[0];
        if (c.what == "dpi")
            return Done(m_target.SetDpiStage(device, *ParseInt(value) - 1, c.values.size() > 1 ? *ParseInt(c.values[1]) : 0));
        SControlLightingChange change;
        if (c.what == "brightness") {
            change.brightness = *ParseInt(value);
        } else if (c.what == "colour") {
            change.colour = value;
        } else if (const auto n = ParseInt(value)) {
            change.mode = *n;
        } else {
            // A mode by its name, as `get <device> modes` lists them.
            change.modeName = value;
        }
        return Done(m_target.SetLighting(device, change));
    }

    // The profile in use is marked with *, the others are indented two spaces.
    int Profiles(int device)
    {
        SControlProfiles p;
        if (int r = Done(m_target.ListProfiles(device, p)))
            return r;
        for (size_t i = 0; i < p.names.size(); ++i)
            m_out << (static_cast<int>(i) == p.selected ? "* " : "  ") << p.names[i] << "\n";
        return 0;
    }

    IControlTarget& m_target;
    std::ostream& m_out;
    std::ostream& m_err;
};

// Numbers the private bus connections, so every RunCli call that gets a bus address uses a
// connection name of its own.
std::atomic<int> g_clientConnections{0};

}  // namespace

// The same text is printed for --help and after an argument error.
const char* CliUsage() { return kUsage; }

// Help and diagnose are handled before Parse, which rejects any verb it does not know, including
// diagnose.
int RunCli(const std::vector<std::string>& args, const SCliOptions& options, std::ostream& out, std::ostream& err)
{
    // Help is recognised only when it is the sole argument.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        out << kUsage;
        return 0;
    }
    if (args.empty()) {
        err << "vantoli-cli: no command given\n" << kUsage;
        return kExitBadArgument;
    }
    if (args[0] == "diagnose") {
        if (args.size() == 1)
            return Diagnose::Run(options.diagnose, out);
        err << "vantoli-cli: diagnose takes no arguments (got \"" << args[1] << "\")\n" << kUsage;
        return kExitBadArgument;
    }
    SCommand command;
    try {
        command = Parse(args);
    } catch (const SBadArgument& bad) {
        err << "vantoli-cli: " << bad.message << "\n" << kUsage;
        return kExitBadArgument;
    }

    // Registered before any bus call, so reply arrays of maps and of booleans can be decoded with
    // qdbus_cast.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    qDBusRegisterMetaType<QList<bool>>();
    QString connectionName;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!options.busAddress.empty()) {
        // A given address gets a private connection under a unique name. Without one, the shared
        // session bus is used and never disconnected here.
        connectionName = QStringLiteral("vantoli-cli-%1").arg(++g_clientConnections);
        bus = QDBusConnection::connectToBus(QString::fromStdString(options.busAddress), connectionName);
    }
    // Disconnects the private connection on every return path out of RunCli, including the early
    // error returns.
    struct SDisconnect {
        QString name;
        ~SDisconnect()
        {
            if (!name.isEmpty())
                QDBusConnection::disconnectFromBus(name);
        }
    } disconnect{connectionName};

    // The program counts as running only when the bus is connected and some client owns the
    // service name.
    const bool running = bus.isConnected() && bus.interface()->isServiceRegistered(QString::fromLatin1(CControlBus::kServiceName)).value();
    if (running) {
        CBusTarget target(bus);
        // A version mismatch stops the command before anything is sent, with status 1.
        if (SControlError e = target.CheckVersion()) {
            err << "vantoli-cli: " << e.message << "\n";
            return kExitFailed;
        }
        return CRunner(target, out, err).Run(command);
    }
    // If alone mode is off, the command fails rather than opening the devices.
    if (!options.allowAlone) {
        err << "vantoli-cli: Vantoli is not running\n";
        return kExitFailed;
    }
    // Open writes its own message to err when it fails.
    CLocalTarget target;
    if (!target.Open(err))
        return kExitFailed;
    return CRunner(target, out, err).Run(command);
}

// Runs with the given diagnose settings, the bus of the environment and alone mode allowed.
int CliMain(const std::vector<std::string>& args, const SDiagnoseConfig& config, std::ostream& out, std::ostream& err)
{
    SCliOptions options;
    options.diagnose = config;
    return RunCli(args, options, out, err);
}
