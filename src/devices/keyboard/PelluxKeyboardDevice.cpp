/*
 * Drives a keyboard attached by cable or through its receiver. It reads the keyboard's key
 * identity and LED tables, then reads the configuration block of the active slot into a mirror
 * guarded by m_blockMutex. That block is merged with the bound profile, and slot 0 is written back
 * stamped with a clock. Profile records feed the CKeyboardLighting picture, whose frame changes
 * repaint the light buttons on the page. Notification threads only set the re-bind flag, the
 * active slot and mirror byte 17, and leave the follow-up to the UI thread. Key list writes need a
 * successful ReadKeyTables first, because the image is built over the identity table it read.
 */
#include "devices/keyboard/PelluxKeyboardDevice.h"

#include "devices/DeviceOptionUI.h"
#include "devices/MpDevicePowerUI.h"
#include "macros/MacroDocuments.h"
#include "macros/MacroImage.h"
#include "panels/DeviceKeyButtonUI.h"
#include "panels/DeviceProfileUI.h"
#include "panels/LightControlUI.h"
#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonAccess.h"
#include "profiles/JsonFile.h"
#include "profiles/ProfileList.h"
#include "settings/MsgWnd.h"
#include "ui/Edit.h"
#include "ui/Option.h"
#include "ui/Progress.h"
#include "ui/PaintHost.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"
#include "ui/WindowWnd.h"

#include <algorithm>
#include <ctime>
#include <cwctype>

using namespace KeyboardKeys;

namespace {

// Profile kind handed to SetProfileData for this device's profile data.
constexpr int kProfileKindKeyboard = 1;

// The profile's light record as the four words SetLightInfo takes.
std::array<uint32_t, 4> Words(const ::LightRecord& r) { return r.ToWords(); }

}  // namespace

CPelluxKeyboardDevice::CPelluxKeyboardDevice()
{
    m_modelCode = kModelCode;
    SetProfileData(m_profile, kProfileKindKeyboard);
    // Saved light names stay when the model's entry is absent.
    SetNameListSources({.deviceMacroList = false, .savedLightsOfModel = true, .keepSavedWhenAbsent = true});
    // Starts from the default key list so labels and writes have records before any profile loads;
    // LoadProfile replaces it.
    m_hasKeyList = true;
    m_keyList = KeyMap::DefaultKeyList();
    // The hook captures this, so each frame change of the lighting picture reaches this device's
    // NotifyLightFrameChanged.
    m_lighting.SetFrameChangedHook([this] { NotifyLightFrameChanged(); });
    SetNotificationThreads({.wiredName = "键盘通知线程", .receiverName = "键盘2.4G通知线程", .stopWaitMs = kThreadStopWaitMs});
}

CPelluxKeyboardDevice::~CPelluxKeyboardDevice()
{
    // Called qualified, as virtual dispatch in a destructor resolves here anyway; it stops the
    // notification threads and the light thread before the base's threads and before the members
    // they use are destroyed.
    CPelluxKeyboardDevice::StopThreads();
}

void* CPelluxKeyboardDevice::GetInterface(std::wstring_view name)
{
    // Only this class's own name is answered with this; every other name is resolved by the base.
    if (NameEquals(name, L"PelluxKeyboardDevice"))
        return this;
    return CPelluxUSBDevice::GetInterface(name);
}

// ---- view -----------------------------------------------------------------

void CPelluxKeyboardDevice::OnAttach()
{
    // The loop below fills only slots still null after the base's attach, so a button already
    // bound keeps its slot and the first matching user data wins.
    CPelluxUSBDevice::OnAttach();
    // Buttons may also carry their key id in the user data ("key_12").
    auto* panel = m_selectPanel ? static_cast<CContainerUI*>(m_selectPanel->GetInterface(L"Container")) : nullptr;
    for (int i = 0; panel && i < panel->GetCount(); ++i) {
        CControlUI* child = panel->GetItemAt(i);
        std::wstring prefix;
        int number = 0;
        // Only DeviceKeyButton children whose user data splits into a prefix and a number take
        // part, as "key_12" gives "key_" and 12; numbers at or past the array size are skipped.
        if (child->GetClass() != L"DeviceKeyButton" || !SplitNumberedName(child->GetUserData(), prefix, number))
            continue;
        auto* button = static_cast<CDeviceKeyButtonUI*>(child);
        if (NameEquals(prefix, L"key_") && number < static_cast<int>(m_keyButtons.size()) &&
            !m_keyButtons[static_cast<size_t>(number)])
            m_keyButtons[static_cast<size_t>(number)] = button;
        else if (NameEquals(prefix, L"light_") && number < static_cast<int>(m_lightButtons.size()) &&
                 !m_lightButtons[static_cast<size_t>(number)]) {
            m_lightButtons[static_cast<size_t>(number)] = button;
            // A light dot starts white at full alpha and keeps its current on state.
            button->SetLightColour(0xFFFFFF, 255, button->IsLightOn());
        }
    }
}

void CPelluxKeyboardDevice::OnProfilePanelBound()
{
    // Debounce range of the settings area.
    if (CControlUI* c = Find(L"key_shake_slider"))
        if (auto* s = static_cast<CProgressUI*>(c->GetInterface(L"Progress"))) {
            // Slider and edit both span 0..kDebounceMax (4), the same range ShowKeyShake and
            // GetKeyShake clamp to.
            s->SetMinValue(0);
            s->SetMaxValue(kDebounceMax);
        }
    if (CControlUI* c = Find(L"key_shake_edit"))
        if (auto* e = static_cast<CEditUI*>(c->GetInterface(L"Edit"))) {
            e->SetNumberOnly(true);
            e->SetMinMaxValue(0, kDebounceMax);
        }
}

void CPelluxKeyboardDevice::SelectFunctionPage(int page)
{
    CPelluxUSBDevice::SelectFunctionPage(page);
    if (CDeviceKeyButtonUI* fn = KeyButton(kFnKeyId)) {
        // The Fn key is enabled on page 1 and disabled on page 2; any other page leaves its state
        // as it was.
        if (page == 1)
            fn->SetEnabled(true);
        else if (page == 2)
            fn->SetEnabled(false);
    }
}

// ---- profile --------------------------------------------------------------

void CPelluxKeyboardDevice::LoadBoundRecords()
{
    m_profile.LoadLightInfo();
    m_profile.LoadAudioLightInfo();
    m_profile.LoadLightList();
    m_profile.LoadEffectSteps();
    m_profile.LoadSystemStages();
}

int CPelluxKeyboardDevice::LoadProfile()
{
    LoadProfileFiles();
    // A profile without key records falls back to the default list instead of leaving the keyboard
    // with none.
    std::vector<KeyRecord> keys = m_profile.LoadKeyList();
    m_keyList = keys.empty() ? KeyMap::DefaultKeyList() : keys;
    ApplyProfile();
    // The system stages and frame interval are cached after ApplyProfile; ReadConfigBlock later
    // overwrites the parts the keyboard stores.
    m_system = m_profile.LoadSystemStages();
    m_frameInterval = static_cast<uint16_t>(m_profile.LoadFrameInterval());
    return 1;
}

int CPelluxKeyboardDevice::ApplyProfile()
{
    const ::LightRecord light = m_profile.GetLightRecord();
    const auto w = Words(light);
    // Calls the base's SetLightInfo, not this class's override, so the profile's words are not
    // stored back into it and the lighting takes its record once, in ApplyLighting.
    CPelluxUSBDevice::SetLightInfo(w[0], w[1], w[2], w[3]);
    const AudioLightRecord audio = m_profile.LoadAudioLightInfo();
    const auto a = audio.ToWords();
    SetAudioLightInfo(a[0], a[1], audio.ColorTypeFlags);
    ApplyLighting();
    return 1;
}

void CPelluxKeyboardDevice::ApplyLighting()
{
    const ::LightRecord light = m_profile.GetLightRecord();
    // One optional slot per lighting key; keys whose list entry is absent or missing stay empty
    // and get no custom effect.
    std::vector<std::optional<::LightRecord>> effects(CKeyboardLighting::kKeys);
    const std::vector<::LightRecord> list = m_profile.LoadLightList();
    // A list longer than kKeys is cut at kKeys.
    for (size_t k = 0; k < list.size() && k < effects.size(); ++k)
        if (list[k].IsPresent())
            effects[k] = list[k];
    m_lighting.SetCustomEffects(effects, true);
    m_lighting.SetEffectSequence(m_profile.LoadEffectSteps());
    m_lighting.SetAudioLight(m_profile.LoadAudioLightInfo());
    const int group = m_profile.LoadCustomGroup();
    // Sized so index group exists: group 3 gives four groups and only the last, index 3, is
    // filled; a negative group clamps to 0 and one above 255 to 255.
    std::vector<CKeyboardLighting::ColourGroup> groups(static_cast<size_t>(std::clamp(group, 0, 255)) + 1);
    const std::vector<CustomColour> colours = m_profile.LoadCustomColors(group, CKeyboardLighting::kKeys);
    for (size_t k = 0; k < colours.size() && k < CKeyboardLighting::kKeys; ++k)
        groups.back()[k] = colours[k];
    m_lighting.SetCustomGroups(groups);
    ::LightRecord live = light;
    live.CustomGroup = static_cast<uint8_t>(std::clamp(group, 0, 255));
    // The mode is compared before SetLight, which may change it.
    const bool sameMode = m_lighting.Mode() == live.SelectItem;
    m_lighting.SetLight(live);
    // The profile's own group is loaded even when the mode stays 19.
    if (sameMode && live.SelectItem == 19)
        m_lighting.StartEffect(19);
}

void CPelluxKeyboardDevice::SetLightInfo(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4)
{
    // The words go to the base, then to the profile; the lighting takes m_lightRecord with
    // CustomGroup replaced by the group it has selected now, so a light change keeps the chosen
    // colour group.
    CPelluxUSBDevice::SetLightInfo(v1, v2, v3, v4);
    m_profile.StoreLightInfo(v1, v2, v3, v4);
    ::LightRecord live = m_lightRecord;
    live.CustomGroup = static_cast<uint8_t>(m_lighting.SelectedGroup());
    m_lighting.SetLight(live);
}

void CPelluxKeyboardDevice::SetSystemSettings(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    // Only the cache and the profile change; the keyboard gets these stages on the next
    // WriteConfigBlock, which reads them from the profile.
    m_system = {w0, w1, w2, w3};
    m_profile.StoreSystemStages(w0, w1, w2, w3);
}

void CPelluxKeyboardDevice::RestoreDefaultSettings()
{
    // The default section becomes the bound one; SaveProfile puts it into the
    // profile's own document, which keeps its name and identifier.
    m_profile.LoadSection(DefaultProfilePath());
    m_profile.LoadLightInfo();
    m_profile.LoadAudioLightInfo();
    // The key list falls back to the defaults when the default section has none, as in
    // LoadProfile.
    std::vector<KeyRecord> keys = m_profile.LoadKeyList();
    m_keyList = keys.empty() ? KeyMap::DefaultKeyList() : keys;
    m_system = m_profile.LoadSystemStages();
    m_frameInterval = static_cast<uint16_t>(m_profile.LoadFrameInterval());
    // ApplyProfile runs after the caches are reloaded, and SaveProfile after it so the saved
    // profile holds the restored section.
    ApplyProfile();
    SaveProfile();
    RefreshView();
}

void CPelluxKeyboardDevice::BindSelectedProfile()
{
    LoadProfile();
    RepairMacroKeys();
    RefreshView();
    // Slot 0 with first byte 0; the block takes light and system stages from the profile just
    // loaded.
    WriteConfigBlock(0, 0, 1, 0, 0);
    WriteMacrosAndKeyMap();
}

void CPelluxKeyboardDevice::WriteMacrosAndKeyMap()
{
    const int r = WriteMacros(GetUsedMacros());
    // A DPI of 96 is used when the device has no paint manager.
    const int dpi = m_pManager ? m_pManager->GetDPI() : 96;
    if (r > 0) {
        std::wstring format = Translate(L"message_text_16");
        // When the page has a str_test label, it is given the key and its displayed text replaces
        // the translated format.
        if (m_pManager)
            if (CControlUI* label = m_pManager->TryFindControl(L"str_test")) {
                label->SetText(L"message_text_16");
                format = label->GetText();
            }
        // r is the number placed into the message; returning here leaves the key map unwritten.
        ShowMessageBox(m_mainWindow, L"", FormatMessageNumber(format, r), dpi, 0, 0);
        return;
    }
    if (r == -1)
        ShowMessageBox(m_mainWindow, L"", L"message_text_7", dpi, 1, 0);
    WriteCurrentKeyMap();
}

// ---- key tables and block -----------------------------------------------

int CPelluxKeyboardDevice::ReadKeyTables()
{
    if (!m_channel.IsOpen())
        return 0;
    m_channel.BeginConfig();
    m_channel.ReadDeviceInfo(m_deviceInfo.data());
    // Device info byte 5 is the key count and each key takes three table bytes, so 40 keys need a
    // 120-byte transfer, which must fit kTableSize.
    const int k = m_deviceInfo[5];
    if (3 * k > static_cast<int>(KeyMap::kTableSize) || !m_channel.SetTransferLength(static_cast<uint16_t>(3 * k))) {
        DebugTraceF("键盘按键数量错误 %d", k);
        return 0;
    }
    // The key map image starts from the identity table: one that was not read
    // whole would turn unassigned keys into nothing, so it is never taken.
    std::array<uint8_t, KeyMap::kTableSize> keys{}, leds{};
    // The key light table is read only when the key table read succeeded, because of the
    // short-circuit &&.
    const bool read = m_channel.ReadKeyTable(keys.data()) == CCommandChannel::kStatusSuccess &&
                      m_channel.ReadKeyLightTable(leds.data()) == CCommandChannel::kStatusSuccess;
    // EndConfig runs whether or not the reads succeeded.
    m_channel.EndConfig();
    if (!read) {
        DebugTrace("键盘按键表读取失败");
        return 0;
    }
    // Tables and count change together only on success, so m_keyTableCount always names the key
    // count of tables read whole, which WriteKeyList checks.
    m_keyTable = keys;
    m_ledTable = leds;
    m_keyTableCount = k;
    BuildKeyMaps();
    return 1;
}

void CPelluxKeyboardDevice::BuildKeyMaps()
{
    // A count of -1 (no tables read yet) is passed as 0.
    m_maps = KeyMap::Build(m_keyTable.data(), m_ledTable.data(), std::max(m_keyTableCount, 0));
}

ConfigBlock::Block CPelluxKeyboardDevice::Mirror() const
{
    std::lock_guard lock(m_blockMutex);
    // Returns a copy taken under the lock, so callers see a consistent block while a notification
    // thread may change byte 17.
    return m_mirror;
}

int CPelluxKeyboardDevice::ActiveSlot() const
{
    std::lock_guard lock(m_blockMutex);
    return m_activeSlot;
}

int CPelluxKeyboardDevice::ReadConfigBlock()
{
    // PushLightFrame paints the host picture from now on, until something sets the channel
    // synchronised again.
    m_channel.SetSynchronised(false);
    if (m_channel.IsOpen()) {
        uint8_t slot = 0;
        // The first parameter byte is the active slot; the block is then read at kSlotSize * slot,
        // so slot 2 starts at 2 * kSlotSize.
        if (m_channel.ReadParameters(&slot, 1, 0) == CCommandChannel::kStatusSuccess) {
            ConfigBlock::Block block{};
            if (m_channel.ReadParameters(block.data(), ConfigBlock::kSize, ConfigBlock::kSlotSize * slot) ==
                CCommandChannel::kStatusSuccess) {
                // Slot and mirror are replaced together only when both reads succeed; otherwise
                // the last mirror is decoded below, including when the channel is closed.
                std::lock_guard lock(m_blockMutex);
                m_activeSlot = slot;
                m_mirror = block;
            }
        }
    }
    const ConfigBlock::SDecoded d = ConfigBlock::Decode(Mirror(), m_lightModeValues);

    ::LightRecord live = m_lightRecord;
    const uint8_t before = live.SelectItem;
    ::LightRecord decoded = d.light;
    // kKeepMode in the block means the keyboard reported no mode, so the current one is kept.
    if (decoded.SelectItem == ConfigBlock::kKeepMode)
        decoded.SelectItem = live.SelectItem;
    // m_deviceLight keeps the keyboard's light before OldLedmode comes from the profile and Spare
    // from the live record.
    m_deviceLight = decoded;
    decoded.OldLedmode = m_profile.GetLightRecord().OldLedmode;
    std::copy(std::begin(live.Spare), std::end(live.Spare), std::begin(decoded.Spare));
    const auto w = Words(decoded);
    // Through the base's SetLightInfo, so the profile's light is not stored here; StoreMergedState
    // stores m_lightRecord afterwards.
    CPelluxUSBDevice::SetLightInfo(w[0], w[1], w[2], w[3]);
    m_lighting.SetLight(decoded);
    if (decoded.SelectItem != before || decoded.SelectItem == 19) {
        DebugTraceF("键盘灯效模式 %d", decoded.SelectItem);
        // Mode 19 takes the group the block names.
        if (decoded.SelectItem == 19 && decoded.SelectItem == before)
            m_lighting.StartEffect(19);
    }

    // low replaces the low 16 bits of a word and high the high 16 bits: low(0x00020001, 5) gives
    // 0x00020005, and high(0x00020001, 1) gives 0x00010001.
    auto low = [](uint32_t word, uint8_t v) { return (word & 0xFFFF0000u) | v; };
    auto high = [](uint32_t word, uint8_t v) { return (word & 0x0000FFFFu) | uint32_t(v) << 16; };
    // Only the 6-key flag, W flag, win lock and debounce come from the block; repeat rate, repeat
    // delay and polling rate stay as cached.
    m_system[1] = low(m_system[1], d.key6);
    m_system[2] = high(low(m_system[2], d.wFlag), d.winLock);
    m_system[3] = low(m_system[3], d.keyShake);
    m_frameInterval = d.frameInterval;
    StoreMergedState();
    return ActiveSlot();
}

void CPelluxKeyboardDevice::StoreMergedState()
{
    // Repeat, RepeatDelay and PollingRate are the profile's: merge into its words.
    const std::array<uint32_t, 4> stored = m_profile.LoadSystemStages();
    // Word 0 (repeat rate low, delay high, as RefreshView reads them) is wholly the profile's;
    // word 1 keeps the block's 6-key flag in its low half and takes the profile's polling rate in
    // its high half.
    m_system[0] = stored[0];
    m_system[1] = (m_system[1] & 0xFFFF) | (stored[1] & 0xFFFF0000u);
    m_profile.StoreFrameInterval(m_frameInterval);
    m_profile.StoreSystemStages(m_system[0], m_system[1], m_system[2], m_system[3]);
    const auto w = Words(m_lightRecord);
    m_profile.StoreLightInfo(w[0], w[1], w[2], w[3]);
    SaveProfile();
}

ConfigBlock::SClock CPelluxKeyboardDevice::LocalClock()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // tm_mon counts from 0, so the month is given as 1..12.
    return {t.tm_sec, t.tm_min, t.tm_hour, t.tm_wday, t.tm_mday, t.tm_mon + 1};
}

int CPelluxKeyboardDevice::WriteConfigBlock(int slot, int firstByte, int c, int d, int e)
{
    (void)c;
    (void)d;
    (void)e;
    // A clock set through SetClock replaces local time.
    const ConfigBlock::SClock clock = m_clock ? m_clock() : LocalClock();
    // The current mirror is the starting block for Encode, together with the profile's light
    // record and system stages and the cached frame interval.
    const ConfigBlock::Block block =
        ConfigBlock::Encode(Mirror(), m_profile.GetLightRecord(), m_profile.LoadSystemStages(), m_frameInterval,
                            m_lightModeValues, static_cast<uint8_t>(firstByte), clock);
    if (m_channel.IsOpen()) {
        m_channel.BeginConfig();
        m_channel.WriteParameters(block.data(), ConfigBlock::kSize,
                                  static_cast<uint32_t>(ConfigBlock::kSlotSize * (slot < 0 ? 0 : slot)));
        m_channel.EndConfig();
    }
    // Returns 1 even when the channel is closed and nothing was written.
    return 1;
}

int CPelluxKeyboardDevice::UploadScreenFrames(const std::vector<ScreenFrames::SFrame>& frames,
                                              std::function<void(int)> finished)
{
    // finished is moved into the completion lambda and copied into the posted one, so
    // MarkScreenUploaded and finished both run on the UI thread.
    return m_screenUpload.Start(m_channel, frames, [this, finished = std::move(finished)](int result, int count) {
        PostToUi([this, finished, result, count] {
            MarkScreenUploaded(count);
            if (finished)
                finished(result);
        });
    });
}

void CPelluxKeyboardDevice::MarkScreenUploaded(int frames)
{
    {
        std::lock_guard lock(m_blockMutex);
        m_mirror[33] = 4;
        m_mirror[34] = static_cast<uint8_t>(frames);
    }
    WriteConfigBlock(0, 0, 1, 0, 0);
}

void CPelluxKeyboardDevice::SetFrameInterval(int ms)
{
    // Clamped so the uint16_t cast keeps the value: 10 becomes 60, 70000 becomes 65535.
    m_frameInterval = static_cast<uint16_t>(std::clamp(ms, 60, 65535));
    m_profile.StoreFrameInterval(m_frameInterval);
    SaveProfile();
    ShowFrameInterval(m_frameInterval);
}

void CPelluxKeyboardDevice::OnConnected()
{
    // Tables first: the LED index table handed to the lighting comes from the maps ReadKeyTables
    // builds.
    ReadKeyTables();
    m_lighting.SetLedIndexTable(m_maps.led.data(), CKeyboardLighting::kKeys);
    m_lighting.SetLedCount(m_deviceInfo[5]);
    m_lighting.StartLightThread();
    LoadNameLists();
    // The profile loads before the block is read, so the block's stored settings overwrite the
    // profile's cached stages and are merged into them, not the other way round.
    LoadProfile();
    ReadConfigBlock();
    RefreshView();
    WriteConfigBlock(0, 0, 1, 0, 0);
}

void CPelluxKeyboardDevice::OnDeviceNotify()
{
    // exchange clears the flag as it reads it, so a 0x0402 arriving during this run sets it again
    // for the next notify instead of being lost.
    if (m_rebind.exchange(false)) {
        if (CDeviceProfileUI* panel = ProfilePanel())
            panel->InitProfiles();
        LoadProfile();
    }
    ReadConfigBlock();
    RefreshView();
}

// ---- notifications --------------------------------------------------------

void CPelluxKeyboardDevice::HandleNotification(uint16_t v)
{
    // 0x0401 and 0x0402 only ask for a delayed device notify; 0x0402 also flags a re-bind, which
    // OnDeviceNotify consumes.
    if (v == 0x0401 || v == 0x0402) {
        if (v == 0x0402)
            m_rebind = true;
        if (m_item)
            m_item->PostDeviceNotify(kNotifyDelayMs);
        return;
    }
    if (v < 0x0402 || !m_channel.IsOpen())
        return;
    // For 0x1132 the high byte is 0x11 and the low 0x32, giving active slot 2 and mirror byte 17 =
    // 3; 0x10xx sets only the slot.
    const int h = v >> 8, l = v & 0xFF;
    if (h != 0x10 && h != 0x11)
        return;
    {
        std::lock_guard lock(m_blockMutex);
        m_activeSlot = l & 0x0F;
        if (h == 0x11)
            m_mirror[17] = static_cast<uint8_t>(l >> 4);
    }
    // The view refresh is posted to the UI thread; this runs on a notification thread.
    PostToUi([this] { RefreshView(); });
}

void CPelluxKeyboardDevice::NotificationLoop(const CEvent& stop, bool receiver)
{
    CHidDevice& hid = receiver ? m_listening.ReceiverInterface() : m_listening.WiredInterface();
    ReadNotifications(stop, hid, [this](int usage) {
        // Negative usages from the reader are ignored.
        if (usage >= 0)
            HandleNotification(static_cast<uint16_t>(usage));
    });
}

void CPelluxKeyboardDevice::StopThreads()
{
    // Notification threads stop before the light thread and before the base's threads.
    StopNotificationThreads();
    m_lighting.StopLightThread();
    CPelluxUSBDevice::StopThreads();
}

void CPelluxKeyboardDevice::PushLightFrame()
{
    if (!IsHostLighting())
        return;
    // Synchronised lighting owns the frame: the base paints it and streams
    // it like any device's. Either way round, the other picture was the last
    // shown and sent.
    const bool synchronised = m_channel.IsSynchronised();
    if (synchronised != m_paintedSynchronised) {
        m_paintedSynchronised = synchronised;
        // ~0 marks nothing painted, so the first pass in the new mode repaints even when the frame
        // version did not change.
        m_paintedVersion = ~0ull;
        ForgetSentFrame();
    }
    if (synchronised) {
        CPelluxUSBDevice::PushLightFrame();
        return;
    }
    // A picture that did not change is not painted again.
    const uint64_t version = m_lighting.FrameVersion();
    const bool wired = !m_channel.IsReceiverMode();
    // Skipped when neither the frame version nor the connection mode changed since the last paint.
    if (version == m_paintedVersion && wired == m_paintedWired)
        return;
    if (PictureHeld())
        return;  // painted on a later turn, with the frame of that moment
    m_paintedVersion = version;
    m_paintedWired = wired;
    for (size_t k = 0; k < m_lightButtons.size() && k < CKeyboardLighting::kKeys; ++k) {
        CDeviceKeyButtonUI* button = m_lightButtons[k];
        if (!button || !button->IsVisible())
            continue;
        // Through the receiver each dot is given 0, black with zero alpha.
        const uint32_t e = wired ? m_lighting.Entry(static_cast<int>(k)) : 0;
        const uint32_t red = e & 0xFF, green = (e >> 8) & 0xFF, blue = (e >> 16) & 0xFF;
        // Entry bytes 0, 1 and 2 are red, green and blue, byte 3 the alpha; the colour passed puts
        // red low, blue second and green third, so 0x80332211 gives 0x223311 with alpha 0x80.
        button->SetLightColour(red | blue << 8 | green << 16, static_cast<uint8_t>(e >> 24), true);
    }
}

void CPelluxKeyboardDevice::SetSyncColour(const uint32_t* values, int count)
{
    int v[6] = {};
    // At most six values are copied; the rest of v stays zero.
    count = std::clamp(count, 0, 6);
    for (int i = 0; i < count; ++i)
        v[i] = static_cast<int>(values[i]);
    m_lighting.SetSyncColour(v, count);
}

// ---- macros and names -----------------------------------------------------

// ---- key map --------------------------------------------------------------

std::vector<std::wstring> CPelluxKeyboardDevice::GetUsedMacros()
{
    std::vector<std::wstring> numbers;
    // Decimal strings: macros 3 and 12 give L"3" and L"12".
    for (int n : UsedMacros())
        numbers.push_back(std::to_wstring(n));
    return numbers;
}

std::vector<int> CPelluxKeyboardDevice::UsedMacros()
{
    // Uses m_maps, so the result depends on the last successful table read.
    return KeyMap::UsedMacros(m_keyList, m_maps, MacroCount());
}

int CPelluxKeyboardDevice::WriteKeyList(int slot, const std::vector<KeyRecord>& keys)
{
    if (!m_channel.IsOpen())
        return 0;
    // The key count is read again and refused when it exceeds the table or the tables read whole:
    // tables read for 100 keys and a device now reporting 104 write nothing.
    m_channel.ReadDeviceInfo(m_deviceInfo.data());
    const int k = m_deviceInfo[5];
    if (3 * k > static_cast<int>(KeyMap::kTableSize)) {
        DebugTraceF("键盘按键数量错误 %d", k);
        return 0;
    }
    if (m_keyTableCount < 0 || k > m_keyTableCount) {
        DebugTrace("键盘按键表未读取，不写按键");
        return 0;
    }
    const std::vector<uint8_t> image = KeyMap::BuildImage(m_keyTable.data(), k, keys, m_maps, MacroCount());
    m_channel.SetTransferLength(static_cast<uint16_t>(image.size()));
    m_channel.BeginConfig();
    // A negative slot writes slot 0; the result is 1 whatever WriteKeyTable reports.
    m_channel.WriteKeyTable(image.data(), static_cast<uint32_t>(slot < 0 ? 0 : slot));
    m_channel.EndConfig();
    return 1;
}

int CPelluxKeyboardDevice::WriteKeyMap(const std::vector<int>& keys)
{
    // Assignments by key id, over the current records.
    std::vector<KeyRecord> list = m_keyList;
    // Record i takes the code packed in keys[i]; surplus entries on either side are ignored, and
    // m_keyList itself is not changed.
    for (size_t i = 0; i < keys.size() && i < list.size(); ++i) {
        const SKeyCode c = SKeyCode::FromPacked(keys[i]);
        list[i].Type = c.type;
        list[i].Value1 = c.a;
        list[i].Value2 = c.b;
    }
    return WriteKeyList(0, list);
}

int CPelluxKeyboardDevice::WriteCurrentKeyMap()
{
    return WriteKeyList(0, m_keyList);
}

void CPelluxKeyboardDevice::RepairMacroKeys()
{
    // The name lists are reloaded first so the repair checks against the current macro count.
    LoadNameLists();
    if (KeyMap::RepairMacroKeys(m_keyList, static_cast<int>(m_macroNames.size()))) {
        SetKeyList(m_keyList);
        UpdateKeyLabels();
    } else {
        LoadNameLists();
    }
}

void CPelluxKeyboardDevice::UpdateKeyLabels()
{
    const std::wstring prefix = Translate(L"Key_Set");
    // Only ids below both the list size and kKeyIdCount get labels.
    for (size_t id = 0; id < m_keyList.size() && id < static_cast<size_t>(kKeyIdCount); ++id) {
        CDeviceKeyButtonUI* button = KeyButton(static_cast<int>(id));
        if (!button)
            continue;
        const KeyRecord& r = m_keyList[id];
        const std::wstring label = KeyFunctionText(r);
        // The factory record is the same key with its default type and values; the key-set image
        // is hidden when both give the same function text.
        KeyRecord factory = r;
        factory.Type = r.DefaultType;
        factory.Value1 = r.DefaultValue1;
        factory.Value2 = r.DefaultValue2;
        button->SetToolTip(prefix + label);
        button->SetKeySetImageHidden(label == KeyFunctionText(factory));
    }
}

// ---- system settings view --------------------------------------------------

namespace {

// Both helpers return null for a null control or one without the interface.
COptionUI* AsOption(CControlUI* c) { return c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr; }
CProgressUI* AsSlider(CControlUI* c) { return c ? static_cast<CProgressUI*>(c->GetInterface(L"Progress")) : nullptr; }

}  // namespace

void CPelluxKeyboardDevice::ShowPollingRate(int i)
{
    // An index outside 0..3 selects option 0.
    if (i < 0 || i > 3)
        i = 0;
    for (int n = 0; n < 4; ++n)
        if (COptionUI* o = AsOption(Find((L"polling_rate_option_" + std::to_wstring(n)).c_str())))
            o->Selected(n == i, false);
}

int CPelluxKeyboardDevice::GetPollingRate()
{
    for (int n = 0; n < 4; ++n)
        if (COptionUI* o = AsOption(Find((L"polling_rate_option_" + std::to_wstring(n)).c_str())))
            if (o->IsSelected())
                return n;
    // 0 when none of the four options is found or selected.
    return 0;
}

void CPelluxKeyboardDevice::ShowWinLock(bool on)
{
    if (COptionUI* o = AsOption(Find(L"winlockflag_option")))
        o->Selected(on, false);
}

bool CPelluxKeyboardDevice::IsWinLockOn()
{
    COptionUI* o = AsOption(Find(L"winlockflag_option"));
    return o && o->IsSelected();
}

void CPelluxKeyboardDevice::ShowWFlag(bool on)
{
    if (COptionUI* o = AsOption(Find(L"wflag_option")))
        o->Selected(on, false);
}

bool CPelluxKeyboardDevice::IsWFlagOn()
{
    COptionUI* o = AsOption(Find(L"wflag_option"));
    return o && o->IsSelected();
}

void CPelluxKeyboardDevice::Show6KeyFlag(bool on)
{
    if (COptionUI* o = AsOption(Find(L"6flag_option")))
        o->Selected(on, false);
}

bool CPelluxKeyboardDevice::Is6KeyFlagOn()
{
    COptionUI* o = AsOption(Find(L"6flag_option"));
    return o && o->IsSelected();
}

void CPelluxKeyboardDevice::ShowRepeatRate(int v)
{
    if (CProgressUI* s = AsSlider(Find(L"repeat_rate_slider")))
        s->SetValue(v);
}

int CPelluxKeyboardDevice::GetRepeatRate()
{
    CProgressUI* s = AsSlider(Find(L"repeat_rate_slider"));
    // 0 when the slider is absent.
    return s ? s->GetValue() : 0;
}

void CPelluxKeyboardDevice::ShowRepeatDelay(int i)
{
    if (i < 0 || i > 3)
        i = 0;
    for (int n = 0; n < 4; ++n)
        if (COptionUI* o = AsOption(Find((L"repeat_delay_check_" + std::to_wstring(n)).c_str())))
            o->Selected(n == i, false);
    ShowRepeatDelayLabel(i);
}

int CPelluxKeyboardDevice::GetRepeatDelay()
{
    for (int n = 0; n < 4; ++n)
        if (COptionUI* o = AsOption(Find((L"repeat_delay_check_" + std::to_wstring(n)).c_str())))
            if (o->IsSelected())
                return n;
    return 0;
}

void CPelluxKeyboardDevice::ShowRepeatDelayLabel(int i)
{
    if (CControlUI* label = Find(L"repeat_delay_time_label1"))
        label->SetText(Translate(L"Repeat_Delay_Time") + std::to_wstring(250 * i + 250) + L"ms");
}

void CPelluxKeyboardDevice::ResetRepeatTest()
{
    if (CControlUI* field = Find(L"repeat_input_richedit"))
        field->SetText(L"");
}

void CPelluxKeyboardDevice::ShowRepeatTestTip()
{
    if (CControlUI* field = Find(L"repeat_input_richedit"))
        field->SetAttribute(L"tipvalue", Translate(L"Repeat_input_text"));
}

void CPelluxKeyboardDevice::ShowKeyShake(int v)
{
    // A stored value out of range shows at the nearest end.
    const int shown = std::clamp(v, 0, kDebounceMax);
    if (CProgressUI* s = AsSlider(Find(L"key_shake_slider")))
        s->SetValue(shown);
    if (CControlUI* text = Find(L"key_shake_text"))
        text->SetText(std::to_wstring(3 * shown + 3) + L" ms");
    if (CControlUI* edit = Find(L"key_shake_edit"))
        edit->SetText(std::to_wstring(shown));
}

int CPelluxKeyboardDevice::GetKeyShake()
{
    CControlUI* edit = Find(L"key_shake_edit");
    const std::wstring text = edit ? edit->GetText() : std::wstring();
    int v = 0;
    try {
        // std::stoi stops at the first non-digit, so "3x" gives 3; empty or unparsable text gives
        // 0, and the result is clamped to 0..4.
        v = text.empty() ? 0 : std::stoi(text);
    } catch (...) {
        v = 0;
    }
    return std::clamp(v, 0, kDebounceMax);
}

void CPelluxKeyboardDevice::ShowFrameInterval(int v)
{
    if (CControlUI* edit = Find(L"frame_interval_time_edit"))
        edit->SetText(std::to_wstring(v));
}

void CPelluxKeyboardDevice::RefreshTexts()
{
    if (!m_pManager)
        return;
    const int delay = static_cast<int>(m_system[0] >> 16);
    // A delay above 3 shows the label for index 0.
    ShowRepeatDelayLabel(delay <= 3 ? delay : 0);
    ShowRepeatTestTip();
    UpdateKeyLabels();
}

void CPelluxKeyboardDevice::RefreshView()
{
    if (!m_pManager)
        return;
    // The profile panel is bound before the settings are shown.
    BindProfilePanel();
    const auto& w = m_system;
    // Word 2 holds the win lock in its high half and the W flag in its low half; word 1 holds the
    // 6-key flag low.
    ShowWinLock((w[2] >> 16) != 0);
    ShowWFlag((w[2] & 0xFFFF) != 0);
    Show6KeyFlag((w[1] & 0xFFFF) != 0);
    ShowRepeatRate(static_cast<int>(w[0] & 0xFFFF));
    ShowRepeatDelay(static_cast<int>(w[0] >> 16));
    ResetRepeatTest();
    ShowRepeatTestTip();
    // The polling rate is read as signed, so 0xFFFF becomes -1 and shows option 0.
    ShowPollingRate(static_cast<int16_t>(w[1] >> 16));
    ShowFrameInterval(m_frameInterval);
    // Debounce is the low half of word 3.
    ShowKeyShake(static_cast<int>(w[3] & 0xFFFF));
    LoadNameLists();
    UpdateKeyLabels();
    if (CLightControlUI* light = CLightControlUI::Of(this))
        light->ShowDevice(*this);
}
