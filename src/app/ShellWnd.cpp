#include "app/ShellWnd.h"

#include "app/AppMessages.h"
#include "app/SkinFrame.h"
#include "app/SkinSettings.h"
#include "platform/DebugTrace.h"
#include "platform/DesktopMessenger.h"
#include "platform/Registry.h"
#include "platform/SleepWatcher.h"
#include "platform/StringConv.h"
#include "platform/SystemFolders.h"
#include "settings/AboutWnd.h"
#include "settings/LanguageList.h"
#include "settings/SetWnd.h"
#include "ui/MenuWnd.h"
#include "ui/ResourceManager.h"
#include "ui/UiPlatform.h"

#include <cstring>

namespace {

// The fixed font set of the window: id, size, underline, bold.
struct SFontRow {
    int id;
    int size;
    bool underline;
    bool bold;
};
constexpr int kDefaultFontId = -1;
constexpr SFontRow kFontSet[] = {
    {0, 15, false, false}, {kDefaultFontId, 13, false, false}, {1, 14, true, false}, {2, 18, false, false},
    {3, 30, false, false}, {4, 16, false, false}, {5, 20, false, false}, {6, 22, false, false},
    {7, 14, false, false}, {8, 10, false, false}, {9, 11, false, false}, {10, 10, false, false},
    {11, 28, false, false}, {50, 18, false, true},
};

// What another program may send, and with which parameters. Everything else
// (the key-capture messages above all, whose parameters point into this
// program's memory) is refused.
enum class EOutsideMessage { Refused, Ignored, Accepted };

EOutsideMessage CheckOutsideMessage(const SDesktopMessage& m)
{
    if (!m.data.empty())
        return EOutsideMessage::Refused;
    if (m.name == kMsgNameProgram)  // a second start of the program
        return m.wParam == 0 && m.lParam == 1 ? EOutsideMessage::Accepted : EOutsideMessage::Refused;
    if (m.name == kMsgNameLightingRequest)
        return m.wParam == 1 && (m.lParam == 0 || m.lParam == 1) ? EOutsideMessage::Accepted : EOutsideMessage::Refused;
    if (m.name == kMsgNameDeviceReport)
        return EOutsideMessage::Accepted;
    if (m.name == kMsgNameLightingAnnounce)  // another program's own announcement
        return EOutsideMessage::Ignored;
    for (const char* game : kGameMessageNames)
        if (m.name == game)  // lParam is a light mode number
            return m.wParam >= 0 && m.wParam <= 0xFFFF && m.lParam >= 0 && m.lParam <= 0xFF ? EOutsideMessage::Accepted
                                                                                              : EOutsideMessage::Refused;
    return EOutsideMessage::Refused;
}

// A message name fit for the trace: printable ASCII, cut short.
std::string TraceableName(const std::string& name)
{
    std::string out;
    for (char c : name.substr(0, 64))
        out += c >= 0x20 && c < 0x7F ? c : '?';
    return out;
}

const char* const kLightStatusOnKey = "light_status_on";
const char* const kLightStatusOffKey = "light_status_off";

}  // namespace

CShellWnd::CShellWnd(SShellOptions options) : m_options(std::move(options))
{
    auto reg = [this](const std::string& name) {
        const UINT id = CWindowWnd::RegisterWindowMessage(FromUtf8(name));
        m_registered[name] = id;
        m_registeredById[id] = name;
    };
    reg(kMsgNameProgram);
    DebugTraceF("软件标示：%u", m_registered[kMsgNameProgram]);
    for (const char* n : {kMsgNameRelaySettings, kMsgNameLightingAnnounce, kMsgNameLightingRequest, kMsgNameDeviceReport,
             kMsgNameAudioControl})
        reg(n);
    for (int i = 0; i < kHookMessageNameCount; ++i)
        reg(kHookMessageNames[i]);
    for (const char* n : kGameMessageNames)
        reg(n);
}

CShellWnd::~CShellWnd()
{
    m_hook.Uninstall();
    m_threads.StopAll(1000);
    CSkinFrame::CloseCurrent();
    // The text-query interface must not outlive the window.
    CResourceManager::Instance().SetTextQueryInterface(nullptr);
}

UINT CShellWnd::RegisteredMessage(const std::string& name) const
{
    auto it = m_registered.find(name);
    return it == m_registered.end() ? 0 : it->second;
}

bool CShellWnd::CreateMainWindow()
{
    if (!Create(nullptr, L"Vantoli", UI_WNDSTYLE_POPUP | UI_WNDSTYLE_MINIMIZEBOX, 0, 0, 0, 800, 572))
        return false;
    CenterWindow();
    return true;
}

void CShellWnd::InitWindow()
{
    DebugTrace("InitWindow");
    CResourceManager& rm = CResourceManager::Instance();
    rm.SetTextQueryInterface(this);
    rm.LoadLanguage(L"lan_cn.xml");
    m_closeBtn = FindControl(L"closebtn");
    m_maxBtn = FindControl(L"maxbtn");
    m_restoreBtn = FindControl(L"restorebtn");
    m_minBtn = FindControl(L"minbtn");
    m_skinBtn = FindControl(L"skinbtn");
    m_setBtn = FindControl(L"setbtn");
    CreateTrayIcon();
    FillVersionLabel();
    // The background chosen last time, then every later choice.
    GetSkinNotifier().Attach(this);
    if (SkinChangedParam saved; SkinSettings::LoadSavedSkin(saved))
        OnSkinChanged(saved);
}

int CShellWnd::OnSkinChanged(SkinChangedParam param)
{
    CControlUI* root = m_pm.TryFindControl(L"root");
    if (!root)
        return 1;
    SkinSettings::ApplySkin(m_pm, *root, param);
    return 1;
}

void CShellWnd::OnWindowInit()
{
    // Other programs learn that this one drives the lighting.
    if (m_options.useSessionBus) {
        m_messenger = std::make_unique<CDesktopMessenger>(kMsgNameProgram, m_options.sessionBus);
        const bool up = m_messenger->Start([this](const SDesktopMessage& m) { OnDesktopMessage(m); });
        if (up)
            m_messenger->Send({kMsgNameLightingAnnounce, {}, 1, 1, {}});
        else
            m_messenger.reset();
    }
    if (m_options.useSystemBus) {
        m_sleep = std::make_unique<CSleepWatcher>(m_options.systemBus);
        if (!m_sleep->Start([this](bool suspending) {
                SendMessage(WM_POWERBROADCAST, suspending ? PBT_APMSUSPEND : PBT_APMRESUMEAUTOMATIC, 0);
            }))
            m_sleep.reset();
    }

    CRegistry registry;
    SwitchLanguage(GetSavedLanguageIndex(registry, LoadLanguageList()));
    UpdateLightStatusText();
    OnWindowInitDevices();

    if (IUiPlatform* platform = GetUiPlatform()) {
        const UiSize screen = platform->GetPrimaryScreenSize();
        m_screenWidth = screen.cx;
        m_screenHeight = screen.cy;
    }
    if (auto* noDevice = FindControl(L"No_device_Link"))
        noDevice->SetVisible(!HasShownDevice());
    ShowWindow(true);

    if (m_options.startThreads) {
        StartDiscoveryThread();
        m_threads.Start(CThreadSlots::kSyncLightSlot, "同步灯光线程", [this](const CEvent& stop) { SyncLightThread(stop); });
    }
    SetTimer(kTimerFirstLayout, 100);
}

void CShellWnd::OnDesktopMessage(const SDesktopMessage& m)
{
    switch (CheckOutsideMessage(m)) {
    case EOutsideMessage::Refused:
        ++m_refusedMessages;
        DebugTraceF("message from another program refused: %s %lld %lld (%zu bytes)", TraceableName(m.name).c_str(),
                    static_cast<long long>(m.wParam), static_cast<long long>(m.lParam), m.data.size());
        return;
    case EOutsideMessage::Ignored:
        return;
    case EOutsideMessage::Accepted:
        break;
    }
    // The report request carries nothing the handler reads.
    const bool report = m.name == kMsgNameDeviceReport;
    if (const UINT id = RegisteredMessage(m.name))
        PostMessage(id, report ? 0 : static_cast<WPARAM>(m.wParam), report ? 0 : static_cast<LPARAM>(m.lParam));
}

void CShellWnd::SyncLightThread(const CEvent& stop)
{
    m_syncLight.Run(stop, m_syncActive, m_syncWrite);
}

void CShellWnd::SetUiFontFamily(const std::wstring& family)
{
    m_pm.RemoveAllFonts();
    CResourceManager& rm = CResourceManager::Instance();
    rm.RemoveAllSharedFonts();
    for (const SFontRow& row : kFontSet) {
        TFontInfo f;
        f.family = family;
        f.size = row.size;
        f.underline = row.underline;
        f.bold = row.bold;
        if (row.id == kDefaultFontId)
            rm.SetSharedDefaultFont(f);
        else
            m_pm.AddFont(row.id, f, false, true);
    }
    m_pm.NeedUpdate();
}

std::wstring CShellWnd::PickUiFontFamily()
{
    IUiPlatform* platform = GetUiPlatform();
    for (const wchar_t* face : {L"Source Sans 3", L"Noto Sans CJK SC", L"Noto Sans"}) {
        if (platform && platform->HasFontFamily(face))
            return face;
    }
    return L"Sans";
}

bool CShellWnd::SwitchLanguage(int index)
{
    if (index == m_languageIndex)
        return false;
    const auto list = LoadLanguageList();
    // An index past the list would read nothing sensible: keep the language.
    if (!list.empty() && (index < 0 || index >= static_cast<int>(list.size()))) {
        DebugTraceF("language: no entry %d", index);
        return false;
    }
    SetUiFontFamily(PickUiFontFamily());
    m_languageIndex = index;
    SLanguageEntry entry;
    if (!list.empty())
        entry = list[static_cast<size_t>(index)];
    CResourceManager& rm = CResourceManager::Instance();
    rm.SetLanguage(FromUtf8(entry.name));
    rm.LoadLanguage(FromUtf8(entry.file));
    rm.ReloadText();
    FillVersionLabel();
    if (!list.empty()) {
        CRegistry registry;
        SaveLanguageId(registry, entry.id);
    }
    UpdateLightStatusText();
    if (auto* root = m_pm.GetRoot())
        root->NeedUpdate();
    m_pm.NeedUpdate();
    return true;
}

std::wstring CShellWnd::TranslateKey(const std::wstring& key)
{
    CControlUI* label = FindControl(L"str_test");
    if (!label)
        return CResourceManager::Instance().GetText(key);
    label->SetResourceText(true);
    label->SetText(key);
    return label->GetText();
}

std::wstring CShellWnd::QueryControlText(const std::wstring& key, const std::wstring& type)
{
    (void)type;
    return key;
}

void CShellWnd::UpdateLightStatusText()
{
    if (auto* status = FindControl(L"control_light_status")) {
        status->SetResourceText(true);
        status->SetText(FromUtf8(m_controlsLighting ? kLightStatusOnKey : kLightStatusOffKey));
    }
}

void CShellWnd::SetLightingControl(bool on, bool announce)
{
    m_controlsLighting = on;
    UpdateLightStatusText();
    if (announce && m_messenger)
        m_messenger->Send({kMsgNameLightingAnnounce, {}, 1, on ? 1 : 0, {}});
    SetHostLightingAll(on);
}

void CShellWnd::OnLightingMessage(const SDesktopMessage& m)
{
    if (m.wParam != 1 || (m.lParam != 0 && m.lParam != 1))
        return;
    // Another program took or gave back the lighting: follow without answering.
    SetLightingControl(m.lParam == 1, false);
}

void CShellWnd::SendDeviceReport()
{
    if (!m_messenger)
        return;
    // dwData 5 and a 1024-byte block: 2, 3, 0, 2, the number of kinds, then
    // vendor id, product id and model code of each kind (32-bit slots).
    std::vector<uint8_t> block(1024, 0);
    size_t at = 0;
    auto put = [&](uint32_t v) {
        if (at + 4 > block.size())
            return false;
        std::memcpy(block.data() + at, &v, 4);
        at += 4;
        return true;
    };
    for (uint32_t v : {2u, 3u, 0u, 2u})
        put(v);
    auto kinds = SupportedDeviceKinds();
    const size_t room = (block.size() - 5 * 4) / 12;
    if (kinds.size() > room)
        kinds.resize(room);
    put(static_cast<uint32_t>(kinds.size()));
    for (const auto& k : kinds) {
        put(k.vendorId);
        put(k.productId);
        put(k.modelCode);
    }
    m_messenger->Send({"WM_COPYDATA", kDeviceReportReceiver, 0, 5, std::move(block)});
}

void CShellWnd::OnPowerBroadcast(WPARAM event)
{
    if (event == PBT_APMRESUMEAUTOMATIC) {
        m_systemAwake = true;
        SetHostLightingAll(m_controlsLighting);
    } else if (event == PBT_APMSUSPEND) {
        m_systemAwake = false;
        SetHostLightingAll(false);
    }
}

void CShellWnd::OnHookMessage(const std::string& name, WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    (void)lParam;
    if (name == "WM_HOOK_KEY_MSMACRO_MSG")
        DebugTrace("WM_HOOK_KEY_MSMACRO");
    // Key assignment and the macro recorder take these when they exist.
}

void CShellWnd::BringToFront()
{
    if (!IsWindow())
        return;
    DebugTrace("main window: brought to the front");
    ShowWindow(true);
    if (Host()) {
        Host()->Restore();
        Host()->BringToFront();
    }
    SetPollPaused(false);
}

void CShellWnd::FillVersionLabel()
{
    // One version everywhere: the one the program was built as.
    if (CControlUI* label = m_pm.TryFindControl(L"version_text")) {
        label->SetResourceText(false);
        label->SetText(CResourceManager::Instance().GetText(L"software_rev_text") + FromUtf8(VANTOLI_VERSION));
    }
}

std::wstring CShellWnd::TrayIconFile()
{
    // From the skin folder wherever the program was started.
    std::wstring folder = CResourceManager::Instance().GetResourcePath();
    if (folder.empty())
        folder = GetProgramFolder() + L"skin/";
    if (folder.back() != L'/')
        folder += L'/';
    return folder + L"logo.png";
}

bool CShellWnd::CreateTrayIcon()
{
    return m_tray.Create(this, kMsgTrayIcon, TrayIconFile(), L"Vantoli");
}

void CShellWnd::OnCloseButton()
{
    CloseChildWindows();
    // Whether there is a tray is asked now: a panel may have come (or gone)
    // since the start. An icon that is not there yet is made first.
    IUiPlatform* platform = GetUiPlatform();
    const bool tray = platform && platform->HasSystemTray() && (m_tray.IsShown() || CreateTrayIcon());
    if (platform && !tray) {
        // Without a tray a hidden window could not come back: minimise it,
        // so that the dock or the window list brings it back and closing it
        // there ends the program. The devices keep being polled.
        DebugTrace("main window: no system tray, minimised instead of hidden");
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return;
    }
    ShowWindow(false);
    SetPollPaused(true);
}

void CShellWnd::OnTrayClick()
{
    if (auto* noDevice = FindControl(L"No_device_Link"))
        noDevice->SetVisible(!HasShownDevice());
    CloseChildWindows();
    const bool shown = IsVisible() && !(Host() && Host()->IsMinimized());
    if (shown) {
        ShowWindow(false);
        SetPollPaused(true);
        return;
    }
    ShowWindow(true);
    m_pm.DoLayout();
    if (Host()) {
        Host()->Restore();
        Host()->BringToFront();
    }
    m_pm.Invalidate();
    SetPollPaused(false);
    m_pm.NeedUpdate();
}

void CShellWnd::ShowTrayMenu()
{
    // On this desktop the menu opens at the cursor.
    IUiPlatform* platform = GetUiPlatform();
    const UiPoint at = platform ? platform->GetCursorPos() : UiPoint{};
    auto* menu = new CMenuWnd;
    if (!menu->Init(this, L"menu.xml", at, UI_MENU_ALIGN_LEFT | UI_MENU_ALIGN_TOP))
        delete menu;
}

void CShellWnd::OnMenuCommand(const std::wstring& item)
{
    if (NameEquals(item, L"exit")) {
        Exit();
    } else if (NameEquals(item, L"show_menu")) {
        BringToFront();
    } else if (NameEquals(item, L"setwnd_menu") || NameEquals(item, L"about_menu")) {
        // As the toolkit's menu message does: wParam points to the item's name.
        TNotifyUI msg;
        msg.sType = L"menucommand";
        msg.wParam = reinterpret_cast<uintptr_t>(&item);
        if (!OnFeatureNotify(EFeature::Settings, msg))
            DebugTrace("menu: no settings handler");
    } else {
        // The recording and action menus of the macro editor.
        TNotifyUI msg;
        msg.sType = L"menucommand";
        msg.wParam = reinterpret_cast<uintptr_t>(&item);
        if (!OnFeatureNotify(EFeature::Macro, msg))
            DebugTrace("menu: no macro handler");
    }
}

void CShellWnd::CloseChildWindows()
{
    // The system's close ends the settings window whatever its rows show.
    if (CSetWnd* settings = CSetWnd::Current())
        settings->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    if (CAboutWnd* about = CAboutWnd::Current())
        about->Close(0);
}

void CShellWnd::Exit()
{
    CloseChildWindows();
    if (IsWindow())
        Close(0);
}

void CShellWnd::OnTimer(uint32_t id)
{
    switch (id) {
    case kTimerFirstLayout:
        KillTimer(id);
        m_firstLayoutDone = true;
        m_pm.NeedUpdate();
        m_pm.DoLayout();
        m_pm.Invalidate();
        break;
    case kTimerKeepAlive:
        break;
    case kTimerTrayMenu:
        KillTimer(id);
        ShowTrayMenu();
        break;
    case kTimerKeySetFollowUp:
    case kTimerGameLightEnd:
    case kTimerMoveTestKey:
        KillTimer(id);
        break;
    default:
        break;
    }
}

void CShellWnd::ShutdownThreads()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    DebugTrace("退出测试");
    ShowWindow(false);
    m_hook.Uninstall();
    m_threads.StopAll(1000);
    m_sleep.reset();
    m_messenger.reset();
}

LRESULT CShellWnd::OnDestroy(bool& handled)
{
    // The picker and the notifier no longer reach a window that is gone.
    CSkinFrame::CloseCurrent();
    DetachAll();
    ShutdownThreads();
    m_tray.Remove();
    CResourceManager::Instance().SetTextQueryInterface(nullptr);
    if (onDestroyed)
        onDestroyed();
    handled = false;
    return 0;
}

CControlUI* CShellWnd::CreateControl(const std::wstring& className)
{
    // The program's own classes arrive with their features; until then a
    // layout that names one gets no control.
    (void)className;
    return nullptr;
}
