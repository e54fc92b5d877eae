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
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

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
    if (!p.waitForStarted(5000))
        return r;
    PumpUntil([&p] { return p.state() == QProcess::NotRunning; }, 30000);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(2000);
        return r;
    }
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

std::string DataFolder() { return ToUtf8(GetUserDataPath()); }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The main window on the simulated bus, with its control interface on a
// private session bus.
class ControlOnTheBus : public CDemoWindowTest<CMainWnd> {
protected:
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
        m_sim = &Add(kind);
        EXPECT_TRUE(m_sim->PlugCable());
        EXPECT_TRUE(PumpUntil([&] { return m_wnd->HasShownDevice(); }, 5000));
        Pump(1000);
        return *static_cast<Device*>(m_wnd->Devices(kindIndex).at(0));
    }
    QProcessEnvironment Env() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromStdString(m_privateBus.Address()));
        env.remove(QStringLiteral("VANTOLI_SIMULATE"));
        return env;
    }
    SRun Run(const std::vector<std::string>& args, const std::string& folder = {}) { return RunProgram(args, Env(), folder); }
    template <typename T>
    T* Get(CControlUI* page, const wchar_t* name, const wchar_t* iface)
    {
        CControlUI* c = m_wnd->GetPaintManager()->FindSubControlByName(page, name);
        return c ? static_cast<T*>(c->GetInterface(iface)) : nullptr;
    }
    std::vector<uint8_t> Parameters(size_t offset, size_t length)
    {
        return m_sim->Firmware().ReadMemory(ESimMemory::Parameters, offset, length);
    }

    CPrivateBus m_privateBus;
    CSimDevice* m_sim = nullptr;
};

}  // namespace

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
    EXPECT_EQ(Get<CColorPaletteUI>(&kb, L"deng_Color_Pallet", L"ColorPalette")->GetSelectColor(), 0xFF12AB4Fu);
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
    for (const SCase& c : refused) {
        const SRun r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.reason;
        EXPECT_TRUE(Contains(r.err, c.reason)) << r.err;
    }
    EXPECT_EQ(Parameters(1, 2), (std::vector<uint8_t>{5, 2}));
}

TEST_F(ControlOnTheBus, ADpiStageSetFromTheCommandLineBecomesTheMousesActiveStage)
{
    ASSERT_FALSE(m_privateBus.Address().empty());
    OpenOnBus();
    auto& mouse = Connect<CPelluxMouseDevice>(ESimKind::Mouse, DeviceTables::kKindMouse);
    ASSERT_NE(mouse.ActiveDpiStage(), 2);
    const SDpiScale scale = mouse.SettingPanel().Scale();
    const int position = scale.PositionOf(2000);

    const SRun r = Run({"set", "mouse", "dpi", "3", "2000"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(mouse.ActiveDpiStage(), 2);
    EXPECT_EQ(m_wnd->FindSelectedDevice(), &mouse) << "the window shows the mouse it changed";
    EXPECT_TRUE(Get<COptionUI>(&mouse, L"DPI_select_check_2", L"Option")->IsSelected());
    EXPECT_EQ(Get<CControlUI>(&mouse, L"DPI_edit_2", L"Edit")->GetText(), std::to_wstring(scale.DpiOf(position)));
    // The mouse's page: active stage, and stage 2's X position.
    EXPECT_EQ(Parameters(12, 1)[0], 2);
    EXPECT_EQ(Parameters(14 + 18 + 2, 2), (std::vector<uint8_t>{static_cast<uint8_t>(position), static_cast<uint8_t>(position >> 8)}));

    const SRun get = Run({"get", "mouse", "dpi"});
    EXPECT_EQ(get.status, 0) << get.err;
    EXPECT_TRUE(Contains(get.out, "stage 3: " + std::to_string(scale.DpiOf(position)) + " DPI (active)")) << get.out;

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
    const std::string file = DataFolder() + "exported.json";
    const SRun exported = Run({"export", "keyboard", "profile1", file});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const Json::Value doc = CJsonFile().ReadJsonValue(FromUtf8(file));
    EXPECT_EQ(doc["profilename"].asString(), "profile1");
    EXPECT_EQ(doc["Device"][0]["LightInfo"]["Light"].asInt(), 1);
    ASSERT_EQ(Run({"set", "keyboard", "brightness", "3"}).status, 0);

    // A relative name is the caller's folder.
    const SRun imported = Run({"import", "keyboard", "exported.json"}, DataFolder());
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "imported as \"exported\"\n");
    auto* combo = Get<CComboUI>(&kb, L"device_profile_combo", L"Combo");
    ASSERT_EQ(combo->GetCount(), 2);
    EXPECT_EQ(combo->GetItemAt(1)->GetText(), L"exported");

    const SRun switched = Run({"switch", "keyboard", "EXPORTED"});
    ASSERT_EQ(switched.status, 0) << switched.err;
    EXPECT_EQ(panel->List().GetCurSel(), 1);
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(kb.LightRecord().Light, 1);
    EXPECT_EQ(Parameters(2, 1)[0], 1) << "the keyboard got the switched-to profile";
    EXPECT_EQ(Get<CProgressUI>(&kb, L"deng_light_slider", L"Progress")->GetValue(), 1);

    const SRun profiles = Run({"profiles", "keyboard"});
    EXPECT_EQ(profiles.status, 0) << profiles.err;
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
    fs::create_symlink(outside + "/linked.json", data + "link.json");
    fs::create_directory_symlink(outside, data + "linkdir");
    const std::string inTmp = "/tmp/vantoli-cli-refused-" + std::to_string(::getpid()) + ".json";

    struct SCase {
        std::string path;
        std::string folder;   // the caller's working folder
        const char* reason;
        std::string mustNotExist;
    };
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
        EXPECT_FALSE(fs::exists(fs::symlink_status(c.mustNotExist))) << c.mustNotExist;
    }

    // Reading from outside is refused as well, also through a link.
    CJsonFile().WriteJsonValue(FromUtf8(outside + "/other.json"),
                               CJsonFile().ReadJsonValue(kb.GetProfileFileName()));
    fs::create_symlink(outside + "/other.json", data + "other.json");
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
    call.setArguments({QVariant::fromValue(static_cast<uint>(m_wnd->ItemIndexOf(&kb))),
                       QStringLiteral("profile1"), QStringLiteral("/tmp/x")});
    const QDBusMessage reply = client.call(call, QDBus::BlockWithGui, 5000);
    EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(reply.errorName().toStdString(), CControlBus::kErrPathRefused);
    QDBusConnection::disconnectFromBus(QStringLiteral("control-test-client"));
}

TEST_F(ControlOnTheBus, ExportWritesOnlyNewFilesOrEarlierExportsNeverTheProgramsOwn)
{
    ASSERT_FALSE(m_privateBus.Address().empty());
    OpenOnBus();
    auto& kb = Connect<CPelluxKeyboardDevice>(ESimKind::Keyboard, DeviceTables::kKindKeyboard);
    const std::string data = DataFolder();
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
    const QDBusMessage xml = call(QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"), {});
    ASSERT_EQ(xml.type(), QDBusMessage::ReplyMessage) << xml.errorMessage().toStdString();
    const std::string text = xml.arguments().value(0).toString().toStdString();
    EXPECT_TRUE(Contains(text, "<interface name=\"org.vantoli.Vantoli.Control1\">")) << text;
    EXPECT_TRUE(Contains(text, "<property name=\"Version\" type=\"u\" access=\"read\"")) << text;
    for (const char* method : {"ListDevices", "GetLighting", "SetLighting", "GetDpiStage", "SetDpiStage", "ListProfiles",
                               "SwitchProfile", "ExportProfile", "ImportProfile"})
        EXPECT_TRUE(Contains(text, std::string("<method name=\"") + method + "\">")) << method;
    EXPECT_TRUE(Contains(text, "type=\"a{sv}\" direction=\"in\"")) << "SetLighting takes a dictionary";

    const QDBusMessage version = call(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                      {QString::fromLatin1(CControlBus::kInterface), QStringLiteral("Version")});
    ASSERT_EQ(version.type(), QDBusMessage::ReplyMessage) << version.errorMessage().toStdString();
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
    env.insert(QStringLiteral("VANTOLI_SIMULATE"), QStringLiteral("keyboard,mouse"));
    const std::string data = DataFolder();
    auto run = [&](const std::vector<std::string>& args) { return RunProgram(args, env); };

    const SRun list = run({"list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(Contains(list.out, "keyboard") && Contains(list.out, "mouse")) << list.out;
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
    const SRun refused = run({"export", "keyboard", "alone", home.Path() + "/out.json"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_FALSE(fs::exists(home.Path() + "/out.json"));

    // The simulated devices kept what was written to them.
    CSimDemo devices;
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
    CDataFolderLock running;  // what the program in the other session holds
    ASSERT_TRUE(running.Acquire());
    for (const std::vector<std::string>& args : {std::vector<std::string>{"list"},
                                                 {"set", "keyboard", "brightness", "1"},
                                                 {"export", "keyboard", "profile1", data + "x.json"}}) {
        const SRun r = RunProgram(args, env);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_TRUE(Contains(r.err, "Vantoli already runs for this user in another session")) << r.err;
    }
    EXPECT_FALSE(fs::exists(data + "Simulator"));
    EXPECT_FALSE(fs::exists(data + "keyboard"));
    EXPECT_FALSE(fs::exists(data + "x.json"));

    // Once it has ended the commands work alone again.
    running.Release();
    const SRun list = RunProgram({"list"}, env);
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(Contains(list.out, "keyboard")) << list.out;
}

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
    options.busAddress = emptyBus.Address();
    std::ostringstream out, err;
    EXPECT_EQ(RunCli({"list"}, options, out, err), 1);
    EXPECT_TRUE(Contains(err.str(), "Vantoli is not running")) << err.str();

    // The program itself: the status and the reason on stderr.
    const SRun r = RunProgram({"set", "keyboard", "colour", "red"}, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Contains(r.err, "colour \"red\" is not of the form #RRGGBB")) << r.err;
}
