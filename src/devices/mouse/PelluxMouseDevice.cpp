/*
 * Runs the mouse's device page. It binds the picture's key, strip and logo buttons, loads the
 * profile into the light record, DPI stages, system words and button list, and writes them to the
 * mouse over the command channel as a configuration page and a button map. On connection it reads
 * the button slot table, merges it with the slots remembered from the last connection or from
 * disk, and sets up the DPI controls. It then loads the profile and starts the lighting thread if
 * it is not running. Notifications move the active page and stage or ask for the onboard page to
 * be read, and the lighting thread turns m_preview while PushLightFrame paints the strip and logo
 * whenever the frame version moves.
 */
#include "devices/mouse/PelluxMouseDevice.h"

#include "devices/DeviceOptionUI.h"
#include "devices/MpDevicePowerUI.h"
#include "devices/keyboard/KeyTables.h"
#include "macros/MacroDocuments.h"
#include "macros/MacroImage.h"
#include "panels/DeviceKeyButtonUI.h"
#include "panels/DeviceProfileUI.h"
#include "panels/KeySetControlUI.h"
#include "panels/LightControlUI.h"
#include "panels/MacroControlUI.h"
#include "panels/ShootControlUI.h"
#include "devices/keyboard/KeyMap.h"
#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonAccess.h"
#include "profiles/JsonFile.h"
#include "profiles/ProfileList.h"
#include "settings/MsgWnd.h"
#include "ui/Edit.h"
#include "ui/Label.h"
#include "ui/List.h"
#include "ui/Option.h"
#include "ui/PaintHost.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"
#include "ui/TabLayout.h"
#include "ui/ResourceManager.h"
#include "ui/UiPlatform.h"
#include "ui/WindowWnd.h"

#include <algorithm>
#include <cwctype>

namespace {

// Size and colours of the rows SetButtonHint adds to the hint list.
constexpr int kHintRowHeight = 25;
constexpr int kHintTitleWidth = 200;
constexpr int kHintTextWidth = 180;
constexpr UiColor kHintTitleColour = 0xFFFFFFFF;
constexpr UiColor kHintTextColour = 0xFF0099FF;

}  // namespace

CPelluxMouseDevice::CPelluxMouseDevice()
{
    m_modelCode = kModelCode;
    SetProfileData(m_profile, CProfileList::kMouse);
    // The saved lights are those of entry 0, as the user light steps are.
    SetNameListSources({.deviceMacroList = false, .savedLightsOfModel = false, .keepSavedWhenAbsent = false});
    // No button counts as carried by the mouse until ReadKeySlots has read the slot table.
    m_slots.fill(MouseButtons::kAbsent);
    m_findOwnChildren = true;
    m_hasKeyList = true;
    SetNotificationThreads({.wiredName = "MS 设备同步线程", .receiverName = "MS 设备同步线程",
                            .wiredThreadName = "ms-notify", .receiverThreadName = "ms-notify-rx",
                            .stopWaitMs = kNotifyStopWaitMs});
}

CPelluxMouseDevice::~CPelluxMouseDevice()
{
    // Notification threads are stopped before the base's threads, in this class's own StopThreads.
    CPelluxMouseDevice::StopThreads();
}

void* CPelluxMouseDevice::GetInterface(std::wstring_view name)
{
    // Answers its own name with this object; any other name goes to the base.
    if (NameEquals(name, L"PelluxMouseDevice"))
        return this;
    return CPelluxUSBDevice::GetInterface(name);
}

// ---- picture ----------------------------------------------------------------

void CPelluxMouseDevice::OnAttach()
{
    // Without a layout file only the base attaches; with one, the picture is bound instead of
    // calling the base.
    if (LayoutFile().empty()) {
        CPelluxUSBDevice::OnAttach();
        return;
    }
    BindPicture();
}

void CPelluxMouseDevice::BindPicture()
{
    // Falls back to searching the whole device when the settings layout is not there.
    CControlUI* scope = Find(L"mouse_device_seting_layout");
    if (!scope)
        scope = this;
    std::vector<CControlUI*> panels;
    // The callback only collects and returns null, so the search visits every control rather than
    // stopping at a match.
    scope->FindControl([&panels](CControlUI* c) -> CControlUI* {
        if (c->GetClass() == L"SelectPanel")
            panels.push_back(c);
        return nullptr;
    }, UIFIND_ALL);
    m_selectPanel = nullptr;
    for (CControlUI* p : panels) {
        auto* panel = ControlAs<CContainerUI>(p, L"Container");
        if (!panel)
            continue;
        bool held = false;
        for (int i = 0; i < panel->GetCount(); ++i) {
            CControlUI* child = panel->GetItemAt(i);
            if (child->GetClass() != L"DeviceKeyButton")
                continue;
            auto* button = static_cast<CDeviceKeyButtonUI*>(child);
            std::wstring prefix;
            int n = 0;
            const bool numbered = SplitNumberedName(child->GetName(), prefix, n);
            // Names beyond the array sizes are skipped, so a picture with more buttons than the
            // arrays leaves the extras unbound.
            if (numbered && NameEquals(prefix, L"key_") && n < static_cast<int>(m_keyButtons.size())) {
                m_keyButtons[static_cast<size_t>(n)] = button;
                held = true;
            } else if (numbered && NameEquals(prefix, L"light_0_") && n < kLedCount) {
                m_stripLights[static_cast<size_t>(n)] = button;
                m_stripPanel = p;
                // Bound LEDs start white at full level, keeping their on or off state.
                button->SetLightColour(0xFFFFFF, 255, button->IsLightOn());
                held = true;
            } else if (numbered && NameEquals(prefix, L"light_") && n < static_cast<int>(m_lightButtons.size())) {
                m_lightButtons[static_cast<size_t>(n)] = button;
                button->SetLightColour(0xFFFFFF, 255, button->IsLightOn());
                held = true;
            } else if (SplitNumberedName(child->GetUserData(), prefix, n) && NameEquals(prefix, L"light_") &&
                       n < static_cast<int>(m_lightButtons.size())) {
                m_lightButtons[static_cast<size_t>(n)] = button;
                button->SetLightColour(0xFFFFFF, 255, button->IsLightOn());
                held = true;
            }
            // A logo is found by its tooltip, on top of any binding by name.
            if (NameEquals(child->GetToolTip(), L"logo")) {
                m_logo = button;
                button->SetLightColour(0xFFFFFF, 255, button->IsLightOn());
                held = true;
            }
        }
        // The first panel that held any bound button becomes the select panel.
        if (held && !m_selectPanel)
            m_selectPanel = p;
    }
}

CDeviceKeyButtonUI* CPelluxMouseDevice::StripLight(int led) const
{
    // Null for any index outside 0 to kLedCount - 1.
    return led >= 0 && led < kLedCount ? m_stripLights[static_cast<size_t>(led)] : nullptr;
}

void CPelluxMouseDevice::BindPanels()
{
    BindProfilePanel();
    // On the mouse the system tab holds the pointer options and the pointer
    // tab the DPI stages: their names say so.
    if (CControlUI* tab = Find(L"system_Op_tab"))
        tab->SetText(L"ms_tab_pointer");
    if (CControlUI* tab = Find(L"cursor_Op_tab"))
        tab->SetText(L"ms_tab_dpi");
    // The feature panels find the selected device themselves; here they only
    // need to exist, which a missing one reports once.
    static const wchar_t* const kPanels[] = {L"LightControlItem", L"MacroControlItem", L"KeySetControlItem",
                                             L"ShootControlItem"};
    for (const wchar_t* name : kPanels)
        if (!Find(name))
            DebugTraceF("鼠标界面缺少 %s", ToUtf8(name).c_str());
    // The shoot panel is bound once per device, on the first call that finds it.
    if (!m_shootBound)
        if (auto* shoot = ControlAs<CShootControlUI>(Find(L"ShootControlItem"), L"ShootControl")) {
            shoot->Bind(UserFolder(), GetDefaultDataPath());
            m_shootBound = true;
        }
}

void CPelluxMouseDevice::SelectFunctionPage(int page)
{
    CPelluxUSBDevice::SelectFunctionPage(page);
    // The feature areas are on the picture's page.
    if (auto* pages = ControlAs<CTabLayoutUI>(Find(L"mouse_device_seting_layout"), L"TabLayout"))
        pages->SelectItem(0);
    if (auto* o = ControlAs<COptionUI>(Find(L"mouse_device_seting_option_0"), L"Option"))
        o->Selected(true, false);
    // Macros are shared with the other devices' pages: the list is read
    // again, so that the panel never saves over one added elsewhere.
    if (page == 3)
        if (auto* macros = ControlAs<CMacroControlUI>(Find(L"MacroControlItem"), L"MacroControl"))
            macros->LoadMacroList();
    HideHint();
}

void CPelluxMouseDevice::HideHint()
{
    if (CControlUI* hint = Find(L"device_tishi_info"))
        hint->SetVisible(false);
}

// ---- profile ------------------------------------------------------------------

void CPelluxMouseDevice::LoadStagesAndWords()
{
    // Stages, active stage and system words come from the bound profile section, so this must
    // follow a load of that section.
    m_stages = m_profile.LoadDpiStages();
    m_activeStage = m_profile.GetActiveDpiStage();
    m_system = m_profile.LoadSystemStages();
}

int CPelluxMouseDevice::LoadProfile()
{
    // Files and name lists come first; the key list and the light record read from the loaded
    // section.
    LoadProfileFiles();
    LoadNameLists();
    m_profile.LoadLightInfo();
    m_keyList = m_profile.LoadKeyList();
    LoadStagesAndWords();
    ApplyProfile();
    // Always reports 1; failures in the loads are not reported here.
    return 1;
}

int CPelluxMouseDevice::ApplyProfile()
{
    const ::LightRecord light = m_profile.GetLightRecord();
    const auto w = light.ToWords();
    // The base's SetLightInfo is called directly, so the profile is not stored again with the
    // record it came from.
    CPelluxUSBDevice::SetLightInfo(w[0], w[1], w[2], w[3]);
    m_preview.SetLight(light);
    {
        // Sequence lock 0 guards loading and setting the user light's steps, the same lock every
        // other sequence change takes.
        std::lock_guard lock(m_sequenceLocks[0]);
        m_preview.SetSequence(LoadUserLightSteps(light.SelectItem));
    }
    m_preview.ApplyLedEffects(m_profile.LoadLightList());
    WakeLighting();
    return 1;
}

void CPelluxMouseDevice::SetLightInfo(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4)
{
    CPelluxUSBDevice::SetLightInfo(v1, v2, v3, v4);
    m_profile.StoreLightInfo(v1, v2, v3, v4);
    // Taken before SetLight so that a changed mode index can be told; the preview's -1 before any
    // light reads as 255 here.
    const uint8_t before = static_cast<uint8_t>(m_preview.Mode());
    m_preview.SetLight(m_lightRecord);
    if (m_lightRecord.SelectItem != before) {
        std::lock_guard lock(m_sequenceLocks[0]);
        m_preview.SetSequence(LoadUserLightSteps(m_lightRecord.SelectItem));
    }
    UpdateLogoHint();
}

void CPelluxMouseDevice::SetDpiStages(const std::vector<DpiStage>& stages)
{
    m_stages = stages;
    m_profile.StoreDpiStages(stages);
}

void CPelluxMouseDevice::SetActiveDpiStage(int stage)
{
    m_activeStage = stage;
    m_profile.StoreActiveDpiStage(stage);
    // The stage is not range-checked; a value outside 0 to 4 stores as given and leaves every
    // option unselected.
    for (int n = 0; n < kStageCount; ++n)
        if (auto* o = ControlAs<COptionUI>(Find((L"DPI_select_check_" + std::to_wstring(n)).c_str()), L"Option"))
            o->Selected(n == stage, false);
}

void CPelluxMouseDevice::SetSystemWords(uint32_t w0, uint32_t w1, uint32_t w2)
{
    m_system = {w0, w1, w2};
    m_profile.StoreSystemStages(w0, w1, w2);
}

int CPelluxMouseDevice::PollingRateIndex() const
{
    // Bits 16 to 23 of word 2; a word of 0x00030000 gives index 3.
    return static_cast<int>((m_system[2] >> 16) & 0xFF);
}

void CPelluxMouseDevice::RestoreDefaultSettings()
{
    // The default section becomes the bound one; SaveProfile puts it into the
    // profile's own document, which keeps its name and identifier.
    m_profile.LoadSection(DefaultProfilePath());
    m_profile.LoadLightInfo();
    m_keyList = m_profile.LoadKeyList();
    LoadStagesAndWords();
    ApplyProfile();
    SaveProfile();
    RefreshView();
}

void CPelluxMouseDevice::BindSelectedProfile()
{
    // The profile is loaded and shown before anything is written to the mouse, and the
    // configuration page goes before the macros and button map.
    LoadProfile();
    RepairMacroKeys();
    RefreshView();
    WriteCurrentConfig();
    WriteMacrosAndKeyMap();
}

void CPelluxMouseDevice::RepairMacroKeys()
{
    LoadNameLists();
    // Saving and refreshing happen only when the repair changed some key record.
    if (MouseButtons::RepairMacroKeys(m_keyList, static_cast<int>(m_macroNames.size()))) {
        SetKeyList(m_keyList);
        SaveProfile();
        RefreshView();
    }
}

// ---- names ----------------------------------------------------------------------

std::vector<EffectStep> CPelluxMouseDevice::LoadUserLightSteps(int mode)
{
    // Mode 10 and above is the user's saved light number mode - 10, whose
    // steps are in the file its identifier names beside the light list.
    std::vector<EffectStep> steps;
    // Modes below 10 are the mouse's own and have no steps.
    if (mode < CMousePreview::kFirstUserMode)
        return steps;
    CJsonFile json;
    const Json::Value saved = json.ReadJsonValue(UserFolder() + L"halvo_light.config");
    const Json::Value& light = JsonElement(JsonElement(JsonMember(saved, "LightInfo"), 0),
                                           static_cast<Json::ArrayIndex>(mode - CMousePreview::kFirstUserMode));
    const std::wstring guid = JsonToWString(JsonMember(light, "Guid"));
    // The identifier is put into a file path, so anything but a plain file name gives no steps.
    if (!IsPlainFileName(guid))
        return steps;
    const Json::Value effect = json.ReadJsonValue(UserFolder() + guid + L".light");
    const Json::Value& list = JsonMember(effect, "LEDEffectList");
    // A missing or non-array list gives an empty sequence.
    if (!list.isArray())
        return steps;
    for (const Json::Value& e : list) {
        EffectStep s;
        s.Mode = JsonToByte(JsonMember(e, "LEDREGMode"));
        s.Brightness = JsonToByte(JsonMember(e, "LEDBrightness"));
        s.Speed = JsonToByte(JsonMember(e, "LEDSpeed"));
        s.Direction = JsonToByte(JsonMember(e, "LEDDirection"));
        s.MultiColor = JsonToByte(JsonMember(e, "LEDMultiColor"));
        s.Red = JsonToByte(JsonMember(e, "red"));
        s.Green = JsonToByte(JsonMember(e, "green"));
        s.Blue = JsonToByte(JsonMember(e, "blue"));
        s.Time = JsonToInt(JsonMember(e, "Time"));
        s.Cyle = JsonToInt(JsonMember(e, "Cyle"));
        steps.push_back(s);
    }
    return steps;
}

// ---- connection ------------------------------------------------------------------

bool CPelluxMouseDevice::LinkReady()
{
    // A wired link is always ready; through the receiver the link is queried each time.
    return !m_channel.IsReceiverMode() || m_channel.QueryReceiverLink();
}

bool CPelluxMouseDevice::ReadKeySlots()
{
    if (m_channel.ReadDeviceInfo(m_deviceInfo.data()) != CCommandChannel::kStatusSuccess)
        return false;
    // Byte 5 of the device information is the button count, and the transfer takes 3 bytes per
    // button, so 6 buttons need 18 bytes.
    const int k = m_deviceInfo[5];
    if (3 * k > static_cast<int>(MouseButtons::kRawSize) || !m_channel.SetTransferLength(static_cast<uint16_t>(3 * k))) {
        DebugTraceF("鼠标按键数量错误 %d", k);
        return false;
    }
    // The button map starts from this copy: one not read whole is never taken.
    std::array<uint8_t, MouseButtons::kRawSize> raw{};
    if (m_channel.ReadKeyTable(raw.data()) != CCommandChannel::kStatusSuccess) {
        DebugTrace("鼠标按键表读取失败");
        return false;
    }
    // Remembered slots: the last connection's, else the ones kept on disk.
    MouseButtons::SlotMap remembered;
    remembered.fill(MouseButtons::kAbsent);
    // A count equal to the last connection's reuses the slots in memory, so remaps since start-up
    // are kept; any other count reads them from disk.
    if (m_slotCount == k)
        remembered = m_slots;
    else
        remembered = LoadRememberedSlots(k);
    // The raw map, count and slots change only after both reads succeeded.
    m_rawKeyMap = raw;
    m_slotCount = k;
    m_slots = MouseButtons::MergeSlotMap(MouseButtons::BuildSlotMap(m_rawKeyMap.data(), k), remembered, k);
    return true;
}

// The slots of the buttons, kept beside the profiles: after a remap written
// to the mouse, the next start finds the remapped buttons by them.
std::wstring CPelluxMouseDevice::SlotFileName() const
{
    // One file in the user folder, read by LoadRememberedSlots and written by SaveRememberedSlots.
    return UserFolder() + L"ButtonSlots.config";
}

MouseButtons::SlotMap CPelluxMouseDevice::LoadRememberedSlots(int slotCount) const
{
    MouseButtons::SlotMap slots;
    slots.fill(MouseButtons::kAbsent);
    const Json::Value doc = CJsonFile().ReadJsonValue(SlotFileName());
    const Json::Value& list = JsonMember(doc, "ButtonSlots");
    // A map taken from a mouse of another key count says nothing about this one.
    if (JsonToInt(JsonMember(doc, "KeySlots")) != slotCount || !list.isArray())
        return slots;
    // Each entry outside 0 to slotCount - 1 leaves its button absent; with 6 slots, a list of 2, 7
    // and -1 gives slot 2 to button 0 only.
    for (Json::ArrayIndex b = 0; b < list.size() && b < slots.size(); ++b) {
        const int s = JsonToInt(list[b]);
        if (s >= 0 && s < slotCount)
            slots[b] = static_cast<uint8_t>(s);
    }
    return slots;
}

void CPelluxMouseDevice::SaveRememberedSlots() const
{
    Json::Value doc(Json::objectValue);
    // Written with its key count, so LoadRememberedSlots can refuse a map from a mouse with
    // another count.
    doc["KeySlots"] = m_slotCount;
    Json::Value& list = doc["ButtonSlots"] = Json::Value(Json::arrayValue);
    for (uint8_t s : m_slots)
        list.append(static_cast<int>(s));
    const CJsonFile json;
    bool unreadable = false;
    const Json::Value saved = ReadObjectDocument(json, SlotFileName(), &unreadable);
    // An unchanged map is not written again.
    if (saved == doc)
        return;
    // A damaged file is kept aside rather than written over.
    if (unreadable || (JsonHas(saved, "ButtonSlots") && !saved["ButtonSlots"].isArray()))
        SetFileAside(SlotFileName());
    // A failed write is only traced; the slots in memory stay as they are.
    if (json.WriteJsonValue(SlotFileName(), doc) != 0)
        DebugTrace("鼠标按键位置保存失败");
}

void CPelluxMouseDevice::OnConnected()
{
    // Nothing is read while the channel is closed or the receiver has no link.
    if (!m_channel.IsOpen() || !LinkReady())
        return;
    m_channel.BeginConfig();  // its result is not looked at
    if (!ReadKeySlots())
        return;
    m_channel.EndConfig();
    // Sliders run over positions 0 to top, and edits over the same range in DPI units, top times
    // DpiStep.
    const int top = HighestPosition();
    for (int n = 0; n < kStageCount; ++n) {
        if (auto* s = ControlAs<CProgressUI>(Find((L"DPI_slider_" + std::to_wstring(n)).c_str()), L"Progress")) {
            s->SetMinValue(0);
            s->SetMaxValue(top);
        }
        if (auto* e = ControlAs<CEditUI>(Find((L"DPI_edit_" + std::to_wstring(n)).c_str()), L"Edit")) {
            e->SetNumberOnly(true);
            e->SetMinMaxValue(0, top * DpiStep());
        }
    }
    LoadProfile();
    // After the profile: its folder exists now.
    SaveRememberedSlots();
    RefreshView();
    // The lighting thread starts on the first connection only.
    if (!LightingThread().IsRunning())
        StartLightingThread("MS灯光线程");
}

void CPelluxMouseDevice::OnDeviceNotify()
{
    // The onboard page is read first, so the refreshed view shows what the mouse holds.
    ReadOnboardPage();
    RefreshView();
}

int CPelluxMouseDevice::ReadOnboardPage()
{
    // The mouse leaves synchronised lighting.
    m_channel.SetSynchronised(false);
    // Synchronised lighting is turned off before the checks, so it is off even when the read
    // fails.
    if (!m_channel.IsOpen() || !LinkReady())
        return 0;
    uint8_t page = 0;
    // Byte 0 of page 0 names the active page.
    if (m_channel.ReadParameters(&page, 1, 0) != CCommandChannel::kStatusSuccess)
        return 0;
    MouseConfigPage::Page bytes{};
    // The page is read at offset 128 times its number, so page 2 starts at byte 256.
    if (m_channel.ReadParameters(bytes.data(), MouseConfigPage::kReadSize,
                                 static_cast<uint32_t>(MouseConfigPage::kPageSize * page)) !=
        CCommandChannel::kStatusSuccess)
        return 0;
    m_activePage = page;
    m_lastPage = bytes;
    // The current profile record supplies whatever the page does not carry.
    const MouseConfigPage::SAdopted a = MouseConfigPage::Adopt(bytes, m_lightModeValues, m_profile.GetLightRecord());
    const auto w = a.light.ToWords();
    CPelluxUSBDevice::SetLightInfo(w[0], w[1], w[2], w[3]);
    m_profile.StoreLightInfo(w[0], w[1], w[2], w[3]);
    // The steps are reloaded only for a mode the preview does not already run, before SetLight
    // switches it.
    if (m_preview.Mode() != a.light.SelectItem) {
        std::lock_guard lock(m_sequenceLocks[0]);
        m_preview.SetSequence(LoadUserLightSteps(a.light.SelectItem));
    }
    m_preview.SetLight(a.light);
    m_activeStage = a.activeStage;
    // The mouse's active stage replaces the profile's and is saved with it.
    m_profile.StoreActiveDpiStage(a.activeStage);
    SaveProfile();
    WakeLighting();
    return 1;
}

void CPelluxMouseDevice::SetScreenSize(int width, int height)
{
    // Non-positive sizes are ignored, so a stored size never goes back to 0.
    if (width > 0 && height > 0) {
        m_screenWidth = width;
        m_screenHeight = height;
    }
}

int CPelluxMouseDevice::ScreenWidth()
{
    // The platform is asked only while no size is stored; without a platform the width stays 0.
    if (m_screenWidth <= 0)
        if (IUiPlatform* platform = GetUiPlatform()) {
            const UiSize s = platform->GetPrimaryScreenSize();
            SetScreenSize(s.cx, s.cy);
        }
    return m_screenWidth;
}

int CPelluxMouseDevice::ScreenHeight()
{
    // Called for its side effect of filling both sizes.
    ScreenWidth();
    return m_screenHeight;
}

int CPelluxMouseDevice::WriteCurrentConfig()
{
    // Page 0 with byte 0 naming page 0 as active and byte 59 set to 1.
    return WriteConfigBlock(0, 0, 1, ScreenWidth(), ScreenHeight());
}

int CPelluxMouseDevice::WriteConfigBlock(int page, int firstByte, int byte59, int width, int height)
{
    MouseConfigPage::SInputs in;
    in.light = m_profile.GetLightRecord();
    in.modeValues = m_lightModeValues;
    in.stages = m_stages;
    in.activeStage = m_activeStage;
    in.system = m_system;
    in.correct = m_profile.LoadCorrectInfo();
    in.activePage = static_cast<uint8_t>(firstByte);
    in.byte59 = static_cast<uint8_t>(byte59);
    // A caller without the screen size gets the one taken at start-up, so
    // that no write puts a zero screen on the mouse.
    if (width <= 0 || height <= 0) {
        width = ScreenWidth();
        height = ScreenHeight();
    }
    in.screenWidth = static_cast<uint16_t>(std::clamp(width, 0, 0xFFFF));
    in.screenHeight = static_cast<uint16_t>(std::clamp(height, 0, 0xFFFF));
    const MouseConfigPage::Page bytes = MouseConfigPage::Build(in);
    // Pages whose offset, 128 times the number, passes 0xFFFF are refused; page 511 at 65408 is
    // the last accepted.
    if (page < 0 || static_cast<size_t>(page) * MouseConfigPage::kPageSize > 0xFFFF)
        return 0;
    if (!m_channel.IsOpen())
        return 0;
    // Through the receiver each command waits for the mouse to be reachable.
    if (!LinkReady())
        return 0;
    m_channel.BeginConfig();
    if (!LinkReady())
        return 0;
    m_channel.WriteParameters(bytes.data(), MouseConfigPage::kWriteSize,
                              static_cast<uint32_t>(MouseConfigPage::kPageSize * static_cast<size_t>(page)));
    if (!LinkReady())
        return 0;
    m_channel.EndConfig();
    // Only page 0 carries the active-page byte, so only its write moves m_activePage.
    if (page == 0)
        m_activePage = firstByte;
    return 1;
}

// ---- button map and macros ----------------------------------------------------------

std::vector<std::wstring> CPelluxMouseDevice::GetUsedMacros()
{
    // A negative slot count is treated as no slots.
    const MouseButtons::SButtonMap map =
        MouseButtons::BuildButtonMap(m_rawKeyMap.data(), std::max(m_slotCount, 0), m_slots, m_keyList, MacroCount());
    std::vector<std::wstring> numbers;
    for (int n : map.usedMacros)
        numbers.push_back(std::to_wstring(n));
    return numbers;
}

int CPelluxMouseDevice::WriteKeyMap(const std::vector<int>& keys)
{
    // Assignments by button, over the current records.
    std::vector<KeyRecord> list = m_keyList;
    // Each value packs the type in bits 16 to 23, Value1 in 8 to 15 and Value2 in 0 to 7; 0x010203
    // gives type 1, Value1 2 and Value2 3. Values past the list's end are ignored.
    for (size_t i = 0; i < keys.size() && i < list.size(); ++i) {
        list[i].Type = static_cast<uint8_t>(keys[i] >> 16);
        list[i].Value1 = static_cast<uint8_t>(keys[i] >> 8);
        list[i].Value2 = static_cast<uint8_t>(keys[i]);
    }
    // The list is swapped in only for the write and restored afterwards, so neither the profile
    // nor the view takes it.
    const std::vector<KeyRecord> kept = m_keyList;
    m_keyList = list;
    const int r = WriteCurrentKeyMap();
    m_keyList = kept;
    return r;
}

int CPelluxMouseDevice::WriteCurrentKeyMap()
{
    // A negative slot count means the slot table has not been read, and no map is written.
    if (!m_channel.IsOpen() || m_slotCount < 0)
        return 0;
    const MouseButtons::SButtonMap map =
        MouseButtons::BuildButtonMap(m_rawKeyMap.data(), m_slotCount, m_slots, m_keyList, MacroCount());
    if (!LinkReady())
        return 0;
    m_channel.SetTransferLength(static_cast<uint16_t>(map.image.size()));
    m_channel.BeginConfig();
    if (!LinkReady())
        return 0;
    const int r = m_channel.WriteKeyTable(map.image.data(), 0);
    if (!LinkReady())
        return 0;
    m_channel.EndConfig();
    // Success reports 1; any other status is passed on as it is.
    return r == CCommandChannel::kStatusSuccess ? 1 : r;
}

void CPelluxMouseDevice::WriteMacrosAndKeyMap()
{
    const int r = WriteMacros(GetUsedMacros());
    // Falls back to 96 when there is no paint manager.
    const int dpi = m_pManager ? m_pManager->GetDPI() : 96;
    if (r > 0) {
        // The button map would name macros the mouse lacks: it is not written.
        ShowMessageBox(m_mainWindow, L"", FormatMessageNumber(Translate(L"message_text_16"), r), dpi, 0, 0);
        return;
    }
    // A result of -1 shows message 7 but still writes the button map.
    if (r == -1)
        ShowMessageBox(m_mainWindow, L"", L"message_text_7", dpi, 1, 0);
    WriteCurrentKeyMap();
}

// ---- notifications ----------------------------------------------------------------------

void CPelluxMouseDevice::HandleNotification(uint16_t v, bool wired)
{
    // This value only posts a delayed device notification for the item; nothing is read on this
    // thread.
    if (v == 0x0401) {
        if (m_item)
            m_item->PostDeviceNotify(kNotifyDelayMs);
        return;
    }
    if (v == 0x0403) {
        // A press counts only on the wired interface and only in the reactive mode.
        if (wired && m_preview.TriggerPress())
            WakeLighting();
        return;
    }
    if (v < 0x0401)
        return;
    // The high byte must be 0x10 or 0x11. The low nibble is the active page, and with 0x11 the
    // high nibble is the stage, so 0x1123 gives page 3 and stage 2.
    const int h = v >> 8, l = v & 0xFF;
    if (h != 0x10 && h != 0x11)
        return;
    m_activePage = l & 0x0F;
    if (h == 0x11)
        m_activeStage = l >> 4;
    // This runs on a notification thread; the profile store and the refresh are posted to the UI
    // thread, and the stage is captured by value.
    PostToUi([this, h, stage = l >> 4] {
        // The stage the mouse switched to is the profile's from now on, so
        // that the next write does not switch it back.
        if (h == 0x11) {
            m_profile.StoreActiveDpiStage(stage);
            SaveProfile();
        }
        RefreshView();
    });
}

void CPelluxMouseDevice::NotificationLoop(const CEvent& stop, bool receiver)
{
    CHidDevice& hid = receiver ? m_listening.ReceiverInterface() : m_listening.WiredInterface();
    const bool stopped = ReadNotifications(stop, hid, [this, receiver](int usage) {
        // Negative usages are dropped; notifications from the receiver pass wired as false.
        if (usage >= 0)
            HandleNotification(static_cast<uint16_t>(usage), !receiver);
    });
    // Only a loop that stopped posts a refresh.
    if (stopped)
        PostToUi([this] { RefreshView(); });
}

void CPelluxMouseDevice::StopThreads()
{
    StopNotificationThreads();
    CPelluxUSBDevice::StopThreads();
}

// ---- preview ---------------------------------------------------------------------------

void CPelluxMouseDevice::LightingRound()
{
    // A transfer in progress has the channel; the preview waits for it.
    if (m_channel.IsBusy())
        return;
    // The preview runs on the UI tick count in milliseconds.
    m_preview.Turn(UiTickCount());
    // A still picture is computed once; the thread then sleeps until a change.
    if (!m_preview.NeedsTurns())
        SetLightingIdle();
}

void CPelluxMouseDevice::PushLightFrame()
{
    if (!IsHostLighting())
        return;
    const uint64_t version = m_preview.FrameVersion();
    // The painted version is remembered only when painted, so a held picture is painted once it is
    // released.
    if (version != m_paintedVersion && !PictureHeld()) {
        m_paintedVersion = version;
        auto paint = [](CDeviceKeyButtonUI* button, uint32_t e) {
            if (!button || !button->IsVisible())
                return;
            // The entry holds red in the low byte, then green, then blue, with the level on top;
            // the button takes red, blue and green in that byte order, so 0x80302010 paints
            // 0x203010 at level 0x80.
            const uint32_t red = e & 0xFF, green = (e >> 8) & 0xFF, blue = (e >> 16) & 0xFF;
            button->SetLightColour(red | blue << 8 | green << 16, static_cast<uint8_t>(e >> 24), true);
        };
        for (int i = 0; i < kLedCount; ++i)
            paint(m_stripLights[static_cast<size_t>(i)], m_engine.GetLedEntry(i));
        if (m_logo) {
            // Without a logo LED the logo is painted black at level 0.
            if (m_logoLed == kNoLogoLed)
                m_logo->SetLightColour(0, 0, true);
            else
                paint(m_logo, m_engine.GetLedEntry(m_logoLed));
        }
    }
    // The picture's LEDs (each repaints only on a change) and the stream.
    CPelluxUSBDevice::PushLightFrame();
}

// ---- view -------------------------------------------------------------------------------

void CPelluxMouseDevice::SetButtonHint(int button, const std::wstring& functionText)
{
    // Indexes outside the button table are ignored.
    if (button < 0 || button >= kButtonCount)
        return;
    const size_t b = static_cast<size_t>(button);
    m_hintTitles[b] = Translate(MouseButtons::Buttons[b].textKey);
    m_hintTexts[b] = functionText;
    CDeviceKeyButtonUI* key = KeyButton(button);
    if (key)
        key->SetToolTip(m_hintTitles[b] + L"\n" + functionText);
    auto* list = ControlAs<CListUI>(Find(L"device_setkeyinfo_list"), L"List");
    if (!list)
        return;
    // Rows are added until the list reaches the button's index; new rows start hidden and
    // disabled.
    while (list->GetCount() <= button) {
        auto* row = new CHorizontalLayoutUI;
        row->SetFixedHeight(kHintRowHeight);
        auto* title = new CLabelUI;
        title->SetFixedWidth(kHintTitleWidth);
        title->SetTextColor(kHintTitleColour);
        auto* text = new CLabelUI;
        text->SetFixedWidth(kHintTextWidth);
        text->SetTextColor(kHintTextColour);
        text->SetAttribute(L"endellipsis", L"true");
        row->Add(title);
        row->Add(text);
        row->SetVisible(false);
        row->SetEnabled(false);
        list->Add(row);
    }
    auto* row = ControlAs<CContainerUI>(list->GetItemAt(button), L"Container");
    // A row without both labels is left alone.
    if (!row || row->GetCount() < 2)
        return;
    row->GetItemAt(0)->SetText(m_hintTitles[b]);
    row->GetItemAt(1)->SetText(functionText);
    // Shown for a button the picture has and the mouse carries, on whatever
    // page the picture is at the moment.
    row->SetVisible(key && m_slots[b] != MouseButtons::kAbsent);
}

void CPelluxMouseDevice::UpdateButtonHints()
{
    for (int b = 0; b < kButtonCount; ++b) {
        // Buttons past the end of the key list get no hint.
        if (static_cast<size_t>(b) >= m_keyList.size())
            break;
        const KeyRecord& r = m_keyList[static_cast<size_t>(b)];
        SetButtonHint(b, KeyFunctionText(r));
        if (CDeviceKeyButtonUI* key = KeyButton(b)) {
            KeyRecord factory = r;
            factory.Type = r.DefaultType;
            factory.Value1 = r.DefaultValue1;
            factory.Value2 = r.DefaultValue2;
            // The key-set image is hidden when the assignment equals the button's factory one.
            key->SetKeySetImageHidden(r.Assignment() == factory.Assignment());
        }
    }
}

void CPelluxMouseDevice::UpdateLogoHint()
{
    if (!m_logo)
        return;
    const int mode = m_lightRecord.SelectItem;
    std::wstring name;
    // Mouse modes take their translated name and user modes their saved light's name; an index
    // past either list leaves the name empty.
    if (mode < CMousePreview::kFirstUserMode) {
        if (static_cast<size_t>(mode) < m_lightModeNames.size())
            name = Translate(m_lightModeNames[static_cast<size_t>(mode)]);
    } else if (static_cast<size_t>(mode - CMousePreview::kFirstUserMode) < m_savedLightNames.size()) {
        name = m_savedLightNames[static_cast<size_t>(mode - CMousePreview::kFirstUserMode)];
    }
    m_logo->SetToolTip(L"Logo\n" + Translate(L"Light_Set") + L"\n" + Translate(L"Overall_Light_Set") + L"\n" + name);
}

void CPelluxMouseDevice::RefreshTexts()
{
    // Nothing is updated before a paint manager exists.
    if (!m_pManager)
        return;
    UpdateButtonHints();
    UpdateLogoHint();
}

void CPelluxMouseDevice::RefreshView()
{
    if (!m_pManager)
        return;
    // Panels and name lists are bound first, since the hints and logo text below read them.
    BindPanels();
    LoadNameLists();
    for (int n = 0; n < kStageCount; ++n)
        if (auto* o = ControlAs<COptionUI>(Find((L"DPI_select_check_" + std::to_wstring(n)).c_str()), L"Option"))
            o->Selected(n == m_activeStage.load(), false);
    const int polling = PollingRateIndex();
    for (int n = 0; n < 5; ++n)
        if (auto* o = ControlAs<COptionUI>(Find((L"polling_rate_option_" + std::to_wstring(n)).c_str()), L"Option"))
            o->Selected(n == (polling > 4 ? 0 : polling), false);
    m_settingPanel.Show();
    UpdateButtonHints();
    UpdateLogoHint();
    // The feature panels show the mouse: its modes and light record, the
    // record of the selected button (or just its functions and the macros).
    if (CLightControlUI* light = CLightControlUI::Of(this))
        light->ShowDevice(*this);
    if (CKeySetControlUI* keys = KeySetPanel()) {
        // With a button selected, its record goes to the key-set panel; otherwise the panel only
        // binds the device kind and reloads its macros.
        if (m_selectedKey >= 0) {
            LoadKeySetPanel();
        } else {
            keys->Bind(KindIndex());
            keys->ReloadMacros();
        }
    }
}
