// vantoli-cli against the program's control interface on a private session
// bus (the main window on simulated devices in this process, vantoli-cli run
// as a process), and alone on the simulated devices of VANTOLI_SIMULATE.
#include "DemoWindowFixture.h"
#include "PrivateBus.h"
#include "ShellTestSupport.h"
#include "TestSupport.h"

#include "app/ControlBus.h"
#include "app/MainWnd.h"
#include "cli/Commands.h"
#include "devices/DeviceOptionUI.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "devices/mouse/PelluxMouseDevice.h"
#include "panels/DeviceProfileUI.h"
#include "panels/MouseSettingPanel.h"
#include "platform/StringConv.h"
#include "profiles/DataFolderLock.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"
#include "sim/SimDemo.h"
#include "ui/ColorPalette.h"
#include "ui/Combo.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Result of one vantoli-cli run. status stays -1 when the program did not start, was killed after
// the time limit, or did not exit normally.
struct SRun {
    int status = -1;
    std::string out;
    std::string err;
};

// vantoli-cli as a process; this test's event loop keeps serving the window
// while it runs.
SRun RunProgram(const std::vector<std::string>& args, const QProcessEnvironment& env, const std::string& folder = {})
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (!folder.empty())
        p.setWorkingDirectory(QString::fromStdString(folder));
    QStringList list;
    for (const std::string& a : args)
        list.append(QString::fromStdString(a));
    p.start(QStringLiteral(VANTOLI_CLI_PROGRAM), list);
    SRun r;
    // Up to 5 s to start; a failed start returns status -1 with no output.
    if (!p.waitForStarted(5000))
        return r;
    // Runs this process's event loop for up to 30 s instead of blocking in waitForFinished. The
    // window in this process must answer the program's bus calls, and a blocked loop would leave
    // both sides waiting.
    PumpUntil([&p] { return p.state() == QProcess::NotRunning; }, 30000);
    // A run still going after 30 s is killed and reported as -1, with its output dropped.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(2000);
        return r;
    }
    // A crash is reported as -1, not as an exit code.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

// The user data path in UTF-8. Tests append names straight onto it (DataFolder() +
// "exported.json"), so it is expected to end with a separator.
std::string DataFolder() { return ToUtf8(GetUserDataPath()); }

// A caller of the control interface on its own connection to a bus.
class CBusCaller {
public:
    // Each caller takes a connection name made unique by the shared counter. That keeps two
    // callers in one process from sharing one named connection, and the destructor disconnects by
    // that name.
    explicit CBusCaller(const std::string& address) : m_name(QStringLiteral("control-caller-%1").arg(++s_count))
    {
        m_bus = QDBusConnection::connectToBus(QString::fromStdString(address), m_name);
    }
    ~CBusCaller() { QDBusConnection::disconnectFromBus(m_name); }
    QDBusMessage Message(const char* method, const QVariantList& args) const
    {
        // Every message goes to the service, object path and interface CControlBus names; only the
        // method and its arguments vary.
        QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(CControlBus::kServiceName),
                                                        QString::fromLatin1(CControlBus::kObjectPath),
                                                        QString::fromLatin1(CControlBus::kInterface), QString::fromLatin1(method));
        m.setArguments(args);
        return m;
    }
    // The window of this process keeps running while it waits.
    QDBusMessage Call(const char* method, const QVariantList& args) { return m_bus.call(Message(method, args), QDBus::BlockWithGui, 20000); }
    // Returns at once with a pending call that has a 60 s timeout, so many calls can be queued
    // without waiting for replies.
    QDBusPendingCall Send(const char* method, const QVariantList& args) { return m_bus.asyncCall(Message(method, args), 60000); }
    QDBusConnection& Bus() { return m_bus; }

private:
    static inline int s_count = 0;
    QString m_name;
    QDBusConnection m_bus{QString()};
};

// Sends a value as an unsigned 32-bit argument ("u"). Device indexes need it to match signatures
// such as (ua{sv}); a plain int goes out as "i" and is refused.
QVariant U(uint32_t v) { return QVariant::fromValue(v); }
// Sends the map as the a{sv} dictionary that SetLighting takes.
QVariant Map(const QVariantMap& m) { return QVariant::fromValue(m); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The main window on the simulated bus, with its control interface on a
// private session bus.
class ControlOnTheBus : public CDemoWindowTest<CMainWnd> {
protected:
    // The window serves its control interface on the private bus and uses neither the system bus
    // nor udev. The Pump lets it finish starting before a device is added.
    CMainWnd& OpenOnBus()
    {
        SShellOptions options;
        options.sessionBus = m_privateBus.Address();
        options.useSystemBus = false;
        m_wnd = std::make_unique<CMainWnd>(options);
        m_wnd->SetUseUdev(false);
        EXPECT_TRUE(m_wnd->CreateMainWindow());
        Pump();
        return *m_wnd;
    }
    // A device of kind plugged by cable, shown and read for the first time.
    template <typename Device>
    Device& Connect(ESimKind kind, int kindIndex)
    {
        // m_sim becomes the new simulated device, so Parameters reads this device until the next
        // Connect. The extra second of pumping after the device shows lets its first read finish.
        // The cast assumes the first device of kindIndex is of type Device.
        m_sim = &Add(kind);
        EXPECT_TRUE(m_sim->PlugCable());
        EXPECT_TRUE(PumpUntil([&] { return m_wnd->HasShownDevice(); }, 5000));
        Pump(1000);
        return *static_cast<Device*>(m_wnd->Devices(kindIndex).at(0));
    }
    QProcessEnvironment Env() const
    {
        // Children get this process's environment with the session bus set to the private one.
        // VANTOLI_SIMULATE is removed so the command talks to the window instead of opening
        // simulated devices itself.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(m_privateBus.Address()));
        env.remove(QStringLiteral("VANTOLI_SIMULATE"));
        return env;
    }
    SRun Run(const std::vector<std::string>& args, const std::string& folder = {}) { return RunProgram(args, Env(), folder); }
    template <typename T>
    T* Get(CControlUI* page, const wchar_t* name, const wchar_t* iface)
    {
        // Looks up the named control within page and returns the interface asked for, or null when
        // no control has that name.
        CControlUI* c = m_wnd->GetPaintManager()->FindSubControlByName(page, name);
        return c ? static_cast<T*>(c->GetInterface(iface)) : nullptr;
    }
    std::vector<uint8_t> Parameters(size_t offset, size_t length)
    {
        // Raw bytes of the current simulated device's parameter memory; offset and length are in
        // bytes.
        return m_sim->Firmware().ReadMemory(ESimMemory::Parameters, offset, length);
    }

    CPrivateBus m_privateBus;
    CSimDevice* m_sim = nullptr;
};

}  // namespace

// A command sets mode, brightness and colour. Each value must then show in the window's controls,
// in the keyboard's memory and in its profile. `get` must report them, and every refused command
// must exit 2 with its reason and change nothing.
TEST_F(ControlOnTheBus, LightingSetFromTheCommandLineShowsInTheWindowAndReachesTheKeyboard)
{
    ASSERT_FALSE(m_privateBus.Address().empty());
    OpenOnBus();
    auto& kb = Connect<CPelluxKeyboardDevice>(ESimKind::Keyboard, DeviceTables::kKindKeyboard);

    const SRun list = Run({"list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(Contains(list.out, "keyboard  cable")) << list.out;

    for (const std::vector<std::string>& args : {std::vector<std::string>{"set", "keyboard", "mode", "5"},
                                                 {"set", "keyboard", "brightness", "2"},
                                                 {"set", "keyboard", "colour", "#12ab4F"}}) {
        const SRun r = Run(args);
        EXPECT_EQ(r.status, 0) << args[2] << ": " << r.err;
    }
    // The window shows what a click would have shown.
    EXPECT_EQ(Get<CComboUI>(&kb, L"light_combo_modeSelect", L"Combo")->GetCurSel(), 5);
    EXPECT_EQ(Get<CProgressUI>(&kb, L"deng_light_slider", L"Progress")->GetValue(), 2);
    // #12ab4F with a full alpha byte in front; lowercase hex digits are accepted.
    EXPECT_EQ(Get<CColorPaletteUI>(&kb, L"deng_Color_Pallet", L"ColorPalette")->GetSelectColor(), 0xFF12AB4Fu);
    // The green field shows 0xAB in decimal: 171.
    EXPECT_EQ(Get<CControlUI>(&kb, L"deng_edit_G", L"Edit")->GetText(), L"171");
    // The keyboard's stored block: mode, brightness, red, green, blue.
    EXPECT_EQ(Parameters(1, 2), (std::vector<uint8_t>{5, 2}));
    EXPECT_EQ(Parameters(6, 3), (std::vector<uint8_t>{0x12, 0xAB, 0x4F}));
    // And the profile.
    const Json::Value light = CJsonFile().ReadJsonValue(kb.GetProfileFileName())["Device"][0]["LightInfo"];
    EXPECT_EQ(light["SelectItem"].asInt(), 5);
    EXPECT_EQ(light["Light"].asInt(), 2);
    EXPECT_EQ(light["Blue"].asInt(), 0x4F);

    const SRun get = Run({"get", "keyboard", "light"});
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_TRUE(Contains(get.out, "mode: 5 ")) << get.out;
    EXPECT_TRUE(Contains(get.out, "brightness: 2 (0-4)")) << get.out;
    EXPECT_TRUE(Contains(get.out, "colour: #12AB4F")) << get.out;

    // Values the device refuses: status 2, a reason, and nothing changed.
    struct SCase {
        std::vector<std::string> args;
        const char* reason;
    };
    const SCase refused[] = {
        {{"set", "keyboard", "brightness", "9"}, "brightness 9 is outside 0..4"},
        {{"set", "keyboard", "mode", "99"}, "mode 99 is not one of this device's modes"},
        {{"set", "keyboard", "mode", "0"}, "mode 0 is not one of this device's modes"},  // the hidden user-effect entry
        {{"set", "keyboard", "mode", "no such mode"}, "is not a light mode of this device"},
        {{"get", "keyboard", "dpi"}, "only a mouse has DPI stages"},
        {{"switch", "keyboard", "nosuch"}, "no profile is named \"nosuch\""},
        {{"get", "mouse", "light"}, "no mouse is connected"},
        {{"get", "7", "light"}, "no connected device has number 7"},
    };
    // Each refused command must exit with status 2 and print its reason on stderr.
    for (const SCase& c : refused) {
        const SRun r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.reason;
        EXPECT_TRUE(Contains(r.err, c.reason)) << r.err;
    }
    // Mode 5 and brightness 2 from before the refusals are still stored.
    EXPECT_EQ(Parameters(1, 2), (std::vector<uint8_t>{5, 2}));
}

// Stage numbers on the command line count from 1, so `dpi 3` sets the mouse's stage index 2.
TEST_F(ControlOnTheBus, ADpiStageSetFromTheCommandLineBecomesTheMousesActiveStage)
{
    ASSERT_FALSE(m_privateBus.Address().empty());
    OpenOnBus();
    auto& mouse = Connect<CPelluxMouseDevice>(ESimKind::Mouse, DeviceTables::kKindMouse);
    ASSERT_NE(mouse.ActiveDpiStage(), 2);
    const SDpiScale scale = mouse.SettingPanel().Scale();
    // The slider position for 2000 DPI. The window and `get` show DpiOf(position), which need not
    // be exactly 2000 when 2000 falls between slider steps.
    const int position = scale.PositionOf(2000);

    const SRun r = Run({"set", "mouse", "dpi", "3", "2000"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(mouse.ActiveDpiStage(), 2);
    EXPECT_EQ(m_wnd->FindSelectedDevice(), &mouse) << "the window shows the mouse it changed";
    EXPECT_TRUE(Get<COptionUI>(&mouse, L"DPI_select_check_2", L"Option")->IsSelected());
    EXPECT_EQ(Get<CControlUI>(&mouse, L"DPI_edit_2", L"Edit")->GetText(), std::to_wstring(scale.DpiOf(position)));
    // The mouse's page: active stage, and stage 2's X position.
    EXPECT_EQ(Parameters(12, 1)[0], 2);
    // The position is stored as two bytes, low byte first.
    EXPECT_EQ(Parameters(14 + 18 + 2, 2), (std::vector<uint8_t>{static_cast<uint8_t>(position), static_cast<uint8_t>(position >> 8)}));

    const SRun get = Run({"get", "mouse", "dpi"});
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_TRUE(Contains(get.out, "stage 3: " + std::to_string(scale.DpiOf(position)) + " DPI (active)")) << get.out;

    // A value off the scale exits 2 and leaves stage index 2 active.
    const SRun high = Run({"set", "mouse", "dpi", "1", "999999"});
    EXPECT_EQ(high.status, 2);
    EXPECT_TRUE(Contains(high.err, "DPI 999999 is outside")) << high.err;
    EXPECT_EQ(mouse.ActiveDpiStage(), 2);
}

TEST_F(ControlOnTheBus, ProfilesExportImportAndSwitchFromTheCommandLine)
{
    ASSERT_FALSE(m_privateBus.Address().empty());
    OpenOnBus();
    auto& kb = Connect<CPelluxKeyboardDevice>(ESimKind::Keyboard, DeviceTables::kKindKeyboard);
    CDeviceProfileUI* panel = CMainWnd::ProfilePanelOf(&kb);
    ASSERT_NE(panel, nullptr);

    // profile1 with brightness 1 goes out, then profile1 changes to 3.
    ASSERT_EQ(Run({"set", "keyboard", "brightness", "1"}).status, 0);
    // The exported file lies inside the user data folder, the only place export accepts, as
    // FilesOutsideTheUserDataFolderAreRefused checks.
    const std::string file = DataFolder() + "exported.json";
    const SRun exported = Run({"export", "keyboard", "profile1", file});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const Json::Value doc = CJsonFile().ReadJsonValue(FromUtf8(file));
    EXPECT_EQ(doc["profilename"].asString(), "profile1");
    EXPECT_EQ(doc["Device"][0]["LightInfo"]["Light"].asInt(), 1);
    // Changing brightness after the export means switching to the imported copy must bring 1 back,
    // which the checks below look for.
    ASSERT_EQ(Run({"set", "keyboard", "brightness", "3"}).status, 0);

    // A relative name is the caller's folder.
    const SRun imported = Run({"import", "keyboard", "exported.json"}, DataFolder());
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "imported as \"exported\"\n");
    auto* combo = Get<CComboUI>(&kb, L"device_profile_combo", L"Combo");
    ASSERT_EQ(combo->GetCount(), 2);
    EXPECT_EQ(combo->GetItemAt(1)->GetText(), L"exported");

    // The profile name matches without regard to case: "EXPORTED" selects "exported".
    const SRun switched = Run({"switch", "keyboard", "EXPORTED"});
    ASSERT_EQ(switched.status, 0) << switched.err;
    EXPECT_EQ(panel->List().GetCurSel(), 1);
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(kb.LightRecord().Light, 1);
    EXPECT_EQ(Parameters(2, 1)[0], 1) << "the keyboard got the switched-to profile";
    EXPECT_EQ(Get<CProgressUI>(&kb, L"deng_light_slider", L"Progress")->GetValue(), 1);

    const SRun profiles = Run({"profiles", "keyboard"});
    EXPECT_EQ(profiles.status, 0) << profiles.err;
    // Each profile is listed after two leading characters, "* " for the current one.
    EXPECT_EQ(profiles.out, "  profile1\n* exported\n");
}

TEST_F(ControlOnTheBus, FilesOutsideTheUserDataFolderAreRefused)
{
    ASSERT_FALSE(m_privateBus.Address().empty());
    OpenOnBus();
    auto& kb = Connect<CPelluxKeyboardDevice>(ESimKind::Keyboard, DeviceTables::kKindKeyboard);
    const std::string data = DataFolder();
    const std::string outside = m_home.Path() + "/outside";
    fs::create_directories(outside);
    // link.json points at a file outside the folder that does not exist yet, and linkdir is a link
    // to the outside folder, so a write through either would land outside.
    fs::create_symlink(outside + "/linked.json", data + "link.json");
    fs::create_directory_symlink(outside, data + "linkdir");
    // The process id keeps this name apart from the one used by any other test run at the same
    // time.
    const std::string inTmp = "/tmp/vantoli-cli-refused-" + std::to_string(::getpid()) + ".json";

    struct SCase {
        std::string path;
        std::string folder;   // the caller's working folder
        const char* reason;
        std::string mustNotExist;
    };
    // Each case gives the path, the working folder, the expected reason, and a path that must not
    // exist afterwards, to show nothing was written through the refused path.
    const SCase cases[] = {
        {inTmp, {}, "is outside the user data folder", inTmp},
        {data + "../escaped.json", {}, "has a \"..\" part", m_home.Path() + "/data/escaped.json"},
        {"../escaped.json", data, "has a \"..\" part", m_home.Path() + "/data/escaped.json"},
        {data + "link.json", {}, "is a symbolic link", outside + "/linked.json"},
        {data + "linkdir/x.json", {}, "is outside the user data folder", outside + "/x.json"},
    };
    for (const SCase& c : cases) {
        const SRun r = Run({"export", "keyboard", "profile1", c.path}, c.folder);
        EXPECT_EQ(r.status, 2) << c.path;
        EXPECT_TRUE(Contains(r.err, c.reason)) << c.path << ": " << r.err;
        // symlink_status counts even a dangling link as present, so no link may have been made at
        // mustNotExist either.
        EXPECT_FALSE(fs::exists(fs::symlink_status(c.mustNotExist))) << c.mustNotExist;
    }

    // Reading from outside is refused as well, also through a link.
    CJsonFile().WriteJsonValue(FromUtf8(outside + "/other.json"),
                               CJsonFile().ReadJsonValue(kb.GetProfileFileName()));
    fs::create_symlink(outside + "/other.json", data + "other.json");
    // Importing straight from outside and through a link inside the folder are both refused, so
    // the profile list keeps only profile1.
    for (const std::string& path : {outside + "/other.json", data + "other.json"}) {
        const SRun r = Run({"import", "keyboard", path});
        EXPECT_EQ(r.status, 2) << path;
        EXPECT_TRUE(Contains(r.err, "is outside the user data folder")) << r.err;
    }
    EXPECT_EQ(CMainWnd::ProfilePanelOf(&kb)->List().GetProfileNames().size(), 1u);

    // A caller on the bus gets the error by name.
    QDBusConnection client = QDBusConnection::connectToBus(QString::fromStdString(m_privateBus.Address()),
                                                           QStringLiteral("control-test-client"));
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(CControlBus::kServiceName),
                                                       QString::fromLatin1(CControlBus::kObjectPath),
                                                       QString::fromLatin1(CControlBus::kInterface),
                                                       QStringLiteral("ExportProfile"));
    // The device index goes as an unsigned int to fill the u slot; /tmp/x lies outside the data
    // folder.
    call.setArguments({QVariant::fromValue(static_cast<uint>(m_wnd->ItemIndexOf(&kb))),
                       QStringLiteral("profile1"), QStringLiteral("/tmp/x")});
    const QDBusMessage reply = client.call(call, QDBus::BlockWithGui, 5000);
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    // Callers on the bus get the kErrPathRefused error name, not only a message.
    EXPECT_EQ(reply.errorName().toStdString(), CControlBus::kErrPathRefused);
    QDBusConnection::disconnectFromBus(QStringLiteral("control-test-client"));
}

TEST_F(ControlOnTheBus, ExportWritesOnlyNewFilesOrEarlierExportsNeverTheProgramsOwn)
{
    ASSERT_FALSE(m_privateBus.Address().empty());
    OpenOnBus();
    auto& kb = Connect<CPelluxKeyboardDevice>(ESimKind::Keyboard, DeviceTables::kKindKeyboard);
    const std::string data = DataFolder();
    // macro.config, a file in mouse/ named like a profile, and Simulator/mouse.json stand for the
    // program's own files. notes.json is a user file that is not an exported profile.
    WriteFileBytes(data + "macro.config",
                   R"({"MacroInfo": [{"MacroName": "mine", "Guid": "2024_01_02_03_04_05_006"}]})");
    fs::create_directories(data + "mouse");
    WriteFileBytes(data + "mouse/2024_01_02_03_04_05_007.Json", R"({"profilename": "p", "profileUUID": "x"})");
    WriteFileBytes(data + "notes.json", R"({"mine": 1})");
    fs::create_directories(data + "Simulator");
    WriteFileBytes(data + "Simulator/mouse.json", R"({"memory": []})");
    const std::string kbList = data + "keyboard/ProfileList.ini";
    const std::string kbDoc = ToUtf8(kb.GetProfileFileName());

    struct SCase {
        std::string path;
        const char* reason;
    };
    // keyboard/new.json is refused as the program's own even though the test never creates it.
    const SCase refused[] = {
        {data + "macro.config", "is one of Vantoli's own files"},
        {kbList, "is one of Vantoli's own files"},
        {kbDoc, "is one of Vantoli's own files"},
        {data + "mouse/2024_01_02_03_04_05_007.Json", "is one of Vantoli's own files"},
        {data + "Simulator/mouse.json", "is one of Vantoli's own files"},
        {data + "keyboard/new.json", "is one of Vantoli's own files"},
        {data + "notes.json", "exists and is not an exported profile"},
    };
    for (const SCase& c : refused) {
        // For paths that do not exist, before is whatever ReadFileBytes gives for a missing file,
        // and the same must hold afterwards.
        const std::string before = ReadFileBytes(c.path);
        const SRun r = Run({"export", "keyboard", "profile1", c.path});
        EXPECT_EQ(r.status, 2) << c.path;
        EXPECT_TRUE(Contains(r.err, c.reason)) << c.path << ": " << r.err;
        EXPECT_EQ(ReadFileBytes(c.path), before) << c.path;
    }
    // A new file, then the same export again over what it wrote.
    for (int round = 0; round < 2; ++round) {
        const SRun r = Run({"export", "keyboard", "profile1", data + "exp.json"});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(CJsonFile().ReadJsonValue(FromUtf8(data + "exp.json"))["profilename"].asString(), "profile1");
    // The macro list is the one the user had.
    EXPECT_EQ(CJsonFile().ReadJsonValue(FromUtf8(data + "macro.config"))["MacroInfo"][0]["MacroName"].asString(), "mine");
}

TEST_F(ControlOnTheBus, TheInterfaceIsIntrospectableAndCarriesItsVersion)
{
    ASSERT_FALSE(m_privateBus.Address().empty());
    OpenOnBus();
    const std::string address = m_privateBus.Address();
    QDBusConnection client = QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("introspect-client"));
    auto call = [&](const QString& iface, const QString& method, const QVariantList& args) {
        QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(CControlBus::kServiceName),
                                                        QString::fromLatin1(CControlBus::kObjectPath), iface, method);
        m.setArguments(args);
        return client.call(m, QDBus::BlockWithGui, 5000);
    };
    // Introspect is answered by the standard D-Bus interface at the same object path.
    const QDBusMessage xml = call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"), {});
    ASSERT_EQ(xml.type(), QDBusMessage::ReplyMessage) << xml.errorMessage().toStdString();
    const std::string text = xml.arguments().value(0).toString().toStdString();
    EXPECT_TRUE(Contains(text, "<interface name=\"org.vantoli.Vantoli.Control1\">")) << text;
    EXPECT_TRUE(Contains(text, "<property name=\"Version\" type=\"u\" access=\"read\"")) << text;
    for (const char* method : {"ListDevices", "GetLighting", "SetLighting", "GetDpiStage", "SetDpiStage", "ListProfiles",
                               "SwitchProfile", "ExportProfile", "ImportProfile"})
        EXPECT_TRUE(Contains(text, std::string("<method name=\"") + method + "\">")) << method;
    // The a{sv} argument with direction in is SetLighting's dictionary.
    EXPECT_TRUE(Contains(text, "type=\"a{sv}\" direction=\"in\"")) << "SetLighting takes a dictionary";

    const QDBusMessage version = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                      {QString::fromLatin1(CControlBus::kInterface), QStringLiteral("Version")});
    ASSERT_EQ(version.type(), QDBusMessage::ReplyMessage) << version.errorMessage().toStdString();
    // Properties.Get answers with the value wrapped in a variant, so it is unwrapped before the
    // comparison.
    EXPECT_EQ(version.arguments().value(0).value<QDBusVariant>().variant().toUInt(), CControlBus::kVersion);
    QDBusConnection::disconnectFromBus(QStringLiteral("introspect-client"));
}

TEST(ControlAlone, WithoutTheProgramTheCommandsOpenTheSimulatedDevicesThemselves)
{
    CTempHome home;
    CPrivateBus emptyBus;  // a session bus on which no program runs
    ASSERT_FALSE(emptyBus.Address().empty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(emptyBus.Address()));
    // Nothing answers on the empty bus, so with VANTOLI_SIMULATE each command opens the simulated
    // keyboard and mouse itself.
    env.insert(QStringLiteral("VANTOLI_SIMULATE"), QStringLiteral("keyboard,mouse"));
    const std::string data = DataFolder();
    auto run = [&](const std::vector<std::string>& args) { return RunProgram(args, env); };

    const SRun list = run({"list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(Contains(list.out, "keyboard") && Contains(list.out, "mouse")) << list.out;
    // Each command is a separate process, yet later ones see the changes of earlier ones, and the
    // final check finds them in the Simulator folder. "0000FF" without # is accepted, and `dpi 2`
    // with no value only selects stage 2.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"set", "keyboard", "mode", "5"},
                                                 {"set", "keyboard", "brightness", "1"},
                                                 {"set", "keyboard", "colour", "0000FF"},
                                                 {"set", "mouse", "dpi", "2"},
                                                 {"export", "keyboard", "profile1", data + "alone.json"},
                                                 {"import", "keyboard", data + "alone.json"},
                                                 {"switch", "keyboard", "alone"}}) {
        const SRun r = run(args);
        EXPECT_EQ(r.status, 0) << args[0] << " " << args[2] << ": " << r.err;
    }
    const SRun light = run({"get", "keyboard", "light"});
    EXPECT_TRUE(Contains(light.out, "mode: 5 ") && Contains(light.out, "brightness: 1 ") &&
                Contains(light.out, "colour: #0000FF"))
        << light.out << light.err;
    const SRun profiles = run({"profiles", "keyboard"});
    EXPECT_EQ(profiles.out, "  profile1\n* alone\n") << profiles.err;
    // Even when working alone, export refuses a path outside the data folder.
    const SRun refused = run({"export", "keyboard", "alone", home.Path() + "/out.json"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_FALSE(fs::exists(home.Path() + "/out.json"));

    // The simulated devices kept what was written to them.
    CSimDemo devices;
    // Reopens the simulated devices from the Simulator folder; 2 devices must start. Byte 1 is the
    // mode, byte 2 the brightness and byte 8 blue. The mouse's byte 12 is 1, which is stage 2
    // counted from 1.
    ASSERT_EQ(devices.Start("keyboard,mouse", GetUserDataPath() + L"Simulator/"), 2);
    const auto block = devices.Device(ESimKind::Keyboard)->Firmware().ReadMemory(ESimMemory::Parameters, 0, 9);
    EXPECT_EQ(block[1], 5);
    EXPECT_EQ(block[2], 1);
    EXPECT_EQ(block[8], 0xFF);
    EXPECT_EQ(devices.Device(ESimKind::Mouse)->Firmware().ReadMemory(ESimMemory::Parameters, 12, 1)[0], 1);
}

TEST(ControlAlone, WhileVantoliRunsInAnotherSessionTheCommandsRefuseAndTouchNoFile)
{
    CTempHome home;
    CPrivateBus emptyBus;  // this session's bus: the program runs on another one
    ASSERT_FALSE(emptyBus.Address().empty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(emptyBus.Address()));
    env.insert(QStringLiteral("VANTOLI_SIMULATE"), QStringLiteral("keyboard"));
    const std::string data = DataFolder();
    // A lock held in this process stands for the program running in another session. Every command
    // must exit 1 with that message.
    CDataFolderLock running;  // what the program in the other session holds
    ASSERT_TRUE(running.Acquire());
    for (const std::vector<std::string>& args : {std::vector<std::string>{"list"},
                                                 {"set", "keyboard", "brightness", "1"},
                                                 {"export", "keyboard", "profile1", data + "x.json"}}) {
        const SRun r = RunProgram(args, env);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_TRUE(Contains(r.err, "Vantoli already runs for this user in another session")) << r.err;
    }
    // The refused commands must create no simulated device files, no keyboard folder and no
    // export.
    EXPECT_FALSE(fs::exists(data + "Simulator"));
    EXPECT_FALSE(fs::exists(data + "keyboard"));
    EXPECT_FALSE(fs::exists(data + "x.json"));

    // Once it has ended the commands work alone again.
    running.Release();
    // After Release, the same command works alone and lists the simulated keyboard.
    const SRun list = RunProgram({"list"}, env);
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(Contains(list.out, "keyboard")) << list.out;
}

// RunCli runs in this process with working alone forbidden. Each bad argument must return 2, print
// its reason and the usage text, and write nothing to stdout.
TEST(ControlCommandLine, BadArgumentsExitTwoWithAReason)
{
    struct SCase {
        std::vector<std::string> args;
        const char* reason;
    };
    const SCase cases[] = {
        {{"get"}, "too few arguments: get <device> light|modes|dpi"},
        {{"get", "keyboard", "volume"}, "\"volume\" is not one of light, modes, dpi"},
        {{"set", "keyboard", "brightness", "high"}, "brightness \"high\" is not a number"},
        {{"set", "keyboard", "colour", "red"}, "colour \"red\" is not of the form #RRGGBB"},
        {{"set", "keyboard", "colour", "#12345G"}, "is not of the form #RRGGBB"},
        {{"set", "keyboard", "mode", "1", "2"}, "set mode takes one value"},
        {{"set", "keyboard", "speed", "1"}, "\"speed\" is not one of mode, brightness, colour, dpi"},
        {{"set", "mouse", "dpi", "6"}, "DPI stage \"6\" is not a number from 1 to 5"},
        {{"set", "mouse", "dpi", "2", "-5"}, "DPI \"-5\" is not a positive number"},
        {{"set", "banana", "mode", "1"}, "\"banana\" is not a device number"},
        {{"profiles", "-1"}, "device number -1 is negative"},
        {{"list", "now"}, "too many arguments: list"},
        {{"export", "keyboard", "profile1"}, "too few arguments: export <device> <profile> <file>"},
    };
    SCliOptions options;
    options.allowAlone = false;
    for (const SCase& c : cases) {
        std::ostringstream out, err;
        EXPECT_EQ(RunCli(c.args, options, out, err), 2) << c.reason;
        EXPECT_TRUE(Contains(err.str(), c.reason)) << err.str();
        EXPECT_TRUE(Contains(err.str(), "Usage: vantoli-cli")) << c.reason;
        EXPECT_EQ(out.str(), "");
    }

    // With nothing to talk to and working alone forbidden: status 1.
    CPrivateBus emptyBus;
    // An empty bus with working alone forbidden is a status 1 failure, not an argument error.
    options.busAddress = emptyBus.Address();
    std::ostringstream out, err;
    EXPECT_EQ(RunCli({"list"}, options, out, err), 1);
    EXPECT_TRUE(Contains(err.str(), "Vantoli is not running")) << err.str();

    // The program itself: the status and the reason on stderr.
    const SRun r = RunProgram({"set", "keyboard", "colour", "red"}, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Contains(r.err, "colour \"red\" is not of the form #RRGGBB")) << r.err;
}

TEST_F(ControlOnTheBus, EachMethodTakesExactlyItsTypesAndRefusalsQuoteValuesAsGiven)
{
    ASSERT_FALSE(m_privateBus.Address().empty());
    OpenOnBus();
    auto& kb = Connect<CPelluxKeyboardDevice>(ESimKind::Keyboard, DeviceTables::kKindKeyboard);
    const uint32_t index = static_cast<uint32_t>(m_wnd->ItemIndexOf(&kb));
    const std::vector<uint8_t> before = Parameters(1, 2);
    CBusCaller caller(m_privateBus.Address());

    const std::string invalidArgs = CControlBus::kErrInvalidArgs;
    struct SCase {
        const char* method;
        QVariantList args;
        std::string error;
        std::string says;
    };
    // The first seven cases are wrong types (kErrInvalidArgs). The next three are integers out of
    // range (kErrInvalidArgument), quoted at full width: 4294967295 and -4294967297 would both
    // read as -1 if cut to 32 bits, and ~0 is 18446744073709551615. An index of 4294967295 names
    // no device. The last four have the wrong signature, and the message gives both the expected
    // one and the one received.
    const SCase cases[] = {
        {"SetLighting", {U(index), Map({{"mode", QStringLiteral("6")}})}, invalidArgs, "\"mode\" must be an integer, not a string"},
        {"SetLighting", {U(index), Map({{"brightness", 2.9}})}, invalidArgs, "must be an integer, not a floating-point number"},
        {"SetLighting", {U(index), Map({{"brightness", true}})}, invalidArgs, "must be an integer, not a boolean"},
        {"SetLighting", {U(index), Map({{"colour", 0x12AB4F}})}, invalidArgs, "\"colour\" must be a string"},
        {"SetLighting", {U(index), Map({{"modeName", 1}})}, invalidArgs, "\"modeName\" must be a string"},
        {"SetLighting", {U(index), Map({{"speed", 1}})}, invalidArgs, "unknown lighting value \"speed\""},
        {"SetLighting", {U(index), Map({{"mode", 5}, {"modeName", QStringLiteral("wave")}})}, invalidArgs, "not both"},
        {"SetLighting", {U(index), Map({{"brightness", QVariant::fromValue(qlonglong(4294967295LL))}})},
         CControlBus::kErrInvalidArgument, "brightness 4294967295 is outside 0..4"},
        {"SetLighting", {U(index), Map({{"brightness", QVariant::fromValue(qlonglong(-4294967297LL))}})},
         CControlBus::kErrInvalidArgument, "brightness -4294967297 is outside 0..4"},
        {"SetLighting", {U(index), Map({{"mode", QVariant::fromValue(~qulonglong(0))}})},
         CControlBus::kErrInvalidArgument, "mode 18446744073709551615 is out of range"},
        {"SetLighting", {U(4294967295u), Map({{"brightness", 1}})}, CControlBus::kErrNoSuchDevice,
         "no connected device has index 4294967295"},
        {"SetLighting", {int(index), Map({{"brightness", 1}})}, invalidArgs, "SetLighting takes (ua{sv}), not (ia{sv})"},
        {"SetDpiStage", {U(index), U(1), 800}, invalidArgs, "SetDpiStage takes (uii), not (uui)"},
        {"GetLighting", {QStringLiteral("0")}, invalidArgs, "GetLighting takes (u), not (s)"},
        {"ListDevices", {U(index)}, invalidArgs, "ListDevices takes (), not (u)"},
    };
    for (const SCase& c : cases) {
        const QDBusMessage reply = caller.Call(c.method, c.args);
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.says;
        EXPECT_EQ(reply.errorName().toStdString(), c.error) << c.says;
        EXPECT_TRUE(Contains(reply.errorMessage().toStdString(), c.says)) << reply.errorMessage().toStdString();
    }
    // None of the refused calls changed the keyboard's mode or brightness.
    EXPECT_EQ(Parameters(1, 2), before) << "nothing refused reached the keyboard";

    // Any integer width is an integer.
    for (const QVariantMap& values : {QVariantMap{{"brightness", QVariant::fromValue(uchar(3))}},
                                      QVariantMap{{"mode", QVariant::fromValue(qlonglong(5))}},
                                      QVariantMap{{"brightness", QVariant::fromValue(ushort(2))}, {"mode", QVariant::fromValue(short(6))}}}) {
        const QDBusMessage reply = caller.Call("SetLighting", {U(index), Map(values)});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    EXPECT_EQ(Parameters(1, 2), (std::vector<uint8_t>{6, 2}));
}

TEST_F(ControlOnTheBus, RefusalsQuoteAtMostTheFirst64CharactersOfAnArgument)
{
    ASSERT_FALSE(m_privateBus.Address().empty());
    OpenOnBus();
    auto& kb = Connect<CPelluxKeyboardDevice>(ESimKind::Keyboard, DeviceTables::kKindKeyboard);
    const uint32_t index = static_cast<uint32_t>(m_wnd->ItemIndexOf(&kb));
    CBusCaller caller(m_privateBus.Address());

    // Text that shows where a quote was cut.
    auto text = [](const std::string& start, size_t size) {
        std::string t = start;
        while (t.size() < size)
            t.push_back(static_cast<char>('0' + t.size() % 10));
        return t;
    };
    // An 8 MiB path: 8 << 20 bytes.
    const std::string huge = text("/", 8 << 20);
    const std::string longName = text("profile", 3000);
    const std::string relative = text("rel", 3000);
    const std::string colour = text("#", 3000);
    const std::string mode = text("mode", 3000);
    // Each of these characters takes 3 bytes in UTF-8, so the text is 2000 characters and 6000
    // bytes.
    const std::string chinese = [] {
        std::string t;
        for (int i = 0; i < 1000; ++i)
            t += "波浪";
        return t;
    }();
    struct SCase {
        const char* method;
        QVariantList args;
        std::string quoted;
    };
    const SCase cases[] = {
        {"ExportProfile", {U(index), QStringLiteral("profile1"), QString::fromStdString(huge)}, huge},
        {"ImportProfile", {U(index), QString::fromStdString(huge)}, huge},
        {"ExportProfile", {U(index), QStringLiteral("profile1"), QString::fromStdString(relative)}, relative},
        {"SwitchProfile", {U(index), QString::fromStdString(longName)}, longName},
        {"SwitchProfile", {U(index), QString::fromStdString(chinese)}, chinese},
        {"SetLighting", {U(index), Map({{"colour", QString::fromStdString(colour)}})}, colour},
        {"SetLighting", {U(index), Map({{"modeName", QString::fromStdString(mode)}})}, mode},
        {"SetLighting", {U(index), Map({{QString::fromStdString(mode), 1}})}, mode},
    };
    for (const SCase& c : cases) {
        const QDBusMessage reply = caller.Call(c.method, c.args);
        ASSERT_EQ(reply.type(), QDBusMessage::ErrorMessage) << c.method;
        const std::string message = reply.errorMessage().toStdString();
        // The error message stays under 400 bytes even for the 8 MiB argument.
        EXPECT_LT(message.size(), 400u) << c.method;
        // The first 64 characters (UTF-8: 64 of them, not 64 bytes), then the cut.
        size_t end = 0;
        // end counts the bytes of the first 64 characters. A lead byte of 0xE0 or more is taken as
        // a 3-byte character and any other byte as 1, which covers the ASCII and Chinese text used
        // here.
        for (int chars = 0; chars < 64; ++chars)
            end += (static_cast<unsigned char>(c.quoted[end]) >= 0xE0) ? 3 : 1;
        // The quote must hold exactly those 64 characters followed by "...".
        EXPECT_TRUE(Contains(message, "\"" + c.quoted.substr(0, end) + "...\"")) << message;
    }
}

TEST_F(ControlOnTheBus, AFloodOfSetCallsIsCoalescedAndTheNewestValuesReachTheDevices)
{
    ASSERT_FALSE(m_privateBus.Address().empty());
    OpenOnBus();
    auto& kb = Connect<CPelluxKeyboardDevice>(ESimKind::Keyboard, DeviceTables::kKindKeyboard);
    CSimDevice* keyboard = m_sim;
    auto& mouse = Connect<CPelluxMouseDevice>(ESimKind::Mouse, DeviceTables::kKindMouse);
    CSimDevice* mouseSim = m_sim;
    const uint32_t kbIndex = static_cast<uint32_t>(m_wnd->ItemIndexOf(&kb));
    const uint32_t mouseIndex = static_cast<uint32_t>(m_wnd->ItemIndexOf(&mouse));
    // The flood alternates between stages 0 and 1, so both must be active.
    ASSERT_TRUE(mouse.DpiStages().size() >= 2 && mouse.DpiStages()[0].StageActive && mouse.DpiStages()[1].StageActive);
    // Sums CommandCount over all 256 codes. The difference from the count taken before is the
    // number of commands the device got during the flood.
    auto commands = [](CSimDevice* d) {
        uint32_t n = 0;
        for (int code = 0; code < 256; ++code)
            n += d->Firmware().CommandCount(static_cast<uint8_t>(code));
        return n;
    };
    const uint32_t kbBefore = commands(keyboard);
    const uint32_t mouseBefore = commands(mouseSim);

    // Sent without waiting for any answer, as a script in a loop would.
    CBusCaller caller(m_privateBus.Address());
    constexpr int kCalls = 1500;
    std::vector<QDBusPendingCall> calls;
    // i % 4 picks the call. 0: brightness i % 5. 1: mode 5 or 6. 2: a colour from (i × 40503)
    // masked to 24 bits, written as #RRGGBB. 3: stage (i / 4) % 2 with DPI value 0.
    for (int i = 0; i < kCalls; ++i) {
        switch (i % 4) {
        case 0: calls.push_back(caller.Send("SetLighting", {U(kbIndex), Map({{"brightness", i % 5}})})); break;
        case 1: calls.push_back(caller.Send("SetLighting", {U(kbIndex), Map({{"mode", 5 + i % 2}})})); break;
        case 2:
            calls.push_back(caller.Send("SetLighting", {U(kbIndex), Map({{"colour", QString::asprintf("#%06X", (i * 40503) & 0xFFFFFF)}})}));
            break;
        default: calls.push_back(caller.Send("SetDpiStage", {U(mouseIndex), (i / 4) % 2, 0})); break;
        }
    }
    // The newest of each: brightness 1498 % 5, mode of 1497, colour of 1498, stage of 1499.
    calls.push_back(caller.Send("SetLighting", {U(kbIndex), Map({{"brightness", 1}})}));
    calls.push_back(caller.Send("SetLighting", {U(kbIndex), Map({{"colour", QStringLiteral("#12AB4F")}})}));
    ASSERT_TRUE(PumpUntil([&] { return std::all_of(calls.begin(), calls.end(), [](const QDBusPendingCall& c) { return c.isFinished(); }); },
                          60000));
    int errors = 0;
    for (const QDBusPendingCall& c : calls)
        errors += c.isError() ? 1 : 0;
    EXPECT_EQ(errors, 0) << calls.front().error().message().toStdString();

    // The last i below 1500 with i % 4 == 1 is 1497, so mode 5 + 1 = 6. The last with i % 4 == 3
    // is 1499, and 1499 / 4 = 374 is even, so stage 0.
    const int mode = 5 + 1497 % 2;
    const int stage = (1499 / 4) % 2;
    EXPECT_EQ(keyboard->Firmware().ReadMemory(ESimMemory::Parameters, 1, 2), (std::vector<uint8_t>{static_cast<uint8_t>(mode), 1}));
    EXPECT_EQ(keyboard->Firmware().ReadMemory(ESimMemory::Parameters, 6, 3), (std::vector<uint8_t>{0x12, 0xAB, 0x4F}));
    EXPECT_EQ(Get<CProgressUI>(&kb, L"deng_light_slider", L"Progress")->GetValue(), 1);
    EXPECT_EQ(mouse.ActiveDpiStage(), stage);
    EXPECT_EQ(mouseSim->Firmware().ReadMemory(ESimMemory::Parameters, 12, 1)[0], stage);
    const Json::Value light = CJsonFile().ReadJsonValue(kb.GetProfileFileName())["Device"][0]["LightInfo"];
    EXPECT_EQ(light["SelectItem"].asInt(), mode);
    EXPECT_EQ(light["Light"].asInt(), 1);
    EXPECT_EQ(light["Blue"].asInt(), 0x4F);
    // Each call applied on its own writes to the device at least once; the
    // devices saw a small part of that.
    EXPECT_LT(commands(keyboard) - kbBefore, static_cast<uint32_t>(kCalls / 4));
    EXPECT_LT(commands(mouseSim) - mouseBefore, static_cast<uint32_t>(kCalls / 8));
}

TEST_F(ControlOnTheBus, ACallSentAsTheWindowOpensWaitsForTheDevicesPresentAtStart)
{
    ASSERT_FALSE(m_privateBus.Address().empty());
    m_sim = &Add(ESimKind::Keyboard);
    // A slow keyboard: its first read takes a while after the window is up.
    SSimFault slow;
    slow.kind = ESimFault::Delay;
    slow.reports = 0;
    slow.delayMs = 25;
    m_sim->Firmware().ArmFault(slow);
    ASSERT_TRUE(m_sim->PlugCable());
    SShellOptions options;
    options.sessionBus = m_privateBus.Address();
    options.useSystemBus = false;
    m_wnd = std::make_unique<CMainWnd>(options);
    m_wnd->SetUseUdev(false);
    ASSERT_TRUE(m_wnd->CreateMainWindow());

    // As soon as the name is there, while the keyboard is still being found.
    CBusCaller caller(m_privateBus.Address());
    // Waits only for the service name, then asserts no device has connected yet; otherwise the
    // test could not show that the call waited.
    ASSERT_TRUE(PumpUntil(
        [&] { return caller.Bus().interface()->isServiceRegistered(QString::fromLatin1(CControlBus::kServiceName)).value(); }, 5000));
    for (CDeviceOptionUI* item : m_wnd->DeviceItems())
        ASSERT_FALSE(item->HasConnected()) << "too late to tell";
    // ListDevices, sent while the keyboard is still being found, must still list that keyboard.
    QDBusPendingCall list = caller.Send("ListDevices", {});
    ASSERT_TRUE(PumpUntil([&] { return list.isFinished(); }, 15000));
    ASSERT_FALSE(list.isError()) << list.error().message().toStdString();
    const auto devices = qdbus_cast<QList<QVariantMap>>(list.reply().arguments().value(0));
    ASSERT_EQ(devices.size(), 1);
    EXPECT_EQ(devices[0].value(QStringLiteral("kind")).toString(), QStringLiteral("keyboard"));
    const uint32_t index = devices[0].value(QStringLiteral("index")).toUInt();

    const QDBusMessage set = caller.Call("SetLighting", {U(index), Map({{"modeName", QStringLiteral("Wave")}})});
    EXPECT_EQ(set.type(), QDBusMessage::ReplyMessage) << set.errorMessage().toStdString();
    // The mode name "Wave" selects mode 1, stored at byte 1.
    EXPECT_EQ(Parameters(1, 1)[0], 1);
}

TEST_F(ControlOnTheBus, ModeNamesAreTheSameEnglishWordsWhateverLanguageTheWindowShows)
{
    ASSERT_FALSE(m_privateBus.Address().empty());
    OpenOnBus();
    auto& kb = Connect<CPelluxKeyboardDevice>(ESimKind::Keyboard, DeviceTables::kKindKeyboard);
    struct SCase {
        int language;       // 0 Simplified Chinese, 1 English
        const char* given;
        int mode;
    };
    // The cases expect case to be ignored and "-", " " and "_" to match one another, in either
    // window language. Mode 27 and mode 18 check names beyond the first few.
    for (const SCase& c : {SCase{0, "Wave", 1}, SCase{0, "wide-wave", 2}, SCase{1, "WIDE WAVE", 2}, SCase{1, "four-colour-blink", 27},
                           SCase{0, "ring_wave", 18}}) {
        m_wnd->SwitchLanguage(c.language);
        Pump();
        ASSERT_EQ(m_wnd->GetLanguageIndex(), c.language);
        const SRun set = Run({"set", "keyboard", "mode", c.given});
        EXPECT_EQ(set.status, 0) << c.given << ": " << set.err;
        EXPECT_EQ(kb.LightRecord().SelectItem, c.mode) << c.given;
        EXPECT_EQ(Parameters(1, 1)[0], c.mode) << c.given;

        // The names `set` takes, the window's own after them where they differ.
        const SRun modes = Run({"get", "keyboard", "modes"});
        EXPECT_EQ(modes.status, 0) << modes.err;
        // The window's own name for wide wave in the current language. The expected line adds it
        // only for language 0 and ends with "  *" when mode 2 is the current one.
        const std::string shown = ToUtf8(m_wnd->TranslateKey(L"light_mode_wide_wave"));
        const std::string line =
            "\n2  wide-wave" + (c.language == 0 ? "  " + shown : std::string()) + (c.mode == 2 ? "  *" : "") + "\n";
        EXPECT_TRUE(Contains(modes.out, line)) << modes.out;
        EXPECT_TRUE(Contains(modes.out, "\n6  static")) << modes.out;
        EXPECT_FALSE(Contains(modes.out, "user-effect")) << "a hidden mode is not offered";
    }

    // A name the device has no mode for is refused with status 2.
    const SRun refused = Run({"set", "keyboard", "mode", "Breath"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(Contains(refused.err, "\"Breath\" is not a light mode of this device")) << refused.err;
}

// The program as a user starts it: a command sent the moment the program's
// name appears on the bus succeeds.
TEST(ControlAtStart, ACommandSentAsSoonAsTheNameAppearsIsCarriedOut)
{
    // The real program runs as a process with a private session bus, a system bus address that
    // leads nowhere, the offscreen platform, and a simulated keyboard.
    CTempHome home;
    CPrivateBus bus;
    ASSERT_FALSE(bus.Address().empty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(bus.Address()));
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/vantoli-test-system-bus"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VANTOLI_SIMULATE"), QStringLiteral("keyboard"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VANTOLI_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(5000));

    CBusCaller watcher(bus.Address());
    ASSERT_TRUE(PumpUntil([&] { return watcher.Bus().interface()->isServiceRegistered(QString::fromLatin1(CControlBus::kServiceName)).value(); },
                          15000));
    // VANTOLI_SIMULATE is removed for the commands, so they act through the running program
    // instead of opening the keyboard themselves.
    env.remove(QStringLiteral("VANTOLI_SIMULATE"));
    const SRun set = RunProgram({"set", "keyboard", "mode", "wave"}, env);
    EXPECT_EQ(set.status, 0) << set.err;
    const SRun light = RunProgram({"get", "keyboard", "light"}, env);
    EXPECT_TRUE(Contains(light.out, "mode: 1 wave\n")) << light.out << light.err;

    // The program must end cleanly, with exit code 0, when terminated.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
}
