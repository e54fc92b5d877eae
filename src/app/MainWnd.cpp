/*
 * Builds and runs the main window's device layer: a name table turns layout class names into the
 * app's own controls, and a static interface table turns each device kind into a device object
 * with its power control and its device-list item. The discovery thread posts interface arrivals
 * and losses as window messages; these open, switch or close each device's command channel between
 * cable and receiver, and show or hide the list item. After a resume, every row is checked again
 * against the bus. The feature handlers send notifications from the device list, the feature tabs
 * and the profile panel to the device selected in the list.
 */
#include "app/MainWnd.h"

#include "app/AppMessages.h"
#include "devices/DeviceOptionUI.h"
#include "devices/MpDevicePowerUI.h"
#include "app/HeadsetRoutes.h"
#include "app/SkinRoutes.h"
#include "devices/headset/PelluxAV7420Device.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "devices/mouse/PelluxMouseDevice.h"
#include "devices/mousepad/PelluxMousePadDevice.h"
#include "panels/AudioRecordUI.h"
#include "panels/ChartViewUI.h"
#include "panels/CircleProgressUI.h"
#include "panels/CloudShareListItemUI.h"
#include "panels/ComboEditContainerElementUI.h"
#include "panels/DeviceKeyButtonUI.h"
#include "panels/DeviceProfileUI.h"
#include "panels/MacroControlUI.h"
#include "panels/MagicControlUI.h"
#include "panels/Voice7420ControlUI.h"
#include "panels/LightControlUI.h"
#include "panels/KeySetControlUI.h"
#include "panels/HandImgButtonUI.h"
#include "panels/HandImgSelectButtonUI.h"
#include "panels/RedioMacroButtonUI.h"
#include "panels/ScreenViewControlUI.h"
#include "panels/SelectPanelUI.h"
#include "panels/ShootControlUI.h"
#include "panels/WndUI.h"
#include "platform/DebugTrace.h"
#include "settings/UpdateInfoListItemUI.h"
#include "ui/DialogBuilder.h"
#include "ui/Option.h"
#include "ui/TabLayout.h"


using namespace DeviceTables;

// The feature handlers and every route are registered while the window is built, so they are in
// place before any notification or device message can reach them.
CMainWnd::CMainWnd(SShellOptions options, std::wstring skinFile)
    : CShellWnd(std::move(options)), m_skinFile(std::move(skinFile))
{
    SetFeatureHandler(EFeature::DeviceList, [this](TNotifyUI& msg) { OnDeviceListNotify(msg); });
    SetFeatureHandler(EFeature::FeatureTab, [this](TNotifyUI& msg) { OnFeatureTabNotify(msg); });
    SetFeatureHandler(EFeature::Profile, [this](TNotifyUI& msg) { OnProfileNotify(msg); });
    SetFeatureHandler(EFeature::Settings, [this](TNotifyUI& msg) { OnSettingsNotify(msg); });
    m_keyboardRoutes.Register();
    HeadsetRoutes::Register(*this);
    m_shootRoutes.Register();
    m_lightingRoutes.Register();
    m_mouseRoutes.Register();
    m_syncRoutes.Register();
    // The synchronised light follows the lighting the user just changed.
    m_lightingRoutes.SetLightChangedHook([this](CPelluxUSBDevice& device) {
        // The sync routes take the changed light first, then the audio routes recompute what they
        // want from it.
        m_syncRoutes.TakeLightOf(device);
        m_audioRoutes.UpdateWanted();
    });
    m_screenRoutes.Register();
    m_keySetRoutes.Register();
    m_macroRoutes.Register();
    SkinRoutes::Register(*this);
}

CMainWnd::~CMainWnd()
{
    // The discovery thread and each device's threads are stopped before the shell's threads.
    // StopDeviceLayer may already have run from OnDestroy; its IsRunning check keeps a second call
    // from stopping discovery twice.
    StopDeviceLayer();
    // A window that was never closed: the audio daemon must not outlive the
    // routes it uses, and the helper is told to go.
    StopShellThreads();
    m_audioRoutes.Stop();
}

LRESULT CMainWnd::OnDestroy(bool& handled)
{
    // Changes from outside still pending reach the devices and the disk.
    m_controlBus.FlushChanges();
    StopDeviceLayer();
    m_screenRoutes.CloseAll();
    const LRESULT result = CShellWnd::OnDestroy(handled);
    // After the worker threads: the audio helper's daemon no longer restarts it.
    m_audioRoutes.Stop();
    return result;
}

LRESULT CMainWnd::HandleCustomMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled)
{
    // This registered message with both parameters zero is what the discovery sink posts (see
    // StartDiscoveryThread). It only sets the flag and still goes on to the shell.
    if (msg == RegisteredMessage("Vantoli") && wParam == 0 && lParam == 0)
        m_firstScanDone = true;
    // The host-light resume logic sees timers first; OnTimer returns true only for an id of its
    // own, and then the message ends here.
    if (msg == WM_TIMER && m_hostLightResume.OnTimer(static_cast<uint32_t>(wParam))) {
        handled = true;
        return 0;
    }
    // A suspend is noted only while the system still counts as awake, so a repeated suspend notice
    // is not recorded twice.
    if (msg == WM_POWERBROADCAST && wParam == PBT_APMSUSPEND && IsSystemAwake())
        m_hostLightResume.OnSuspend();
    if (msg == WM_TIMER && wParam == kTimerControlChanges) {
        m_controlBus.OnApplyTimer();
        handled = true;
        return 0;
    }
    if (msg == WM_TIMER && wParam == kTimerGameLightEnd) {
        m_audioRoutes.OnGameTimer();
        handled = true;
        return 0;
    }
    // Before the shell turns host lighting back on, so that it reaches the
    // interfaces as they are now.
    const bool resuming = msg == WM_POWERBROADCAST && wParam == PBT_APMRESUMEAUTOMATIC && !IsSystemAwake();
    if (resuming)
        ReconcileDevices();
    const LRESULT result = CShellWnd::HandleCustomMessage(msg, wParam, lParam, handled);
    // What the devices lost while asleep comes back once they settled.
    if (resuming)
        m_hostLightResume.OnResume();
    // The discovery thread waits for every report it sent, handled or ignored.
    if (msg == kMsgInterfaceArrived || msg == kMsgInterfaceLost)
        m_discovery.Acknowledge();
    return result;
}

// Returns a new control for a class name found in the table and otherwise leaves the name to the
// shell. For example, "MacroControl" gives a new CMacroControlUI.
CControlUI* CMainWnd::CreateControl(const std::wstring& className)
{
    struct SFactory {
        const wchar_t* name;
        CControlUI* (*make)();
    };
    // Built once. The lambdas capture nothing, so each one converts to the plain function pointer
    // the table holds.
    static const SFactory kFactories[] = {
        {L"CircleProgress", [] () -> CControlUI* { return new CCircleProgressUI; }},
        {L"SelectPanel", [] () -> CControlUI* { return new CSelectPanelUI; }},
        {L"DeviceKeyButton", [] () -> CControlUI* { return new CDeviceKeyButtonUI; }},
        {L"HandImgButton", [] () -> CControlUI* { return new CHandImgButtonUI; }},
        {L"AudioRecord", [] () -> CControlUI* { return new CAudioRecordUI; }},
        {L"HandImgSelectButton", [] () -> CControlUI* { return new CHandImgSelectButtonUI; }},
        {L"RedioMacroButton", [] () -> CControlUI* { return new CRedioMacroButtonUI; }},
        {L"ComboEditContainerElement", [] () -> CControlUI* { return new CComboEditContainerElementUI; }},
        {L"PelluxMousePadDevice", [] () -> CControlUI* { return new CPelluxMousePadDevice; }},
        {L"PelluxAV7420Device", [] () -> CControlUI* { return new CPelluxAV7420Device; }},
        {L"PelluxMouseDevice", [] () -> CControlUI* { return new CPelluxMouseDevice; }},
        {L"PelluxKeyboardDevice", [] () -> CControlUI* { return new CPelluxKeyboardDevice; }},
        {L"DeviceOption", [] () -> CControlUI* { return new CDeviceOptionUI; }},
        {L"DeviceProfile", [] () -> CControlUI* { return new CDeviceProfileUI; }},
        {L"MacroControl", [] () -> CControlUI* { return new CMacroControlUI; }},
        {L"Voice7420Control", [] () -> CControlUI* { return new CVoice7420ControlUI; }},
        {L"MagicControl", [] () -> CControlUI* { return new CMagicControlUI; }},
        {L"ShootControl", [] () -> CControlUI* { return new CShootControlUI; }},
        {L"LightControl", [] () -> CControlUI* { return new CLightControlUI; }},
        {L"KeySetControl", [] () -> CControlUI* { return new CKeySetControlUI; }},
        {L"MpDevicePower", [] () -> CControlUI* { return new CMpDevicePowerUI; }},
        {L"Wnd", [] () -> CControlUI* { return new CWndUI; }},
        {L"ChartView", [] () -> CControlUI* { return new CChartViewUI; }},
        {L"CloudShareListItemUI", [] () -> CControlUI* { return new CCloudShareListItemUI; }},
        {L"UpdateInfoListItemUI", [] () -> CControlUI* { return new CUpdateInfoListItemUI; }},
        {L"ScreenViewControl", [] () -> CControlUI* { return new CScreenViewControlUI; }},
    };
    // A linear scan in which the first name that NameEquals accepts wins.
    for (const auto& f : kFactories)
        if (NameEquals(className, f.name))
            return f.make();
    return CShellWnd::CreateControl(className);
}

// ---- start and stop -----------------------------------------------------

void CMainWnd::OnWindowInitDevices()
{
    // Runs at most once per window, however often it is called.
    if (m_devicesCreated)
        return;
    m_devicesCreated = true;
    // The control bus is started only when the options ask for a session bus.
    if (m_options.useSessionBus)
        m_controlBus.Start(m_options.sessionBus);
    // The mouse and keyboard objects exist whether or not the devices do.
    for (int kind : {kKindMouse, kKindKeyboard}) {
        const SDeviceKindRow& k = DeviceKindTable[static_cast<size_t>(kind)];
        // Uses the first vendor-role row that matches the kind's vendor, product and model, and
        // stops there, so each of the two kinds gets one object. A kind with no such row gets
        // none.
        for (int row = 0; row < kInterfaceCount; ++row) {
            const SInterfaceRow& r = InterfaceTable[static_cast<size_t>(row)];
            if (r.vendorId == k.vendorId && r.productId == k.productId && r.model == k.model && r.role == kRoleVendor) {
                CreateDeviceObject(kind, row);
                break;
            }
        }
    }
    // The audio styles, shown on the keyboard's lighting panel.
    m_audioRoutes.LoadStyles();
}

void CMainWnd::OnGameMessage(const std::string& name, WPARAM wParam, LPARAM lParam)
{
    (void)name;
    // The message name is ignored; the audio routes get the raw parameters.
    m_audioRoutes.OnGameEvent(wParam, lParam);
}

void CMainWnd::StartDiscoveryThread()
{
    // The first sink posts each interface report with its row in wParam and passes back
    // PostMessage's result. The second posts the registered message that HandleCustomMessage takes
    // as the end of the first scan.
    const UINT vantoli = RegisteredMessage("Vantoli");
    m_discovery.SetSink([this](uint32_t msg, int row) { return PostMessage(msg, static_cast<WPARAM>(row), 0); },
                        [this, vantoli] { PostMessage(vantoli, 0, 0); });
    m_discovery.Start(m_useUdev);
}

void CMainWnd::StopDeviceLayer()
{
    // Resume handling and sync stop before discovery, so that nothing starts new device work while
    // the devices' own threads are being stopped last.
    m_hostLightResume.Stop();
    m_syncRoutes.Stop();
    if (m_discovery.IsRunning())
        m_discovery.Stop(1000);
    for (auto& list : m_devices)
        for (CPelluxUSBDevice* d : list)
            d->StopThreads();
}

// ---- rows and identities ------------------------------------------------

int CMainWnd::VendorRowOf(int row)
{
    // Maps any row to the first vendor-role row with the same vendor, product and model, or to the
    // row itself when there is none. A consumer-role row of a device thus leads to that device's
    // vendor row.
    const SInterfaceRow& r = InterfaceTable[static_cast<size_t>(row)];
    for (int i = 0; i < kInterfaceCount; ++i) {
        const SInterfaceRow& v = InterfaceTable[static_cast<size_t>(i)];
        if (v.role == kRoleVendor && v.vendorId == r.vendorId && v.productId == r.productId && v.model == r.model)
            return i;
    }
    return row;
}

int CMainWnd::IdentityRowOf(int row)
{
    // A receiver's vendor row that has a partner gives its partner row instead. This lets the
    // receiver and its cable share one identity, and so one device object.
    const int vendor = VendorRowOf(row);
    const SInterfaceRow& v = InterfaceTable[static_cast<size_t>(vendor)];
    if (IsReceiverModel(v.model) && v.hasPartner)
        return v.partner;
    return vendor;
}

int CMainWnd::KindOfModel(uint16_t model)
{
    // Cable and receiver models of the keyboard and the mouse map to the same kind. Any other
    // model gives -1, and callers drop the row.
    switch (model) {
    case kModelKeyboard:
    case kModelKeyboardReceiver: return kKindKeyboard;
    case kModelMouse:
    case kModelMouseReceiver: return kKindMouse;
    case kModelMousePad: return kKindMousePad;
    case kModelHeadset: return kKindHeadset;
    default: return -1;
    }
}

CPelluxUSBDevice* CMainWnd::FindDeviceByIdentity(int kind, int identityRow) const
{
    // kind must be a valid index into m_devices; callers check KindOfModel's -1 before they get
    // here.
    const SInterfaceRow& id = InterfaceTable[static_cast<size_t>(identityRow)];
    for (CPelluxUSBDevice* d : m_devices[static_cast<size_t>(kind)])
        if (d->Identity().SameIdentity(id))
            return d;
    return nullptr;
}

int CMainWnd::ItemIndexOf(const CPelluxUSBDevice* device) const
{
    // The position in m_items, which is also the index that ShowDeviceItem and HideDeviceItem
    // take; -1 when the device has no item.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->GetDevice() == device)
            return static_cast<int>(i);
    return -1;
}

int CMainWnd::ShownCount() const
{
    int shown = 0;
    for (CDeviceOptionUI* item : m_items)
        shown += item->IsShown() ? 1 : 0;
    return shown;
}

// ---- device objects -----------------------------------------------------

CPelluxUSBDevice* CMainWnd::CreateDeviceObject(int kind, int row)
{
    (void)kind;
    // Copied, because a receiver row is swapped for its partner. The object is then always bound
    // to the partner's identity, the same one IdentityRowOf gives.
    SInterfaceRow r = InterfaceTable[static_cast<size_t>(row)];
    if (IsReceiverModel(r.model) && r.hasPartner) {
        row = r.partner;
        r = InterfaceTable[static_cast<size_t>(row)];
    }
    // The kind row k, not the ignored kind argument, indexes the tables and m_devices from here
    // on.
    const int k = FindKindRow(r.vendorId, r.productId, r.model, 0);
    if (k < 0)
        return nullptr;
    const SDeviceKindRow& kindRow = DeviceKindTable[static_cast<size_t>(k)];
    const SDeviceLayoutRow& layout = DeviceLayoutTable[static_cast<size_t>(k)];

    auto* powerSwitch = Find(L"device_power_switch") ? static_cast<CContainerUI*>(Find(L"device_power_switch")->GetInterface(L"Container")) : nullptr;
    auto* deviceSwitch = Find(L"device_switch") ? static_cast<CContainerUI*>(Find(L"device_switch")->GetInterface(L"Container")) : nullptr;
    auto* itemLayout = Find(L"device_select_layout") ? static_cast<CContainerUI*>(Find(L"device_select_layout")->GetInterface(L"Container")) : nullptr;
    // All three containers must exist, or nothing is built.
    if (!powerSwitch || !deviceSwitch || !itemLayout) {
        DebugTrace("main window: device containers missing");
        return nullptr;
    }

    CDialogBuilder builder;
    CControlUI* powerRoot = builder.Create(kPowerControlLayout, this);
    CControlUI* itemRoot = builder.Create(kindRow.itemLayout, this);
    CControlUI* deviceRoot = builder.Create(layout.deviceLayout, this);
    auto* power = powerRoot ? static_cast<CMpDevicePowerUI*>(powerRoot->GetInterface(L"MpDevicePower")) : nullptr;
    auto* item = itemRoot ? static_cast<CDeviceOptionUI*>(itemRoot->GetInterface(L"DeviceOption")) : nullptr;
    auto* device = deviceRoot ? static_cast<CPelluxUSBDevice*>(deviceRoot->GetInterface(L"PelluxUSBDevice")) : nullptr;
    // If any of the three parts fails, all three roots are deleted and nothing is added anywhere,
    // so no half-built device is left behind.
    if (!power || !item || !device) {
        DebugTrace("main window: a device object could not be built");
        delete powerRoot;
        delete itemRoot;
        delete deviceRoot;
        return nullptr;
    }

    // The power control is added to its switch before the item is set up, because the item needs
    // its index there.
    powerSwitch->Add(power);
    power->SetType(r.model, 0);
    m_powerControls.push_back(power);

    device->SetLayoutFile(layout.deviceLayout);
    device->SetMainWindow(this);
    device->SetKeyCount(layout.keyCount);
    device->SetLightCount(layout.lightCount);
    device->SetKindIndex(k);
    device->SetPowerControl(power, layout.powerDisplay);
    device->SetProfileBaseName(m_profileBaseName);
    device->SetDeviceFolderName(kindRow.typeName);
    device->BindIdentity(r);
    device->SetModelNumber(kindRow.modelNumber);
    device->SetLightConfigName(layout.lightConfigName);
    // The device is fully configured, including its identity, before it attaches and joins the
    // switch.
    device->OnAttach();
    deviceSwitch->Add(device);
    // Kept in both m_devices and the sync routes, under the same kind row k.
    m_devices[static_cast<size_t>(k)].push_back(device);
    m_syncRoutes.AddDevice(k, device);

    itemLayout->Add(item);
    item->SetSynchronised(false);
    item->SetGroup(kindRow.optionGroup);
    item->BindDevicePage(L"device_switch", deviceSwitch->GetItemIndex(device));
    item->SetPowerPage(kindRow.powerPageLayout, powerSwitch->GetItemIndex(power));
    item->SetDeviceType(r.model, 0);
    // The item starts hidden; OpenVendor or a regained link shows it.
    item->SetVisible(false);
    item->SetName(kindRow.typeName);
    item->SetDevice(device);
    item->SetPicture(device->SelectPanel());
    m_items.push_back(item);
    return device;
}

// ---- arrival and loss ---------------------------------------------------

void CMainWnd::OnInterfaceArrived(int row)
{
    if (row < 0 || row >= kInterfaceCount)
        return;
    // Takes the row's current state from discovery, not the static table, so the path is the one
    // just reported.
    const SInterfaceRow r = m_discovery.Row(row);
    const int kind = KindOfModel(r.model);
    if (kind < 0)
        return;
    static const char* const kArrivalTexts[] = {"添加一个鼠标设备", "添加一个键盘设备", "添加一个鼠标垫设备", "添加一个鼠标垫设备"};
    // The trace text is chosen by kind index.
    DebugTrace(kArrivalTexts[kind]);
    const int identity = IdentityRowOf(row);
    // The device object is reused when one with this identity exists, else created. A cable and
    // its receiver therefore arrive on one object.
    CPelluxUSBDevice* device = FindDeviceByIdentity(kind, identity);
    if (!device)
        device = CreateDeviceObject(kind, identity);
    if (!device)
        return;  // the row stays present; the device is not represented
    // A consumer-role row only opens the device's listening interface, and a row with no path
    // opens nothing and skips the refresh below.
    if (r.role == kRoleConsumer) {
        if (r.path.empty())
            return;
        device->OpenListeningInterface(r.path, IsReceiverModel(r.model));
    } else {
        OpenVendor(row, device);
    }
    // Every represented arrival clears the no-device notice, resumes polling and raises the
    // window.
    RefreshNoDeviceLink();
    SetPollPaused(false);
    BringToFront();
}

std::vector<SDeviceKindReport> CMainWnd::SupportedDeviceKinds() const
{
    std::vector<SDeviceKindReport> kinds;
    // One entry per kind-table row, in table order; duplicates are kept.
    for (const SDeviceKindRow& k : DeviceKindTable)
        kinds.push_back({k.vendorId, k.productId, k.model});
    return kinds;
}

void CMainWnd::OpenVendor(int row, CPelluxUSBDevice* device)
{
    const SInterfaceRow r = m_discovery.Row(row);
    CCommandChannel& channel = device->Channel();
    const bool receiver = IsReceiverModel(r.model);
    if (r.hasPartner) {
        const SInterfaceRow partner = m_discovery.Row(r.partner);
        // The partner is present, has a path and points back to this row, so the device is already
        // reachable the other way.
        if (partner.present && !partner.path.empty() && partner.partner == row) {
            // Already connected the other way: a cable takes over, a receiver
            // waits. A report that comes late (queued across a resume that
            // already reconciled) finds the cable in use and changes nothing.
            if (IsCableModel(r.model) && !IsRowInUse(row, device))
                SwitchConnection(device, row, r.partner);
            return;
        }
    }
    // Both cables and receivers count as pairable; other models leave the connection mode as it
    // is.
    const bool pairable = IsCableModel(r.model) || receiver;
    // Opening happens only on a closed channel, under the I/O lock, on the interface that matches
    // the row. Mode 2 marks a receiver and mode 1 a cable.
    if (!channel.IsOpen()) {
        std::lock_guard lock(channel.IoLock());
        CHidDevice& hid = receiver ? channel.ReceiverInterface() : channel.WiredInterface();
        if (hid.Open(r.path, true, true, true, false)) {
            channel.SetOpen(true);
            if (pairable)
                channel.SetConnectionMode(receiver ? 2 : 1);
            // The identity taken from the static table gets this row's live path and is marked
            // present. For a receiver this is the cable's identity.
            SInterfaceRow identity = InterfaceTable[static_cast<size_t>(IdentityRowOf(row))];
            identity.present = 1;
            identity.path = r.path;
            device->BindIdentity(identity);
        }
    }
    const int index = ItemIndexOf(device);
    if (index < 0)
        return;
    CDeviceOptionUI* item = m_items[static_cast<size_t>(index)];
    if (!receiver) {
        // A receiver's item is not shown here; it waits for a link state. A cable's item is
        // selected only when no item is shown, or when this item is the only one shown. With one
        // other item shown it appears unselected.
        ShowDeviceItem(index, true, ShownCount() == 0 || (ShownCount() == 1 && item->IsShown()));
    }
    // A device that was here before connects once its burst of events settled.
    if (!m_hostLightResume.DeferConnect(device))
        item->StartConnect();
}

void CMainWnd::SwitchConnection(CPelluxUSBDevice* device, int cableRow, int receiverRow)
{
    CCommandChannel& channel = device->Channel();
    // The direction follows the current mode: in receiver mode the switch goes to the cable,
    // otherwise to the receiver.
    const bool toCable = channel.IsReceiverMode();
    // A link query of an earlier switch must not go on over the new connection.
    device->StopLinkQuery();
    bool opened = false;
    {
        // Closing and reopening happen under the I/O lock with the channel marked closed, so no
        // command goes out on a half-switched channel. Going to the cable leaves the receiver
        // interface as it is.
        std::lock_guard lock(channel.IoLock());
        channel.SetOpen(false);
        if (toCable) {
            channel.WiredInterface().Close();
            opened = channel.WiredInterface().Open(m_discovery.Row(cableRow).path, true, true, true, false);
        } else {
            // The cable's interface is gone (or going): nothing more is sent on it.
            channel.WiredInterface().Close();
            channel.ReceiverInterface().Close();
            opened = channel.ReceiverInterface().Open(m_discovery.Row(receiverRow).path, true, true, true, false);
        }
    }
    // A failed open leaves both interfaces unusable, so the device is closed and its item hidden.
    if (!opened) {
        CloseDevice(device);  // reachable neither way
        return;
    }
    channel.SetOpen(true);
    CDeviceOptionUI* item = device->DeviceItem();
    if (!toCable) {
        channel.SetConnectionMode(2);
        // Without a power display the receiver path only starts the link watch; no link query and
        // no status poll.
        if (device->PowerDisplay() == 0) {
            if (item)
                item->StartLinkWatch(2000);
            return;
        }
        // Up to 26 link queries with receiver time-outs: off the UI thread.
        // The device's status and link watch follow once the link is known.
        device->StartLinkQuery([device](bool) {
            DebugTrace("获取2");
            device->PollStatus();
            if (CDeviceOptionUI* i = device->DeviceItem())
                i->StartLinkWatch(2000);
        });
    } else {
        // On the cable the link state is sent at once with the device's kind index; the status is
        // polled only for devices with a power display.
        channel.SetConnectionMode(1);
        if (item && !m_hostLightResume.DeferConnect(device))
            item->StartConnect();
        SendMessage(kMsgLinkState, static_cast<WPARAM>(device->KindIndex()), 1);
        if (device->PowerDisplay() != 0)
            device->PollStatus();
    }
}

void CMainWnd::CloseDevice(CPelluxUSBDevice* device)
{
    CCommandChannel& channel = device->Channel();
    // The link query stops before the interfaces close, so that it cannot go on sending over them.
    device->StopLinkQuery();
    {
        std::lock_guard lock(channel.IoLock());
        channel.SetOpen(false);
        channel.WiredInterface().Close();
        channel.ReceiverInterface().Close();
    }
    const int index = ItemIndexOf(device);
    // The item is hidden only when the device has one.
    if (index >= 0)
        HideDeviceItem(index);
}

void CMainWnd::OnInterfaceLost(int row)
{
    if (row < 0 || row >= kInterfaceCount)
        return;
    // The loss is judged by the static table's model and role; the path no longer matters.
    const SInterfaceRow& t = InterfaceTable[static_cast<size_t>(row)];
    const int kind = KindOfModel(t.model);
    if (kind < 0)
        return;
    CPelluxUSBDevice* device = FindDeviceByIdentity(kind, IdentityRowOf(row));
    if (!device)
        return;
    if (t.role == kRoleConsumer) {
        // A lost consumer row only closes the listening interface and leaves the command channel
        // alone.
        device->CloseListeningInterface(IsReceiverModel(t.model));
        return;
    }
    if (kind == kKindKeyboard)
        DebugTrace("键盘设备丢失");
    else if (kind == kKindMouse)
        DebugTrace("鼠标设备丢失");
    // While the partner is still present the device stays. Only a lost cable switches, and only
    // when the device is not already on the receiver. A lost receiver with its cable present
    // changes nothing.
    if (t.hasPartner && m_discovery.IsPresent(t.partner)) {
        // The cable falls back to the receiver; a late report of a cable
        // the device already left for the receiver changes nothing.
        if (IsCableModel(t.model) && !IsRowInUse(t.partner, device))
            SwitchConnection(device, row, t.partner);
        return;
    }
    CloseDevice(device);
}

bool CMainWnd::IsRowInUse(int row, CPelluxUSBDevice* device)
{
    // True only when the channel is open, the interface of the row's type is open, and the
    // channel's mode matches that type. For example, a cable row counts as in use only in cable
    // mode with the wired interface open.
    const bool receiver = IsReceiverModel(InterfaceTable[static_cast<size_t>(row)].model);
    CCommandChannel& channel = device->Channel();
    CHidDevice& hid = receiver ? channel.ReceiverInterface() : channel.WiredInterface();
    return channel.IsOpen() && hid.IsOpen() && channel.IsReceiverMode() == receiver;
}

void CMainWnd::ReconcileDevices()
{
    // Arrivals and losses were dropped while the system slept, and a device
    // replugged or re-enumerated meanwhile left its channel open on a node
    // that is gone. Every row is brought in line with the bus as discovery
    // sees it now: first what is gone or stale is closed, then what is
    // present is opened.
    DebugTrace("resume: reconciling devices with the bus");
    for (int row = 0; row < kInterfaceCount; ++row) {
        const SInterfaceRow& t = InterfaceTable[static_cast<size_t>(row)];
        const int kind = KindOfModel(t.model);
        CPelluxUSBDevice* device = kind < 0 ? nullptr : FindDeviceByIdentity(kind, IdentityRowOf(row));
        if (!device)
            continue;
        const SInterfaceRow now = m_discovery.Row(row);
        const bool present = now.present && !now.path.empty();
        const bool receiver = IsReceiverModel(t.model);
        // A listening interface is closed when its row is gone, its path changed, or it is no
        // longer alive.
        if (t.role == kRoleConsumer) {
            CCommandChannel& listening = device->ListeningChannel();
            CHidDevice& hid = receiver ? listening.ReceiverInterface() : listening.WiredInterface();
            if (hid.IsOpen() && (!present || hid.DevicePath() != now.path || !hid.IsAlive()))
                device->CloseListeningInterface(receiver);
            continue;
        }
        // Only vendor rows the channel is actually using are checked; a row that is present, on
        // the same path and alive is kept.
        if (!IsRowInUse(row, device))
            continue;
        CHidDevice& hid = receiver ? device->Channel().ReceiverInterface() : device->Channel().WiredInterface();
        if (present && hid.DevicePath() == now.path && hid.IsAlive())
            continue;
        if (!present && t.hasPartner && IsCableModel(t.model) && m_discovery.IsPresent(t.partner))
            SwitchConnection(device, row, t.partner);  // the cable went, the receiver is there
        else
            CloseDevice(device);
    }
    // Runs after the first pass, so a device closed there is opened again here when its row is
    // present.
    for (int row = 0; row < kInterfaceCount; ++row) {
        const SInterfaceRow now = m_discovery.Row(row);
        if (!now.present || now.path.empty())
            continue;
        const SInterfaceRow& t = InterfaceTable[static_cast<size_t>(row)];
        const int kind = KindOfModel(t.model);
        if (kind < 0)
            continue;
        CPelluxUSBDevice* device = FindDeviceByIdentity(kind, IdentityRowOf(row));
        if (!device) {
            // OnInterfaceArrived builds the device object and opens the row itself.
            OnInterfaceArrived(row);  // a kind first seen while asleep
            continue;
        }
        if (t.role == kRoleConsumer) {
            const bool receiver = IsReceiverModel(t.model);
            CCommandChannel& listening = device->ListeningChannel();
            if (!(receiver ? listening.ReceiverInterface() : listening.WiredInterface()).IsOpen())
                device->OpenListeningInterface(now.path, receiver);
            continue;
        }
        // OpenVendor applies the same partner rules as a live arrival.
        if (!IsRowInUse(row, device))
            OpenVendor(row, device);
    }
    RefreshNoDeviceLink();
}

// ---- the device list ----------------------------------------------------

void CMainWnd::ShowDeviceItem(int index, bool shown, bool select)
{
    // An index out of range changes nothing.
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return;
    CDeviceOptionUI* item = m_items[static_cast<size_t>(index)];
    item->SetVisible(shown);
    auto tab = [this](const wchar_t* name) {
        CControlUI* c = Find(name);
        return c ? static_cast<CTabLayoutUI*>(c->GetInterface(L"TabLayout")) : nullptr;
    };
    CTabLayoutUI* deviceSwitch = tab(L"device_switch");
    CTabLayoutUI* powerSwitch = tab(L"device_power_switch");
    // Only a selected item brings its device and power pages forward.
    if (select) {
        ShowItemPages(item);
        item->Select(true);
    }
    // Counted after the visibility change. With nothing shown, the notice appears and both
    // switches go back to page 0.
    const int shownCount = ShownCount();
    if (shownCount > 0) {
        if (CControlUI* c = Find(L"No_device_Link"))
            c->SetVisible(false);
        ShowExtraWindows(true);
    } else {
        if (CControlUI* c = Find(L"No_device_Link"))
            c->SetVisible(true);
        if (powerSwitch)
            powerSwitch->SelectItem(0);
        if (deviceSwitch)
            deviceSwitch->SelectItem(0);
        ShowExtraWindows(false);
    }
    m_moreThanOneShown = shownCount > 1;
    m_lightingRoutes.RefreshPanels();
    // Synchronisation needs at least two shown items. For example, with two items synchronised and
    // one of them now hidden, the count is 1 and every synchronised item, hidden or not, is
    // cleared.
    int synchronised = 0;
    for (CDeviceOptionUI* i : m_items)
        synchronised += i->IsShown() && i->IsSynchronised() ? 1 : 0;
    if (synchronised <= 1)
        for (CDeviceOptionUI* i : m_items)
            if (i->IsSynchronised())
                i->SetSynchronised(false);
}

void CMainWnd::HideDeviceItem(int index)
{
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return;
    CDeviceOptionUI* item = m_items[static_cast<size_t>(index)];
    // The resume logic hears of the hiding before anything changes.
    m_hostLightResume.OnItemHiding(item);
    int other = -1;
    // When the shown, selected item goes, its extra windows close and the first other shown item
    // is chosen. That item is selected only after this one is hidden.
    if (item->IsShown() && item->IsSelected()) {
        CloseExtraWindows();
        for (size_t i = 0; i < m_items.size(); ++i)
            if (static_cast<int>(i) != index && m_items[i]->IsShown()) {
                other = static_cast<int>(i);
                break;
            }
    }
    ShowDeviceItem(index, false, false);
    if (other >= 0)
        ShowDeviceItem(other, true, true);
}

CPelluxUSBDevice* CMainWnd::FindSelectedDevice()
{
    // The first item that is both shown and selected; null when no item is shown.
    for (CDeviceOptionUI* item : m_items)
        if (item->IsShown() && item->IsSelected())
            return item->GetDevice();
    return nullptr;
}

void CMainWnd::OnDeviceLinkState(int kind, bool linked)
{
    // Acts only on the first item whose device is of this kind and has an open channel, then
    // returns. A linked item is shown only when hidden, selected only when nothing else is shown,
    // and reported to the resume logic.
    for (size_t i = 0; i < m_items.size(); ++i) {
        CPelluxUSBDevice* device = m_items[i]->GetDevice();
        if (!device || device->KindIndex() != kind || !device->Channel().IsOpen())
            continue;
        if (linked) {
            if (!m_items[i]->IsShown()) {
                ShowDeviceItem(static_cast<int>(i), true, ShownCount() == 0);
                m_hostLightResume.OnLinkRegained(device);
            }
        } else {
            HideDeviceItem(static_cast<int>(i));
        }
        return;
    }
}

void CMainWnd::RefreshNoDeviceLink()
{
    if (CControlUI* c = Find(L"No_device_Link"))
        c->SetVisible(ShownCount() == 0);
}

void CMainWnd::SetPollPaused(bool paused)
{
    // Only keyboard and mouse devices are paused or resumed.
    for (int kind : {kKindKeyboard, kKindMouse})
        for (CPelluxUSBDevice* d : m_devices[static_cast<size_t>(kind)])
            d->SetPollPaused(paused);
}

void CMainWnd::SetDevicesWindowActive(bool active)
{
    for (auto& list : m_devices)
        for (CPelluxUSBDevice* d : list)
            d->SetWindowActive(active);
}

void CMainWnd::SetHostLightingAll(bool on)
{
    for (auto& list : m_devices)
        for (CPelluxUSBDevice* d : list)
            d->SetHostLighting(on);
}

// ---- feature handlers: device list, feature tabs, profile panel ---------

void CMainWnd::ShowItemPages(CDeviceOptionUI* item)
{
    auto tab = [this](const wchar_t* name) {
        CControlUI* c = Find(name);
        return c ? static_cast<CTabLayoutUI*>(c->GetInterface(L"TabLayout")) : nullptr;
    };
    // The device page changes only for a valid index, and the power switch is hidden for an item
    // without a power page.
    if (CTabLayoutUI* deviceSwitch = tab(L"device_switch"); deviceSwitch && item->GetDevicePage() >= 0)
        deviceSwitch->SelectItem(item->GetDevicePage());
    if (CTabLayoutUI* powerSwitch = tab(L"device_power_switch")) {
        if (item->GetPowerIndex() < 0) {
            powerSwitch->SetVisible(false);
        } else {
            powerSwitch->SetVisible(true);
            powerSwitch->SelectItem(item->GetPowerIndex());
        }
    }
}

void CMainWnd::OnDeviceListNotify(TNotifyUI& msg)
{
    // Pictures come into view or leave it: sleeping frame timers look again.
    for (CDeviceOptionUI* item : m_items)
        item->WakeFrames();
    // "device_select" of one item: the item that lost the selection has nothing to do.
    if (msg.wParam == 0)
        return;
    // The sender's parent chain is walked to find the item that contains the clicked control.
    for (CDeviceOptionUI* item : m_items)
        for (CControlUI* c = msg.pSender; c; c = c->GetParent())
            if (c == item) {
                ShowItemPages(item);
                return;
            }
}

CDeviceProfileUI* CMainWnd::ProfilePanelOf(CPelluxUSBDevice* device)
{
    if (!device)
        return nullptr;
    // Returns the first control in the device's tree, searched with UIFIND_ALL, that exposes the
    // profile interface.
    CControlUI* c = device->FindControl(
        [](CControlUI* control) -> CControlUI* { return control->GetInterface(L"DeviceProfile") ? control : nullptr; },
        UIFIND_ALL);
    return c ? static_cast<CDeviceProfileUI*>(c->GetInterface(L"DeviceProfile")) : nullptr;
}

void CMainWnd::OnFeatureTabNotify(TNotifyUI& msg)
{
    if (msg.wParam == 0)
        return;  // the tab that lost the selection
    const int n = CDeviceProfileUI::TabNumber(msg.pSender->GetName());
    CPelluxUSBDevice* device = FindSelectedDevice();
    // A tab name that gives 0 is not a feature tab and is ignored.
    if (n == 0 || !device)
        return;
    device->SelectFunctionPage(n);
    if (CDeviceProfileUI* panel = ProfilePanelOf(device))
        panel->SelectTab(n);
}

void CMainWnd::OnProfileNotify(TNotifyUI& msg)
{
    // The commands act on the device selected in the device list.
    CPelluxUSBDevice* device = FindSelectedDevice();
    if (!device) {
        DebugTrace("profile: no device selected");
        return;
    }
    if (CDeviceProfileUI* panel = ProfilePanelOf(device)) {
        // The reset callback is installed on first use and kept for the panel's life.
        if (!panel->onProfileReset)
            panel->onProfileReset = [this] { m_audioRoutes.ResetStyles(); };
        panel->HandleNotify(msg);
    }
}
