#include "app/ControlBus.h"

#include "app/MainWnd.h"
#include "devices/DeviceOptionUI.h"
#include "devices/PelluxUSBDevice.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "devices/mouse/PelluxMouseDevice.h"
#include "panels/DeviceProfileUI.h"
#include "panels/LightControlUI.h"
#include "panels/MouseSettingPanel.h"
#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonAccess.h"
#include "profiles/JsonFile.h"
#include "ui/ColorPalette.h"
#include "ui/Combo.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

SControlError Error(const char* name, std::string message) { return {name, std::move(message)}; }

// The mode list a device's light panel offers: language keys and whether each
// mode is offered. The same two sources the panel fills its drop-down from.
void ModeList(CPelluxUSBDevice& device, std::vector<std::wstring>& keys, std::vector<bool>& visible)
{
    if (auto* kb = static_cast<CPelluxKeyboardDevice*>(device.GetInterface(L"PelluxKeyboardDevice"));
        kb && !kb->LightModeNames().empty()) {
        keys = kb->LightModeNames();
        visible = kb->LightModeVisible();
        return;
    }
    const int kind = CLightControlUI::KindOfModel(device.ModelCode());
    const Json::Value doc = CJsonFile().ReadJsonValue(GetDefaultDataPath() + L"default_light.json");
    const Json::Value& lists = JsonMember(doc, "DefaultLightName");
    const auto m = static_cast<Json::ArrayIndex>(CLightControlUI::ModeListOfKind(kind));
    if (lists.isArray() && m < lists.size() && lists[m].isArray())
        for (const Json::Value& e : lists[m]) {
            keys.push_back(FromUtf8(JsonToString(JsonMember(e, "LightName"))));
            visible.push_back(JsonToInt(JsonMember(e, "visible")) != 0);
        }
}

template <typename T>
T* Child(CPelluxUSBDevice& device, const wchar_t* name, const wchar_t* iface)
{
    CPaintManagerUI* pm = device.GetManager();
    CControlUI* c = pm ? pm->FindSubControlByName(&device, name) : nullptr;
    return c ? static_cast<T*>(c->GetInterface(iface)) : nullptr;
}

bool IsInside(const std::string& path, const std::string& root)
{
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

std::string RealPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

}  // namespace

// ---- the bus side -----------------------------------------------------------

// The exported object. Arguments are checked by the service; its errors go
// back as D-Bus errors of the same names.
class CControlAdaptor : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vantoli.Vantoli.Control1")
    Q_PROPERTY(uint Version READ Version)
public:
    explicit CControlAdaptor(CControlBus& service) : m_service(service) {}
    uint Version() const { return CControlBus::kVersion; }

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
                Refused(Error(CControlBus::kErrInvalidArgument,
                              "unknown lighting value \"" + key.toStdString() + "\" (mode, brightness, colour)"));
                return;
            }
            if (!ok) {
                Refused(Error(CControlBus::kErrInvalidArgument, "lighting value \"" + key.toStdString() +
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
        setDelayedReply(true);
        QDBusMessage call = message();
        QDBusConnection bus = connection();
        m_service.SwitchProfile(Index(device), profile.toStdString(), [call, bus](const SControlError& e) mutable {
            bus.send(e ? call.createErrorReply(QString::fromStdString(e.name), QString::fromStdString(e.message))
                       : call.createReply());
        });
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
    static int Index(uint device) { return device > static_cast<uint>(INT_MAX) ? -1 : static_cast<int>(device); }
    bool Refused(const SControlError& e)
    {
        if (!e)
            return false;
        sendErrorReply(QString::fromStdString(e.name), QString::fromStdString(e.message));
        return true;
    }

    CControlBus& m_service;
};

struct CControlBus::SBus {
    QString connectionName;
    bool ownConnection = false;
    std::unique_ptr<CControlAdaptor> adaptor;
    QObject timers;   // parent of pending switch checks
};

namespace {
std::atomic<int> g_connections{0};
}

CControlBus::CControlBus(CMainWnd& wnd) : m_wnd(wnd), m_bus(std::make_unique<SBus>()) {}

CControlBus::~CControlBus() { Stop(); }

bool CControlBus::Start(const std::string& busAddress)
{
    Stop();
    qDBusRegisterMetaType<QList<QVariantMap>>();
    qDBusRegisterMetaType<QList<bool>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!busAddress.empty()) {
        m_bus->connectionName = QStringLiteral("vantoli-control-%1").arg(++g_connections);
        bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress), m_bus->connectionName);
        m_bus->ownConnection = true;
    } else {
        m_bus->connectionName = bus.name();
    }
    if (!bus.isConnected()) {
        DebugTrace("control interface: no session bus");
        Stop();
        return false;
    }
    m_bus->adaptor = std::make_unique<CControlAdaptor>(*this);
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), m_bus->adaptor.get(),
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)) {
        DebugTrace("control interface: the object path is taken");
        Stop();
        return false;
    }
    // The single-instance check owns the name on the same connection in the
    // program; elsewhere (tests) this connection takes it.
    const QString service = QString::fromLatin1(kServiceName);
    if (bus.interface()->serviceOwner(service).value() != bus.baseService()) {
        const auto reply = bus.interface()->registerService(service, QDBusConnectionInterface::DontQueueService,
                                                            QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered)
            DebugTrace("control interface: the name belongs to another program");
    }
    return true;
}

void CControlBus::Stop()
{
    if (!m_bus->adaptor)
        return;
    QDBusConnection bus(m_bus->connectionName);
    bus.unregisterObject(QString::fromLatin1(kObjectPath));
    if (m_bus->ownConnection)
        QDBusConnection::disconnectFromBus(m_bus->connectionName);
    m_bus->adaptor.reset();
    m_bus->ownConnection = false;
}

// ---- the service ------------------------------------------------------------

const char* CControlBus::KindName(int kindIndex)
{
    switch (kindIndex) {
    case DeviceTables::kKindKeyboard: return "keyboard";
    case DeviceTables::kKindMouse: return "mouse";
    case DeviceTables::kKindMousePad: return "mousepad";
    case DeviceTables::kKindHeadset: return "headset";
    default: return "unknown";
    }
}

std::vector<SControlDevice> CControlBus::ListDevices()
{
    std::vector<SControlDevice> list;
    const auto& items = m_wnd.DeviceItems();
    for (size_t i = 0; i < items.size(); ++i) {
        CPelluxUSBDevice* d = items[i]->GetDevice();
        if (!items[i]->IsShown() || !d)
            continue;
        SControlDevice e;
        e.index = static_cast<int>(i);
        e.kind = KindName(d->KindIndex());
        e.connection = d->Channel().IsReceiverMode() ? "receiver" : "cable";
        e.model = d->ModelCode();
        e.selected = items[i]->IsSelected();
        list.push_back(std::move(e));
    }
    return list;
}

CPelluxUSBDevice* CControlBus::Device(int index, SControlError& error)
{
    const auto& items = m_wnd.DeviceItems();
    if (index < 0 || static_cast<size_t>(index) >= items.size() || !items[static_cast<size_t>(index)]->IsShown() ||
        !items[static_cast<size_t>(index)]->GetDevice()) {
        error = Error(kErrNoSuchDevice, "no connected device has index " + std::to_string(index));
        return nullptr;
    }
    return items[static_cast<size_t>(index)]->GetDevice();
}

void CControlBus::SelectDevice(CPelluxUSBDevice& device)
{
    CDeviceOptionUI* item = device.DeviceItem();
    if (item && !item->IsSelected())
        item->Select(true);
}

SControlError CControlBus::GetLighting(int index, SControlLighting& out)
{
    SControlError e;
    CPelluxUSBDevice* device = Device(index, e);
    if (!device)
        return e;
    if (!CLightControlUI::Of(device))
        return Error(kErrNotSupported, "this device has no lighting");
    const LightRecord& r = device->LightRecord();
    out.mode = r.SelectItem;
    out.brightness = r.Light;
    out.brightnessMax = CLightControlUI::kLevelMax;
    out.speed = r.Speed;
    out.multiColour = r.MultiColor != 0;
    out.colour = uint32_t(r.Red) << 16 | uint32_t(r.Green) << 8 | r.Blue;
    std::vector<std::wstring> keys;
    std::vector<bool> visible;
    ModeList(*device, keys, visible);
    for (size_t i = 0; i < keys.size(); ++i)
        out.modeNames.push_back(i < visible.size() && visible[i] ? ToUtf8(m_wnd.TranslateKey(keys[i])) : std::string());
    return {};
}

SControlError CControlBus::SetLighting(int index, const SControlLightingChange& change)
{
    SControlError e;
    CPelluxUSBDevice* device = Device(index, e);
    if (!device)
        return e;
    CLightControlUI* panel = CLightControlUI::Of(device);
    if (!panel)
        return Error(kErrNotSupported, "this device has no lighting");
    if (!change.mode && !change.brightness && !change.colour)
        return Error(kErrInvalidArgument, "nothing to change: give a mode, a brightness or a colour");

    // Every value is checked before anything changes.
    auto* combo = Child<CComboUI>(*device, L"light_combo_modeSelect", L"Combo");
    auto* slider = Child<CProgressUI>(*device, L"deng_light_slider", L"Progress");
    auto* palette = Child<CColorPaletteUI>(*device, L"deng_Color_Pallet", L"ColorPalette");
    if (change.mode) {
        std::vector<std::wstring> keys;
        std::vector<bool> visible;
        ModeList(*device, keys, visible);
        const int m = *change.mode;
        if (m < 0 || static_cast<size_t>(m) >= keys.size() || static_cast<size_t>(m) >= visible.size() || !visible[static_cast<size_t>(m)])
            return Error(kErrInvalidArgument, "mode " + std::to_string(m) + " is not one of this device's modes");
        if (!combo || m >= combo->GetCount())
            return Error(kErrFailed, "the device page has no mode list");
    }
    if (change.brightness) {
        if (!slider)
            return Error(kErrFailed, "the device page has no brightness slider");
        if (*change.brightness < slider->GetMinValue() || *change.brightness > slider->GetMaxValue())
            return Error(kErrInvalidArgument, "brightness " + std::to_string(*change.brightness) + " is outside " +
                                                  std::to_string(slider->GetMinValue()) + ".." +
                                                  std::to_string(slider->GetMaxValue()));
    }
    std::optional<uint32_t> colour;
    if (change.colour) {
        colour = ParseColour(*change.colour);
        if (!colour)
            return Error(kErrInvalidArgument, "colour \"" + *change.colour + "\" is not of the form #RRGGBB");
        if (!palette)
            return Error(kErrFailed, "the device page has no colour palette");
    }

    // Each value as the user would give it: the control changes and raises
    // its notification, which the main window routes to the lighting handler.
    CPaintManagerUI* pm = device->GetManager();
    if (change.mode && combo->GetCurSel() != *change.mode)
        combo->SelectItem(*change.mode, true);
    if (change.brightness) {
        slider->SetValue(*change.brightness);
        pm->SendNotify(slider, L"valuechanged");
    }
    if (colour) {
        palette->SetSelectColor(0xFF000000u | *colour);
        pm->SendNotify(palette, L"colorchanged", static_cast<WPARAM>(0xFF000000u | *colour));
    }
    const LightRecord& r = device->LightRecord();
    if ((change.mode && r.SelectItem != *change.mode) || (change.brightness && r.Light != *change.brightness) ||
        (colour && (uint32_t(r.Red) << 16 | uint32_t(r.Green) << 8 | r.Blue) != *colour))
        return Error(kErrFailed, "the device did not take the change");
    return {};
}

SControlError CControlBus::GetDpi(int index, SControlDpi& out)
{
    SControlError e;
    CPelluxUSBDevice* device = Device(index, e);
    if (!device)
        return e;
    auto* mouse = static_cast<CPelluxMouseDevice*>(device->GetInterface(L"PelluxMouseDevice"));
    if (!mouse)
        return Error(kErrNotSupported, "only a mouse has DPI stages");
    const SDpiScale scale = mouse->SettingPanel().Scale();
    out.active = mouse->ActiveDpiStage();
    for (const DpiStage& s : mouse->DpiStages()) {
        out.dpi.push_back(scale.DpiOf(s.StageDPIX));
        out.enabled.push_back(s.StageActive != 0);
    }
    out.lowest = scale.DpiOf(0);
    out.highest = scale.HighestDpi();
    return {};
}

SControlError CControlBus::SetDpiStage(int index, int stage, int dpi)
{
    SControlError e;
    CPelluxUSBDevice* device = Device(index, e);
    if (!device)
        return e;
    auto* mouse = static_cast<CPelluxMouseDevice*>(device->GetInterface(L"PelluxMouseDevice"));
    if (!mouse)
        return Error(kErrNotSupported, "only a mouse has DPI stages");
    const auto& stages = mouse->DpiStages();
    if (stage < 0 || stage >= CMouseSettingPanel::kStages || static_cast<size_t>(stage) >= stages.size())
        return Error(kErrInvalidArgument, "stage " + std::to_string(stage) + " does not exist (0.." +
                                              std::to_string(std::min<size_t>(stages.size(), CMouseSettingPanel::kStages) - 1) + ")");
    if (stages[static_cast<size_t>(stage)].StageActive == 0)
        return Error(kErrInvalidArgument, "stage " + std::to_string(stage) + " is switched off");
    const SDpiScale scale = mouse->SettingPanel().Scale();
    if (dpi != 0 && (dpi < scale.DpiOf(0) || dpi > scale.HighestDpi()))
        return Error(kErrInvalidArgument, "DPI " + std::to_string(dpi) + " is outside " + std::to_string(scale.DpiOf(0)) +
                                              ".." + std::to_string(scale.HighestDpi()));
    const std::wstring n = std::to_wstring(stage);
    auto* edit = Child<CControlUI>(*device, (L"DPI_edit_" + n).c_str(), L"Edit");
    auto* select = Child<COptionUI>(*device, (L"DPI_select_check_" + n).c_str(), L"Option");
    if ((dpi != 0 && !edit) || !select)
        return Error(kErrFailed, "the mouse page has no controls for stage " + std::to_string(stage));

    // The mouse settings act on the selected device, as after a click on it.
    SelectDevice(*device);
    CPaintManagerUI* pm = device->GetManager();
    if (dpi != 0) {
        edit->SetText(std::to_wstring(dpi));
        pm->SendNotify(edit, L"killfocus");
    }
    if (!select->IsSelected())
        select->Selected(true);
    if (mouse->ActiveDpiStage() != stage)
        return Error(kErrFailed, "the mouse did not take the stage");
    return {};
}

SControlError CControlBus::ListProfiles(int index, SControlProfiles& out)
{
    SControlError e;
    CPelluxUSBDevice* device = Device(index, e);
    if (!device)
        return e;
    CDeviceProfileUI* panel = CMainWnd::ProfilePanelOf(device);
    if (!panel)
        return Error(kErrNotSupported, "this device has no profiles");
    for (const std::wstring& n : panel->List().GetProfileNames())
        out.names.push_back(ToUtf8(n));
    out.selected = panel->List().GetCurSel();
    return {};
}

namespace {

int FindProfile(CDeviceProfileUI& panel, const std::string& name)
{
    const std::wstring wanted = FromUtf8(name);
    const auto& names = panel.List().GetProfileNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (CProfileList::SameName(names[i], wanted))
            return static_cast<int>(i);
    return -1;
}

}  // namespace

void CControlBus::SwitchProfile(int index, const std::string& profile, std::function<void(const SControlError&)> done)
{
    SControlError e;
    CPelluxUSBDevice* device = Device(index, e);
    CDeviceProfileUI* panel = device ? CMainWnd::ProfilePanelOf(device) : nullptr;
    if (device && !panel)
        e = Error(kErrNotSupported, "this device has no profiles");
    const int target = panel ? FindProfile(*panel, profile) : -1;
    if (panel && target < 0)
        e = Error(kErrNoSuchProfile, "no profile is named \"" + profile + "\"");
    auto* combo = panel ? Child<CComboUI>(*device, L"device_profile_combo", L"Combo") : nullptr;
    if (!e && !combo)
        e = Error(kErrFailed, "the device page has no profile list");
    if (e || panel->List().GetCurSel() == target) {
        done(e);
        return;
    }
    // A pick in the drop-down, as the user makes it; the panel binds it when
    // its switch timer fires.
    SelectDevice(*device);
    combo->SelectItem(target, true);
    auto* timer = new QTimer(&m_bus->timers);
    auto waited = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, waited, panel, target, done = std::move(done)] {
        *waited += 50;
        const bool bound = panel->List().GetCurSel() == target;
        if (!bound && *waited < 5000)
            return;
        timer->stop();
        timer->deleteLater();
        done(bound ? SControlError{} : Error(kErrFailed, "the profile was not bound"));
    });
    timer->start(50);
}

SControlError CControlBus::ExportProfile(int index, const std::string& profile, const std::string& path)
{
    SControlError e;
    CPelluxUSBDevice* device = Device(index, e);
    if (!device)
        return e;
    CDeviceProfileUI* panel = CMainWnd::ProfilePanelOf(device);
    if (!panel)
        return Error(kErrNotSupported, "this device has no profiles");
    const int n = FindProfile(*panel, profile);
    if (n < 0)
        return Error(kErrNoSuchProfile, "no profile is named \"" + profile + "\"");
    std::string resolved;
    if (SControlError refused = CheckDataPath(path, true, resolved))
        return refused;
    if (panel->List().ExportProfile(n, FromUtf8(resolved)) != 1)
        return Error(kErrFailed, "the profile could not be written to " + resolved);
    return {};
}

SControlError CControlBus::ImportProfile(int index, const std::string& path, std::string& newName)
{
    SControlError e;
    CPelluxUSBDevice* device = Device(index, e);
    if (!device)
        return e;
    CDeviceProfileUI* panel = CMainWnd::ProfilePanelOf(device);
    if (!panel)
        return Error(kErrNotSupported, "this device has no profiles");
    std::string resolved;
    if (SControlError refused = CheckDataPath(path, false, resolved))
        return refused;
    // The panel ignores what is not a profile document; the caller hears why.
    const Json::Value doc = CJsonFile().ReadJsonValue(FromUtf8(resolved));
    if (!doc.isObject() || !doc.isMember("profilename") || !doc.isMember("profileUUID"))
        return Error(kErrInvalidArgument, resolved + " is not a profile document");
    const size_t before = panel->List().GetProfileNames().size();
    if (panel->ImportProfile(FromUtf8(resolved)) != 1 || panel->List().GetProfileNames().size() != before + 1)
        return Error(kErrFailed, "the profile could not be imported");
    newName = ToUtf8(panel->List().GetProfileNames().back());
    return {};
}

// ---- arguments --------------------------------------------------------------

std::optional<uint32_t> CControlBus::ParseColour(const std::string& text)
{
    const std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
    if (hex.size() != 6)
        return std::nullopt;
    uint32_t v = 0;
    for (char c : hex) {
        const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (l >= '0' && l <= '9')
            v = v << 4 | static_cast<uint32_t>(l - '0');
        else if (l >= 'a' && l <= 'f')
            v = v << 4 | static_cast<uint32_t>(l - 'a' + 10);
        else
            return std::nullopt;
    }
    return v;
}

SControlError CControlBus::CheckDataPath(const std::string& path, bool forWriting, std::string& resolved)
{
    if (path.empty() || path[0] != '/')
        return Error(kErrPathRefused, "\"" + path + "\" is not an absolute path");
    if (path.find('\0') != std::string::npos)
        return Error(kErrPathRefused, "the path holds a NUL character");
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0)
            return Error(kErrPathRefused, "\"" + path + "\" has a \"..\" part");
        start = end + 1;
    }
    std::string root = RealPath(ToUtf8(GetUserDataPath()));
    if (root.empty())
        return Error(kErrFailed, "the user data folder cannot be found");
    const std::string outside = "\"" + path + "\" is outside the user data folder " + root;
    if (!forWriting) {
        resolved = RealPath(path);
        if (resolved.empty())
            return Error(kErrInvalidArgument, "\"" + path + "\" cannot be read: " + std::strerror(errno));
        if (!IsInside(resolved, root) || resolved == root)
            return Error(kErrPathRefused, outside);
        struct stat st {};
        if (::stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return Error(kErrInvalidArgument, "\"" + path + "\" is not a file");
        return {};
    }
    const size_t slash = path.find_last_of('/');
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == ".")
        return Error(kErrInvalidArgument, "\"" + path + "\" names no file");
    const std::string folder = RealPath(slash == 0 ? std::string("/") : path.substr(0, slash));
    if (folder.empty())
        return Error(kErrInvalidArgument, "the folder of \"" + path + "\" does not exist");
    if (!IsInside(folder, root))
        return Error(kErrPathRefused, outside);
    resolved = folder + "/" + name;
    struct stat st {};
    if (::lstat(resolved.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return Error(kErrPathRefused, "\"" + path + "\" is a symbolic link");
        if (!S_ISREG(st.st_mode))
            return Error(kErrInvalidArgument, "\"" + path + "\" is not a file");
    }
    return {};
}

#include "ControlBus.moc"
