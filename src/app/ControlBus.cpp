/*
 * Serves an external control bus against the main window's devices: it lists shown devices and
 * reads and changes lighting, mouse DPI stages and profiles. Lighting and DPI changes are checked
 * in full first, then handed to m_changes, which calls Apply later from the kTimerControlChanges
 * timer. Apply drives the same page controls a user would and then reads the device back to
 * confirm. The bus export is either owned (Start) or borrowed (Attach), and this object is its
 * handler until Stop. Device indices are positions in the main window's device item list.
 */
#include "app/ControlBus.h"

#include "app/AppMessages.h"
#include "app/MainWnd.h"
#include "devices/LightModeNames.h"
#include "devices/DeviceOptionUI.h"
#include "devices/PelluxUSBDevice.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "devices/mouse/PelluxMouseDevice.h"
#include "panels/DeviceProfileUI.h"
#include "panels/LightControlUI.h"
#include "panels/MouseSettingPanel.h"
#include "platform/ControlBusExport.h"
#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/ExportTarget.h"
#include "profiles/JsonAccess.h"
#include "profiles/JsonFile.h"
#include "ui/ColorPalette.h"
#include "ui/Combo.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"


#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// Builds the error a request returns; the empty SControlError returned on success is what the
// if-tests here treat as no error.
SControlError Error(const char* name, std::string message) { return {name, std::move(message)}; }

// The mode list a device's light panel offers: language keys and whether each
// mode is offered. The same two sources the panel fills its drop-down from.
void ModeList(CPelluxUSBDevice& device, std::vector<std::wstring>& keys, std::vector<bool>& visible)
{
    // A keyboard with its own mode names supplies both lists. Otherwise they come from
    // default_light.json, from the DefaultLightName list picked by the model's kind. Both vectors
    // are appended to and stay empty when the file has no such list, so no mode is offered.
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

// Finds a named control on the device's page and asks it for the interface; null when the page,
// the control or the interface is missing.
template <typename T>
T* Child(CPelluxUSBDevice& device, const wchar_t* name, const wchar_t* iface)
{
    CPaintManagerUI* pm = device.GetManager();
    CControlUI* c = pm ? pm->FindSubControlByName(&device, name) : nullptr;
    return c ? static_cast<T*>(c->GetInterface(iface)) : nullptr;
}

bool IsInside(const std::string& path, const std::string& root)
{
    // Root itself or anything below it: with root /d, /d/x is inside but /dx is not, as the
    // character after root must be a slash.
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// Resolves links and dot parts of an existing path; empty when it cannot, leaving errno for the
// caller's message.
std::string RealPath(const std::string& path)
{
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

}  // namespace

// The change queue applies through Apply and schedules itself by asking the window for the
// kTimerControlChanges timer with the delay it needs.
CControlBus::CControlBus(CMainWnd& wnd)
    : m_wnd(wnd),
      m_changes(
          kApplyIntervalMs, [this](int device, const SValues& values) { return Apply(device, values); },
          [this](int delayMs) { return m_wnd.SetTimer(kTimerControlChanges, static_cast<uint32_t>(delayMs)); })
{
}

CControlBus::~CControlBus() { Stop(); }

bool CControlBus::Start(const std::string& busAddress)
{
    // Once an external export is attached, Start keeps it and creates none of its own.
    if (m_attached)
        return true;
    // Drops an export from an earlier Start before creating the new one; one that cannot start is
    // released and false returned.
    Stop();
    m_export = std::make_unique<CControlBusExport>(this);
    if (!m_export->Start(busAddress)) {
        m_export.reset();
        return false;
    }
    return true;
}

void CControlBus::Attach(CControlBusExport& external)
{
    // Stop first releases any owned export and unhooks a previously attached one, so this object
    // is the handler of one export at a time.
    Stop();
    m_attached = &external;
    external.SetHandler(this);
}

void CControlBus::Stop()
{
    // The handler is unhooked before release, so the borrowed export keeps no pointer to this
    // object; a second call does nothing more.
    if (m_attached)
        m_attached->SetHandler(nullptr);
    m_attached = nullptr;
    m_export.reset();
}

void CControlBus::OnApplyTimer()
{
    // Killed before the flush so the timer does not repeat; the queue's callback sets it anew when
    // it next schedules.
    m_wnd.KillTimer(kTimerControlChanges);
    m_changes.Flush();
}

// ---- the service ------------------------------------------------------------

const char* CControlBus::KindName(int kindIndex)
{
    // The names the bus reports for a device kind; any other index reads as unknown.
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
        // Hidden items and items without a device are skipped but still count. With items shown,
        // hidden, shown, the list holds indices 0 and 2, the same numbers Device accepts.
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
    // Negative or too large indices, hidden items and items without a device fill error and return
    // null.
    if (index < 0 || static_cast<size_t>(index) >= items.size() || !items[static_cast<size_t>(index)]->IsShown() ||
        !items[static_cast<size_t>(index)]->GetDevice()) {
        error = Error(kErrNoSuchDevice, "no connected device has index " + std::to_string(index));
        return nullptr;
    }
    return items[static_cast<size_t>(index)]->GetDevice();
}

CPelluxMouseDevice* CControlBus::Mouse(int index, SControlError& error)
{
    CPelluxUSBDevice* device = Device(index, error);
    if (!device)
        return nullptr;
    // A device without the mouse interface returns null with kErrNotSupported in error.
    auto* mouse = static_cast<CPelluxMouseDevice*>(device->GetInterface(L"PelluxMouseDevice"));
    if (!mouse)
        error = Error(kErrNotSupported, "only a mouse has DPI stages");
    return mouse;
}

// Selects the device's list item as a click would, leaving an already selected item alone.
void CControlBus::SelectDevice(CPelluxUSBDevice& device)
{
    CDeviceOptionUI* item = device.DeviceItem();
    if (item && !item->IsSelected())
        item->Select(true);
}

bool CControlBus::IsSettled()
{
    // Once settled the answer is cached and never goes back; before that, the first scan must be
    // done and every shown item must have connected.
    if (m_settled)
        return true;
    if (!m_wnd.IsFirstScanDone())
        return false;
    for (CDeviceOptionUI* item : m_wnd.DeviceItems())
        if (item->IsShown() && !item->HasConnected())
            return false;
    m_settled = true;
    return true;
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
    // Packed as 0xRRGGBB: red 255, green 128, blue 0 give 0xFF8000, the form ParseColour produces.
    out.colour = uint32_t(r.Red) << 16 | uint32_t(r.Green) << 8 | r.Blue;
    std::vector<std::wstring> keys;
    std::vector<bool> visible;
    ModeList(*device, keys, visible);
    // Both lists keep one entry per mode position, with empty strings for modes not offered, so an
    // entry's position is its mode number.
    for (size_t i = 0; i < keys.size(); ++i) {
        const bool offered = i < visible.size() && visible[i];
        out.modeNames.push_back(offered ? LightModeNames::NameOfKey(keys[i]) : std::string());
        out.modeLabels.push_back(offered ? ToUtf8(m_wnd.TranslateKey(keys[i])) : std::string());
    }
    return {};
}

void CControlBus::SetLighting(int index, const SControlLightingChange& change, FDone done)
{
    std::vector<std::pair<int, int64_t>> values;
    // A change that fails its check reaches done at once and is never queued; a valid one is
    // applied later through Apply.
    if (const SControlError e = CheckLighting(index, change, values)) {
        done(e);
        return;
    }
    m_changes.Put(index, values, std::move(done));
}

SControlError CControlBus::CheckLighting(int index, const SControlLightingChange& change,
                                         std::vector<std::pair<int, int64_t>>& values)
{
    SControlError e;
    CPelluxUSBDevice* device = Device(index, e);
    if (!device)
        return e;
    if (!CLightControlUI::Of(device))
        return Error(kErrNotSupported, "this device has no lighting");
    // Each field is optional, but at least one must be present.
    if (!change.mode && !change.modeName && !change.brightness && !change.colour)
        return Error(kErrInvalidArgument, "nothing to change: give a mode, a brightness or a colour");

    // Every value is checked before anything changes.
    auto* combo = Child<CComboUI>(*device, L"light_combo_modeSelect", L"Combo");
    auto* slider = Child<CProgressUI>(*device, L"deng_light_slider", L"Progress");
    auto* palette = Child<CColorPaletteUI>(*device, L"deng_Color_Pallet", L"ColorPalette");
    if (change.mode || change.modeName) {
        std::vector<std::wstring> keys;
        std::vector<bool> visible;
        ModeList(*device, keys, visible);
        auto offered = [&](size_t m) { return m < keys.size() && m < visible.size() && visible[m]; };
        int64_t m = -1;
        // A name takes precedence over a number when both are given; every offered mode is
        // compared and the last match wins.
        if (change.modeName) {
            for (size_t i = 0; i < keys.size(); ++i)
                if (offered(i) && LightModeNames::Names(*change.modeName, LightModeNames::NameOfKey(keys[i])))
                    m = static_cast<int64_t>(i);
            if (m < 0)
                return Error(kErrInvalidArgument,
                             Quote(*change.modeName) + " is not a light mode of this device (see get <device> modes)");
        } else {
            m = *change.mode;
            if (m < 0 || !offered(static_cast<size_t>(m)))
                return Error(kErrInvalidArgument, "mode " + std::to_string(m) + " is not one of this device's modes");
        }
        // The number must also fit the page's mode drop-down, which ApplyLighting selects by
        // position.
        if (!combo || m >= combo->GetCount())
            return Error(kErrFailed, "the device page has no mode list");
        values.emplace_back(kMode, m);
    }
    if (change.brightness) {
        if (!slider)
            return Error(kErrFailed, "the device page has no brightness slider");
        // The slider's own range is the allowed brightness range.
        if (*change.brightness < slider->GetMinValue() || *change.brightness > slider->GetMaxValue())
            return Error(kErrInvalidArgument, "brightness " + std::to_string(*change.brightness) + " is outside " +
                                                  std::to_string(slider->GetMinValue()) + ".." +
                                                  std::to_string(slider->GetMaxValue()));
        values.emplace_back(kBrightness, *change.brightness);
    }
    if (change.colour) {
        const std::optional<uint32_t> colour = ParseColour(*change.colour);
        if (!colour)
            return Error(kErrInvalidArgument, "colour " + Quote(*change.colour) + " is not of the form #RRGGBB");
        if (!palette)
            return Error(kErrFailed, "the device page has no colour palette");
        values.emplace_back(kColour, *colour);
    }
    return {};
}

SControlError CControlBus::Apply(int index, const SValues& values)
{
    SControlError e;
    CPelluxUSBDevice* device = Device(index, e);
    if (!device)
        return e;
    // Each value goes in as a click would, and each click saves the profile
    // and writes the lighting block: once for all of them.
    struct SChangeBatch {
        // BeginChangeBatch in the constructor and EndChangeBatch in the destructor pair up on
        // every return path of Apply, failures included.
        CPelluxUSBDevice& device;
        explicit SChangeBatch(CPelluxUSBDevice& d) : device(d) { device.BeginChangeBatch(); }
        ~SChangeBatch() { device.EndChangeBatch(); }
    } batch(*device);
    // Lighting is applied before DPI, and a lighting failure returns before any DPI value is
    // applied.
    if (values.count(kMode) || values.count(kBrightness) || values.count(kColour))
        if (SControlError failed = ApplyLighting(*device, values))
            return failed;
    // Any key from kActiveStage up marks a DPI change; ApplyDpi reads kActiveStage and treats
    // every key from kDpiOfStage0 to the end as a stage's DPI.
    if (values.lower_bound(kActiveStage) != values.end())
        return ApplyDpi(index, values);
    return {};
}

SControlError CControlBus::ApplyLighting(CPelluxUSBDevice& device, const SValues& values)
{
    // The page may have changed since the values were checked.
    auto* combo = Child<CComboUI>(device, L"light_combo_modeSelect", L"Combo");
    auto* slider = Child<CProgressUI>(device, L"deng_light_slider", L"Progress");
    auto* palette = Child<CColorPaletteUI>(device, L"deng_Color_Pallet", L"ColorPalette");
    const auto mode = values.find(kMode);
    const auto brightness = values.find(kBrightness);
    const auto colour = values.find(kColour);
    // The mode must still fit the drop-down and each needed control must still exist, checked
    // before any control is touched.
    if ((mode != values.end() && (!combo || mode->second >= combo->GetCount())) || (brightness != values.end() && !slider) ||
        (colour != values.end() && !palette))
        return Error(kErrFailed, "the device page changed before the change could be made");

    // Each value as the user would give it: the control changes and raises
    // its notification, which the main window routes to the lighting handler.
    CPaintManagerUI* pm = device.GetManager();
    // The drop-down is moved only when its selection differs from the wanted mode.
    if (mode != values.end() && combo->GetCurSel() != mode->second)
        combo->SelectItem(static_cast<int>(mode->second), true);
    if (brightness != values.end()) {
        slider->SetValue(static_cast<int>(brightness->second));
        pm->SendNotify(slider, L"valuechanged");
    }
    if (colour != values.end()) {
        // Adds full alpha to the RGB value: 0x00FF8000 becomes 0xFFFF8000.
        const uint32_t argb = 0xFF000000u | static_cast<uint32_t>(colour->second);
        palette->SetSelectColor(argb);
        pm->SendNotify(palette, L"colorchanged", static_cast<WPARAM>(argb));
    }
    // The record is read right after the notifications; a value the handlers did not store fails
    // the request, though the steps already taken stay applied.
    const LightRecord& r = device.LightRecord();
    if ((mode != values.end() && r.SelectItem != mode->second) || (brightness != values.end() && r.Light != brightness->second) ||
        (colour != values.end() && (int64_t(r.Red) << 16 | int64_t(r.Green) << 8 | r.Blue) != colour->second))
        return Error(kErrFailed, "the device did not take the change");
    return {};
}

SControlError CControlBus::GetDpi(int index, SControlDpi& out)
{
    SControlError e;
    CPelluxMouseDevice* mouse = Mouse(index, e);
    if (!mouse)
        return e;
    const SDpiScale scale = mouse->SettingPanel().Scale();
    out.active = mouse->ActiveDpiStage();
    for (const DpiStage& s : mouse->DpiStages()) {
        // Stage values are stored raw and turned into DPI by the panel's scale; the lowest DPI is
        // that of raw value 0.
        out.dpi.push_back(scale.DpiOf(s.StageDPIX));
        out.enabled.push_back(s.StageActive != 0);
    }
    out.lowest = scale.DpiOf(0);
    out.highest = scale.HighestDpi();
    return {};
}

void CControlBus::SetDpiStage(int index, int stage, int dpi, FDone done)
{
    if (const SControlError e = CheckDpiStage(index, stage, dpi)) {
        done(e);
        return;
    }
    std::vector<std::pair<int, int64_t>> values;
    // A DPI of 0 only switches the active stage. Stage 2 at 1600 queues kDpiOfStage0 + 2 = 1600
    // and kActiveStage = 2, and ApplyDpi sets the DPI before choosing the stage.
    if (dpi != 0)
        values.emplace_back(kDpiOfStage0 + stage, dpi);
    values.emplace_back(kActiveStage, stage);
    m_changes.Put(index, values, std::move(done));
}

SControlError CControlBus::CheckDpiStage(int index, int stage, int dpi)
{
    SControlError e;
    CPelluxMouseDevice* mouse = Mouse(index, e);
    if (!mouse)
        return e;
    const auto& stages = mouse->DpiStages();
    // The stage must exist both within the panel's kStages and in the mouse's list.
    if (stage < 0 || stage >= CMouseSettingPanel::kStages || static_cast<size_t>(stage) >= stages.size())
        return Error(kErrInvalidArgument, "stage " + std::to_string(stage) + " does not exist (0.." +
                                              std::to_string(std::min<size_t>(stages.size(), CMouseSettingPanel::kStages) - 1) + ")");
    // Only a switched-on stage can be made active.
    if (stages[static_cast<size_t>(stage)].StageActive == 0)
        return Error(kErrInvalidArgument, "stage " + std::to_string(stage) + " is switched off");
    const SDpiScale scale = mouse->SettingPanel().Scale();
    if (dpi != 0 && (dpi < scale.DpiOf(0) || dpi > scale.HighestDpi()))
        return Error(kErrInvalidArgument, "DPI " + std::to_string(dpi) + " is outside " + std::to_string(scale.DpiOf(0)) +
                                              ".." + std::to_string(scale.HighestDpi()));
    const std::wstring n = std::to_wstring(stage);
    // The edit is needed only when a DPI is given; the stage's select option always is.
    if ((dpi != 0 && !Child<CControlUI>(*mouse, (L"DPI_edit_" + n).c_str(), L"Edit")) ||
        !Child<COptionUI>(*mouse, (L"DPI_select_check_" + n).c_str(), L"Option"))
        return Error(kErrFailed, "the mouse page has no controls for stage " + std::to_string(stage));
    return {};
}

SControlError CControlBus::ApplyDpi(int index, const SValues& values)
{
    SControlError e;
    CPelluxMouseDevice* mouse = Mouse(index, e);
    if (!mouse)
        return e;
    // The mouse settings act on the selected device, as after a click on it.
    SelectDevice(*mouse);
    CPaintManagerUI* pm = mouse->GetManager();
    // Each DPI goes into its stage's edit, followed by a killfocus notification, as when the user
    // leaves the field.
    for (auto it = values.lower_bound(kDpiOfStage0); it != values.end(); ++it) {
        const std::wstring n = std::to_wstring(it->first - kDpiOfStage0);
        auto* edit = Child<CControlUI>(*mouse, (L"DPI_edit_" + n).c_str(), L"Edit");
        if (!edit)
            return Error(kErrFailed, "the mouse page has no controls for stage " + ToUtf8(n));
        edit->SetText(std::to_wstring(it->second));
        pm->SendNotify(edit, L"killfocus");
    }
    const auto active = values.find(kActiveStage);
    if (active == values.end())
        return {};
    const int stage = static_cast<int>(active->second);
    auto* select = Child<COptionUI>(*mouse, (L"DPI_select_check_" + std::to_wstring(stage)).c_str(), L"Option");
    if (!select)
        return Error(kErrFailed, "the mouse page has no controls for stage " + std::to_string(stage));
    // Selecting the option is the click that makes the stage active; an already selected one is
    // left alone, and the mouse's active stage is compared either way.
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
    // The names come in list order; selected is the list's current selection index.
    out.selected = panel->List().GetCurSel();
    return {};
}

namespace {

// Position of the first profile whose name matches by CProfileList::SameName; -1 when none does.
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

SControlError CControlBus::SwitchProfile(int index, const std::string& profile)
{
    // Changes sent before the switch belong to the profile bound until now.
    m_changes.Flush();
    SControlError e;
    CPelluxUSBDevice* device = Device(index, e);
    if (!device)
        return e;
    CDeviceProfileUI* panel = CMainWnd::ProfilePanelOf(device);
    if (!panel)
        return Error(kErrNotSupported, "this device has no profiles");
    const int target = FindProfile(*panel, profile);
    if (target < 0)
        return Error(kErrNoSuchProfile, "no profile is named " + Quote(profile));
    auto* combo = Child<CComboUI>(*device, L"device_profile_combo", L"Combo");
    if (!combo)
        return Error(kErrFailed, "the device page has no profile list");
    // Already bound means nothing to do. Otherwise success only means the pick was made;
    // IsProfileBound reports when it is bound.
    if (panel->List().GetCurSel() == target)
        return {};
    // A pick in the drop-down, as the user makes it; the panel binds it when
    // its switch timer fires.
    SelectDevice(*device);
    combo->SelectItem(target, true);
    return {};
}

bool CControlBus::IsProfileBound(int index, const std::string& profile)
{
    SControlError e;
    CPelluxUSBDevice* device = Device(index, e);
    CDeviceProfileUI* panel = device ? CMainWnd::ProfilePanelOf(device) : nullptr;
    // GetCurSel must be non-negative, so a negative selection never equals FindProfile's -1 for an
    // unknown name.
    return panel && panel->List().GetCurSel() >= 0 && panel->List().GetCurSel() == FindProfile(*panel, profile);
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
        return Error(kErrNoSuchProfile, "no profile is named " + Quote(profile));
    std::string resolved;
    // The path must pass the user-data-folder rules for writing, then ExportTargetRefusal may
    // refuse it with a reason; the panel's export returns 1 on success.
    if (SControlError refused = CheckDataPath(path, true, resolved))
        return refused;
    if (const std::string why = ExportTargetRefusal(FromUtf8(resolved)); !why.empty())
        return Error(kErrPathRefused, Quote(resolved) + " " + why);
    if (panel->List().ExportProfile(n, FromUtf8(resolved)) != 1)
        return Error(kErrFailed, "the profile could not be written to " + Quote(resolved));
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
    // Only an object holding both profilename and profileUUID counts as a profile document.
    if (!doc.isObject() || !doc.isMember("profilename") || !doc.isMember("profileUUID"))
        return Error(kErrInvalidArgument, Quote(resolved) + " is not a profile document");
    // Success needs a return of 1 and exactly one more profile; the new one is taken as the last
    // name in the list.
    const size_t before = panel->List().GetProfileNames().size();
    if (panel->ImportProfile(FromUtf8(resolved)) != 1 || panel->List().GetProfileNames().size() != before + 1)
        return Error(kErrFailed, "the profile could not be imported");
    newName = ToUtf8(panel->List().GetProfileNames().back());
    return {};
}

// ---- arguments --------------------------------------------------------------

std::optional<uint32_t> CControlBus::ParseColour(const std::string& text)
{
    // An optional leading # then exactly six hex digits in either case: #1a2B3c gives 0x1A2B3C,
    // while #FFF and 12345G are refused.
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
    // Absolute paths without NUL characters or .. parts are the only ones considered, before
    // anything on disk is looked at.
    if (path.empty() || path[0] != '/')
        return Error(kErrPathRefused, Quote(path) + " is not an absolute path");
    if (path.find('\0') != std::string::npos)
        return Error(kErrPathRefused, "the path holds a NUL character");
    // Splits at each slash: /a/../b yields the parts empty, a, .., b and is refused at the third;
    // start passes the end once the last part is read.
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0)
            return Error(kErrPathRefused, Quote(path) + " has a \"..\" part");
        start = end + 1;
    }
    // The user data folder is compared in resolved form, as the candidate paths are resolved too.
    std::string root = RealPath(ToUtf8(GetUserDataPath()));
    if (root.empty())
        return Error(kErrFailed, "the user data folder cannot be found");
    const std::string outside = Quote(path) + " is outside the user data folder " + root;
    // Reading: the path must exist and resolve, links followed, to a regular file strictly below
    // the root.
    if (!forWriting) {
        resolved = RealPath(path);
        if (resolved.empty())
            return Error(kErrInvalidArgument, Quote(path) + " cannot be read: " + std::strerror(errno));
        if (!IsInside(resolved, root) || resolved == root)
            return Error(kErrPathRefused, outside);
        struct stat st {};
        if (::stat(resolved.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return Error(kErrInvalidArgument, Quote(path) + " is not a file");
        return {};
    }
    // Writing: the file may not exist yet, so only its folder is resolved, and that folder may be
    // the root itself. The name must not be empty, as after a trailing slash, nor a dot.
    const size_t slash = path.find_last_of('/');
    const std::string name = path.substr(slash + 1);
    if (name.empty() || name == ".")
        return Error(kErrInvalidArgument, Quote(path) + " names no file");
    // A path like /f has its slash at 0 and so the folder /.
    const std::string folder = RealPath(slash == 0 ? std::string("/") : path.substr(0, slash));
    if (folder.empty())
        return Error(kErrInvalidArgument, "the folder of " + Quote(path) + " does not exist");
    if (!IsInside(folder, root))
        return Error(kErrPathRefused, outside);
    resolved = folder + "/" + name;
    struct stat st {};
    // An existing target is refused when it is a symbolic link or not a regular file; a missing
    // one is allowed.
    if (::lstat(resolved.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return Error(kErrPathRefused, Quote(path) + " is a symbolic link");
        if (!S_ISREG(st.st_mode))
            return Error(kErrInvalidArgument, Quote(path) + " is not a file");
    }
    return {};
}

