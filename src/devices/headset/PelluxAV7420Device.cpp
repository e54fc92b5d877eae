/*
 * Drives one headset model. It binds the selected profile's audio values to the audio library and
 * the voice and magic panels, and keeps the profile and UI in step with each user change. It reads
 * and writes the headset's onboard light page over the command channel, runs the light preview on
 * the lighting thread, and sends each changed frame from a separate report thread. m_state and
 * m_curve hold the audio values shared between the profile, the library and the panels. Each
 * change reaches the library first, and the state is usually stored only when the library accepts
 * it.
 */
#include "devices/headset/PelluxAV7420Device.h"

#include "devices/DeviceOptionUI.h"
#include "devices/MpDevicePowerUI.h"
#include "panels/DeviceKeyButtonUI.h"
#include "panels/DeviceProfileUI.h"
#include "panels/LightControlUI.h"
#include "panels/MagicControlUI.h"
#include "panels/Voice7420ControlUI.h"
#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonAccess.h"
#include "profiles/JsonFile.h"
#include "profiles/ProfileList.h"
#include "settings/MsgWnd.h"
#include "ui/PaintHost.h"
#include "ui/PaintManager.h"
#include "ui/WindowWnd.h"

#include <algorithm>
#include <cwctype>

using namespace HeadsetLighting;

namespace {

// Bytes read per page. Only the first kLightPageSize of them are kept in m_page.
constexpr uint32_t kPageReadLength = 46;

// Compares names without regard to case, one character at a time after a length check. Used to
// reject a new custom EQ name that is already in the list.
bool SameName(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
               return std::towlower(x) == std::towlower(y);
           });
}

}  // namespace

CPelluxAV7420Device::CPelluxAV7420Device()
{
    m_modelCode = kModelCode;
    SetProfileData(m_profile, CProfileList::kHeadset);
    // The same lists as the mousepad's.
    SetNameListSources({.deviceMacroList = true, .savedLightsOfModel = true, .keepSavedWhenAbsent = false});
    SetNotificationThreads({.wiredName = "AV 设备同步线程", .wiredThreadName = "av-notify", .stopWaitMs = kNotifyStopWaitMs});
}

CPelluxAV7420Device::~CPelluxAV7420Device()
{
    // The qualified call runs this class's shutdown (report thread, notification threads, then the
    // base's) while the members it uses still exist.
    CPelluxAV7420Device::StopThreads();
}

void* CPelluxAV7420Device::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"PelluxAV7420Device"))
        return this;
    // Any name not matched here is resolved by the USB base.
    return CPelluxUSBDevice::GetInterface(name);
}

CVoice7420ControlUI* CPelluxAV7420Device::VoicePanel()
{
    CControlUI* c = Find(L"Voice7420ControlItem");
    // Null when the panel is not in the current view or does not expose the interface.
    return c ? static_cast<CVoice7420ControlUI*>(c->GetInterface(L"Voice7420Control")) : nullptr;
}

CMagicControlUI* CPelluxAV7420Device::MagicPanel()
{
    CControlUI* c = Find(L"MagicControlItem");
    return c ? static_cast<CMagicControlUI*>(c->GetInterface(L"MagicControl")) : nullptr;
}

void CPelluxAV7420Device::ShowMessage(const std::wstring& text, bool isKey)
{
    // An installed sink takes every message in place of a window. With neither a sink nor a main
    // window, the message is dropped.
    if (m_message) {
        m_message(text, isKey);
        return;
    }
    if (!m_mainWindow)
        return;
    // DPI 96 is used when no paint manager is attached.
    ShowMessageBox(m_mainWindow, L"", text, m_pManager ? m_pManager->GetDPI() : 96, isKey ? 1 : 0, 0);
}

// ---- view -------------------------------------------------------------------

void CPelluxAV7420Device::OnAttach()
{
    CPelluxUSBDevice::OnAttach();
    BindProfilePanel();
}

void CPelluxAV7420Device::BindSelectedProfile()
{
    // LoadProfile replaces m_state and m_curve with the bound profile's values before they are
    // pushed below.
    LoadProfile();
    // The bound profile's audio settings go to the driver.
    if (m_audio && m_audio->IsStarted()) {
        // A preset goes through SelectPreset, which also stores the preset's gains and the stages.
        // A custom curve is sent as loaded, and any other EQ type sends no curve.
        if (m_state.EqType >= 1 && m_state.EqType <= 12)
            SelectPreset(m_state.EqType);
        else if (m_state.EqType == CAv7420Profiledata::kCustomEqType)
            m_audio->ApplyCurve(m_curve);
        m_audio->SetMicLevel(m_state.MicInValue);
        // A select value of 0 means muted, for both the microphone and the monitor.
        m_audio->SetMicMuted(m_state.MicInSelect == 0);
        m_audio->SetMonitorLevel(m_state.MicMoniterValue);
        m_audio->SetMonitorMuted(m_state.MicMoniterSelect == 0);
        if (m_audio->IsVoiceChangerAvailable()) {
            m_audio->SetVoiceChanger(m_state.MagicEnable != 0);
            m_audio->SelectVoice(m_state.MagicType);
        }
    }
    RefreshView();
    // Writes the light page to page 0; the four trailing arguments are not used.
    WriteConfigBlock(0, 0, 0, 0, 0);
}

void CPelluxAV7420Device::RefreshView()
{
    // Without a paint manager there is no view to update.
    if (!m_pManager)
        return;
    BindProfilePanel();
    LoadNameLists();
    if (CLightControlUI* light = CLightControlUI::Of(this))
        light->ShowDevice(*this);
    if (CMagicControlUI* magic = MagicPanel()) {
        magic->SetMagicEnabled(m_state.MagicEnable != 0);
        magic->SelectVoice(m_state.MagicType);
    }
    CVoice7420ControlUI* voice = VoicePanel();
    if (!voice)
        return;
    voice->SetMicInChecked(m_state.MicInSelect != 0);
    voice->SetMicInLevel(m_state.MicInValue);
    voice->SetMonitorChecked(m_state.MicMoniterSelect != 0);
    voice->SetMonitorLevel(m_state.MicMoniterValue);
    voice->SelectEqOption(m_state.EqType);
    voice->ClearCustomEqNames();
    for (const std::wstring& name : m_customNames)
        voice->AddCustomEqName(name);
    voice->SelectCustomEq(m_state.CustomEqSeletIndex);
    voice->SetCustomEqEnabled(m_state.EqType == CAv7420Profiledata::kCustomEqType);
    ShowCurve();
    // The level texts exist only once the library has been read, so they are shown only with an
    // audio session.
    if (m_audio) {
        voice->SetMicLevelText(FromUtf8(m_audio->MicLevelText()));
        voice->SetMonitorLevelText(FromUtf8(m_audio->MonitorLevelText()));
    }
}

void CPelluxAV7420Device::ShowCurve()
{
    if (CVoice7420ControlUI* voice = VoicePanel())
        for (int b = 0; b < CHeadsetAudio::kBands; ++b)
            voice->SetBandSlider(b, m_curve[static_cast<size_t>(b)]);
}

// ---- profile ----------------------------------------------------------------

void CPelluxAV7420Device::LoadBoundRecords()
{
    m_profile.LoadLightInfo();
}

int CPelluxAV7420Device::LoadProfile()
{
    LoadProfileFiles();
    LoadNameLists();
    ApplyProfile();
    // Any stored state is replaced, and a later ReadState may overwrite it again with the
    // library's values.
    m_state = SAudioState::FromArray(m_profile.LoadSystemSetStages());
    m_customNames = m_profile.LoadCustomEqNames();
    const std::vector<int32_t> curve = m_state.EqType == CAv7420Profiledata::kCustomEqType
                                           ? m_profile.LoadCustomEqValues(m_state.CustomEqSeletIndex)
                                           : m_profile.LoadEqValues(m_state.EqType);
    // Bands missing from the stored list become 0 and extra entries are ignored. The curve always
    // ends up with exactly kBands values.
    for (size_t b = 0; b < m_curve.size(); ++b)
        m_curve[b] = b < curve.size() ? curve[b] : 0;
    // Always 1.
    return 1;
}

int CPelluxAV7420Device::ApplyProfile()
{
    const ::LightRecord light = m_profile.GetLightRecord();
    const auto w = light.ToWords();
    CPelluxUSBDevice::SetLightInfo(w[0], w[1], w[2], w[3]);
    m_preview.SetLight(light);
    OnboardLightPage::TakeLight(m_page, light);
    m_preview.SetLedEffects(m_profile.LoadLightList());
    m_preview.SetSequence(m_profile.LoadEffectSteps());
    // Wakes the lighting thread, which may have gone idle on a steady picture, so the new
    // parameters are drawn.
    WakeLighting();
    return 1;
}

void CPelluxAV7420Device::StoreState()
{
    m_profile.StoreSystemSetStages(m_state.ToArray());
    SaveProfile();
}

void CPelluxAV7420Device::SetLightInfo(uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4)
{
    CPelluxUSBDevice::SetLightInfo(v1, v2, v3, v4);
    m_profile.StoreLightInfo(v1, v2, v3, v4);
    // The preview and the page take m_lightRecord after the base call has run.
    m_preview.SetLight(m_lightRecord);
    OnboardLightPage::TakeLight(m_page, m_lightRecord);
}

// Resets the profile from the default file and saves it. BindSelectedProfile then reloads the
// files and pushes the values to the driver and the view.
void CPelluxAV7420Device::RestoreDefaultSettings()
{
    m_profile.LoadSection(DefaultProfilePath());
    m_profile.LoadLightInfo();
    ApplyProfile();
    m_state = SAudioState::FromArray(m_profile.LoadSystemSetStages());
    m_customNames = m_profile.LoadCustomEqNames();
    SaveProfile();
    BindSelectedProfile();
}

// ---- connection -------------------------------------------------------------

namespace {

// Read only when a connection finds m_audio empty, so changing it never moves a device that
// already holds a session.
std::atomic<CHeadsetAudio*> g_audioOverride{nullptr};

}  // namespace

void CPelluxAV7420Device::UseAudioForNewConnections(CHeadsetAudio* audio)
{
    g_audioOverride = audio;
}

void CPelluxAV7420Device::StartAudio()
{
    // A session picked once stays with this device for later connections.
    if (!m_audio)
        m_audio = g_audioOverride.load();
    if (!m_audio) {
        // A simulated headset goes with the simulated driver.
        const bool simulated = m_identity.path.rfind(L"sim:", 0) == 0;
        m_audio = &CHeadsetAudio::Shared(simulated ? CAudioSdk::ELibrary::Simulated : CAudioSdk::ELibrary::Alsa);
    }
    // The shared session starts only once per process. A second headset or a reconnect reuses it
    // without reading its state into m_state here.
    if (m_audio->IsStarted())
        return;
    m_audio->Start(m_state, [this](const std::wstring& text) { ShowMessage(text, false); });
}

void CPelluxAV7420Device::OnConnected()
{
    StartAudio();
    // Runs after the start, so the profile replaces any state the start read. ReadState below then
    // brings the library's current values back over it.
    LoadProfile();
    if (m_audio) {
        const SAudioState before = m_state;
        const Curve curveBefore = m_curve;
        m_audio->ReadState(m_state, &m_curve);
        // The library's values win over the profile, and the profile is saved only when they
        // differ.
        if (!(before == m_state))
            StoreState();
        // A changed curve is kept only for a selected custom slot. Preset curves are not
        // overwritten from the library.
        if (curveBefore != m_curve && m_state.EqType == CAv7420Profiledata::kCustomEqType &&
            m_state.CustomEqSeletIndex >= 0) {
            m_profile.StoreCustomEqValues(m_state.CustomEqSeletIndex, {m_curve.begin(), m_curve.end()});
            SaveProfile();
        }
    }
    // The notification reports come on the headset's one collection.
    if (!m_listening.WiredInterface().IsOpen() && !m_identity.path.empty())
        OpenListeningInterface(m_identity.path, false);
    RefreshView();
    // Started last, after the view shows the loaded light settings.
    StartLightingThread("AV灯光线程");
}

void CPelluxAV7420Device::OnDeviceNotify()
{
    const int page = ReadLightPage();
    // Only a successful read changes the stored light. A failed read still posts the message, with
    // page 0.
    if (page >= 0) {
        // The headset's own light page becomes the light shown and stored.
        const auto w = OnboardLightPage::WithPageLight(m_lightRecord, m_page).ToWords();
        SetLightInfo(w[0], w[1], w[2], w[3]);
        SaveProfile();
        RefreshView();
    }
    if (m_mainWindow)
        m_mainWindow->SendMessage(kMsgLightPage, static_cast<WPARAM>(page < 0 ? 0 : page), 0);
}

int CPelluxAV7420Device::ReadLightPage()
{
    // Unsynchronised mode is set before any other check, even when the channel turns out to be
    // closed.
    m_channel.SetSynchronised(false);
    if (!m_channel.IsOpen())
        return -1;
    uint8_t page = 0;
    // The byte at offset 0 holds the current page number, which then picks where the page itself
    // is read.
    if (m_channel.ReadParameters(&page, 1, 0) != CCommandChannel::kStatusSuccess)
        return -1;
    // Pages lie where they are written, 64 bytes apart.
    std::array<uint8_t, kPageReadLength> bytes{};
    if (m_channel.ReadParameters(bytes.data(), kPageReadLength, kLightPageStride * page) !=
        CCommandChannel::kStatusSuccess)
        return -1;
    std::copy_n(bytes.begin(), kLightPageSize, m_page.begin());
    m_page[0] = page;
    const auto it = std::find(m_lightModeValues.begin(), m_lightModeValues.end(), static_cast<int>(m_page[1]));
    if (it != m_lightModeValues.end())
        m_page[1] = static_cast<uint8_t>(it - m_lightModeValues.begin());
    // Reverses the 0..4 scale: a headset value of 1 becomes 3, and anything above 4 becomes 0.
    // WriteConfigBlock applies the same reversal, so a read and write round trip gives back the
    // headset's value.
    m_page[3] = static_cast<uint8_t>(4 - std::min<uint8_t>(m_page[3], 4));
    m_pageRead = true;
    return page;
}

int CPelluxAV7420Device::WriteConfigBlock(int page, int b, int c, int d, int e)
{
    (void)b;
    (void)c;
    (void)d;
    (void)e;
    // 0 when the channel is closed, kStatusFailed when the first page read fails, 1 on success,
    // and otherwise the write's own status.
    if (!m_channel.IsOpen())
        return 0;
    // A page never read is not the base of a write: the bytes the headset
    // keeps for itself would go back as zeros.
    if (!m_pageRead) {
        if (ReadLightPage() < 0)
            return CCommandChannel::kStatusFailed;
        // After that first read, the current light record is laid over the page just read, so the
        // write carries this program's light.
        OnboardLightPage::TakeLight(m_page, m_lightRecord);
    }
    LightPage copy = m_page;
    const uint8_t index = m_page[1];
    // The index goes back to the headset's mode value. An index outside the list is sent as it is.
    copy[1] = index < m_lightModeValues.size() ? static_cast<uint8_t>(m_lightModeValues[index]) : index;
    copy[3] = static_cast<uint8_t>(4 - std::min<uint8_t>(m_page[3], 4));
    m_channel.BeginConfig();
    const int r = m_channel.WriteParameters(copy.data(), kLightPageSize,
                                            kLightPageStride * static_cast<uint32_t>(std::max(page, 0)));
    m_channel.EndConfig();
    return r == CCommandChannel::kStatusSuccess ? 1 : r;
}

// ---- audio operations -------------------------------------------------------

bool CPelluxAV7420Device::SetMicLevel(int level)
{
    // Example: 130 is sent as 100. The stored value and the text change only when the library
    // accepts the level.
    level = std::clamp(level, 0, 100);
    if (!m_audio || !m_audio->SetMicLevel(level))
        return false;
    m_state.MicInValue = level;
    StoreState();
    if (CVoice7420ControlUI* voice = VoicePanel())
        voice->SetMicLevelText(FromUtf8(m_audio->MicLevelText()));
    return true;
}

bool CPelluxAV7420Device::ToggleMic()
{
    // An unmuted microphone gets muted and a muted one unmuted.
    const bool muteNow = m_state.MicInSelect != 0;
    const bool ok = m_audio && m_audio->SetMicMuted(muteNow);
    if (ok) {
        m_state.MicInSelect = muteNow ? 0 : 1;
        StoreState();
    }
    // The check box is reset from m_state even on failure, so a click the library refused goes
    // back to its old state.
    if (CVoice7420ControlUI* voice = VoicePanel())
        voice->SetMicInChecked(m_state.MicInSelect != 0);
    return ok;
}

bool CPelluxAV7420Device::SetMonitorLevel(int level)
{
    level = std::clamp(level, 0, 100);
    if (!m_audio || !m_audio->SetMonitorLevel(level))
        return false;
    m_state.MicMoniterValue = level;
    StoreState();
    if (CVoice7420ControlUI* voice = VoicePanel())
        voice->SetMonitorLevelText(FromUtf8(m_audio->MonitorLevelText()));
    return true;
}

bool CPelluxAV7420Device::ToggleMonitor()
{
    const bool muteNow = m_state.MicMoniterSelect != 0;
    const bool ok = m_audio && m_audio->SetMonitorMuted(muteNow);
    if (ok) {
        m_state.MicMoniterSelect = muteNow ? 0 : 1;
        StoreState();
    }
    if (CVoice7420ControlUI* voice = VoicePanel())
        voice->SetMonitorChecked(m_state.MicMoniterSelect != 0);
    return ok;
}

void CPelluxAV7420Device::SelectPreset(int type)
{
    // A type outside the presets does nothing unless it is the custom type. In that case the panel
    // shows custom and the selected custom curve is applied.
    if (type < 1 || type > CHeadsetAudio::kPresets) {
        if (type == CAv7420Profiledata::kCustomEqType) {
            if (CVoice7420ControlUI* voice = VoicePanel())
                voice->SelectEqOption(CAv7420Profiledata::kCustomEqType);
            ApplySelectedCustomEq();
        }
        return;
    }
    const Curve& gains = CHeadsetAudio::PresetCurves()[static_cast<size_t>(type - 1)];
    if (m_audio)
        m_audio->ApplyCurve(gains);
    m_curve = gains;
    ShowCurve();
    m_state.EqType = type;
    // The preset's gains are stored under its number, and StoreState then saves the profile.
    m_profile.StoreEqValues(type, {gains.begin(), gains.end()});
    StoreState();
}

void CPelluxAV7420Device::ApplySelectedCustomEq()
{
    CVoice7420ControlUI* voice = VoicePanel();
    const int i = voice ? voice->GetCustomEqSelection() : -1;
    // Without a panel or a selected custom curve nothing changes. EqType is not set here; the
    // callers set it.
    if (i < 0)
        return;
    const std::vector<int32_t> curve = m_profile.LoadCustomEqValues(i);
    for (size_t b = 0; b < m_curve.size(); ++b)
        m_curve[b] = b < curve.size() ? curve[b] : 0;
    if (m_audio)
        m_audio->ApplyCurve(m_curve);
    ShowCurve();
    m_state.CustomEqSeletIndex = i;
    StoreState();
}

void CPelluxAV7420Device::SetBand(int band, int32_t gain)
{
    // band is 1-based here, while the panel's slider index is 0-based.
    if (band < 1 || band > CHeadsetAudio::kBands)
        return;
    // Moving any band makes the EQ custom. Only the stages reach the profile here; band values are
    // stored by SaveCustomEq.
    m_state.EqType = CAv7420Profiledata::kCustomEqType;
    m_curve[static_cast<size_t>(band - 1)] = gain;
    if (m_audio)
        m_audio->SetBand(band, gain);
    StoreState();
}

void CPelluxAV7420Device::SetVoiceChanger(bool on)
{
    if (!m_audio || !m_audio->SetVoiceChanger(on))
        return;
    m_state.MagicEnable = on ? 1 : 0;
    StoreState();
}

void CPelluxAV7420Device::SelectVoice(int voice)
{
    if (voice < 1 || voice > 4 || !m_audio || !m_audio->SelectVoice(voice))
        return;
    m_state.MagicType = voice;
    StoreState();
}

// ---- panel events -----------------------------------------------------------

void CPelluxAV7420Device::OnEqOptionSelected(int n)
{
    CVoice7420ControlUI* voice = VoicePanel();
    // EqType is set before the curve is applied, so the stored stages say custom even when no
    // custom curve is selected.
    if (n == CAv7420Profiledata::kCustomEqType) {
        m_state.EqType = n;
        if (voice) {
            voice->SelectEqOption(n);
            voice->SetCustomEqEnabled(true);
        }
        ApplySelectedCustomEq();
        StoreState();
    } else if (n >= 1 && n <= CHeadsetAudio::kPresets) {
        SelectPreset(n);
        if (voice) {
            voice->SelectEqOption(n);
            voice->SetCustomEqEnabled(false);
        }
        SaveProfile();
    }
}

void CPelluxAV7420Device::OnBandSliderChanged(int b)
{
    CVoice7420ControlUI* voice = VoicePanel();
    if (!voice || b < 0 || b >= CHeadsetAudio::kBands)
        return;
    if (m_state.EqType != CAv7420Profiledata::kCustomEqType) {
        m_state.EqType = CAv7420Profiledata::kCustomEqType;
        voice->SelectEqOption(CAv7420Profiledata::kCustomEqType);
        // Leaving a preset for the sliders clears the custom selection, so a later save needs a
        // new name or a chosen slot.
        voice->SelectCustomEq(-1);
        voice->SetCustomEqEnabled(true);
    }
    const int g = voice->GetBandSlider(b);
    // -1 can be a real gain, so it is rejected only when the slider does not exist.
    if (g == -1 && !voice->HasBandSlider(b))
        return;
    SetBand(b + 1, g);
}

void CPelluxAV7420Device::OnCustomEqSelected()
{
    ApplySelectedCustomEq();
}

int CPelluxAV7420Device::OnSaveCustomEq()
{
    const int r = SaveCustomEq();
    // 0 means the name is already taken and is the only result that shows a message; -1 fails
    // silently.
    if (r == 0)
        ShowMessage(L"message_text_5", true);
    return r;
}

void CPelluxAV7420Device::OnDeleteCustomEq()
{
    DeleteCustomEq();
}

void CPelluxAV7420Device::OnMicOptionChanged()
{
    ToggleMic();
}

void CPelluxAV7420Device::OnMonitorOptionChanged()
{
    ToggleMonitor();
}

void CPelluxAV7420Device::OnMicSliderChanged()
{
    if (CVoice7420ControlUI* voice = VoicePanel()) {
        const int v = voice->GetMicInLevel();
        if (v >= 0)
            SetMicLevel(v);
    }
}

void CPelluxAV7420Device::OnMonitorSliderChanged()
{
    if (CVoice7420ControlUI* voice = VoicePanel()) {
        const int v = voice->GetMonitorLevel();
        if (v >= 0)
            SetMonitorLevel(v);
    }
}

void CPelluxAV7420Device::OnMagicEnableChanged()
{
    CMagicControlUI* magic = MagicPanel();
    if (!magic)
        return;
    const bool on = magic->IsMagicEnabled();
    magic->SetMagicEnabled(on);
    // The stored state follows the panel whatever the library returns, unlike SetVoiceChanger.
    if (m_audio)
        m_audio->SetVoiceChanger(on);
    m_state.MagicEnable = on ? 1 : 0;
    StoreState();
}

void CPelluxAV7420Device::OnVoiceSelected(int k)
{
    // Voices outside 1..4 are ignored.
    if (k <= 0 || k > 4)
        return;
    if (m_audio)
        m_audio->SelectVoice(k);
    m_state.MagicType = k;
    if (CMagicControlUI* magic = MagicPanel())
        magic->SelectVoice(k);
    StoreState();
}

int CPelluxAV7420Device::SaveCustomEq()
{
    CVoice7420ControlUI* voice = VoicePanel();
    if (!voice)
        return -1;
    const std::wstring name = voice->GetNewEqName();
    auto readSliders = [&] {
        for (int b = 0; b < CHeadsetAudio::kBands; ++b) {
            const int g = voice->GetBandSlider(b);
            m_curve[static_cast<size_t>(b)] = g;
        }
    };
    // An empty name overwrites the selected custom slot with the slider values. Without a
    // selection the save fails.
    if (name.empty()) {
        const int i = voice->GetCustomEqSelection();
        if (i < 0)
            return -1;
        readSliders();
        m_state.CustomEqSeletIndex = i;
        m_profile.StoreSystemSetStages(m_state.ToArray());
        m_profile.StoreCustomEqValues(i, {m_curve.begin(), m_curve.end()});
        SaveProfile();
        return 1;
    }
    const int count = voice->GetCustomEqCount();
    // The list is full at kMaxCustomEq entries.
    if (count >= kMaxCustomEq)
        return -1;
    for (int i = 0; i < count; ++i)
        if (SameName(voice->GetCustomEqName(i), name))
            return 0;
    voice->AddCustomEqName(name);
    m_customNames.push_back(name);
    readSliders();
    const int n = voice->GetCustomEqCount();
    // The new curve takes the last slot, just after its name was appended to the panel.
    m_state.CustomEqSeletIndex = n - 1;
    voice->SelectCustomEq(n - 1);
    m_profile.StoreSystemSetStages(m_state.ToArray());
    m_profile.StoreCustomEqValues(n - 1, {m_curve.begin(), m_curve.end()});
    m_profile.StoreCustomEqNames(m_customNames);
    SaveProfile();
    return 1;
}

void CPelluxAV7420Device::DeleteCustomEq()
{
    CVoice7420ControlUI* voice = VoicePanel();
    if (!voice)
        return;
    const int i = voice->GetCustomEqSelection();
    if (i < 0)
        return;
    const int before = voice->GetCustomEqCount();
    voice->RemoveCustomEqName(i);
    // The ones after it move down, each with its own curve.
    for (int j = i; j + 1 < before; ++j)
        m_profile.StoreCustomEqValues(j, m_profile.LoadCustomEqValues(j + 1));
    if (i < static_cast<int>(m_customNames.size()))
        m_customNames.erase(m_customNames.begin() + i);
    // With no custom curve left the EQ falls back to preset 1. Otherwise the first remaining
    // custom curve becomes the selection.
    if (voice->GetCustomEqCount() == 0) {
        voice->SelectEqOption(1);
        m_state.EqType = 1;
        m_state.CustomEqSeletIndex = -1;
        m_profile.StoreSystemSetStages(m_state.ToArray());
        const std::vector<int32_t> preset = m_profile.LoadEqValues(1);
        for (size_t b = 0; b < m_curve.size(); ++b)
            m_curve[b] = b < preset.size() ? preset[b] : 0;
        ShowCurve();
        voice->SetCustomEqEnabled(false);
        m_customNames.clear();
        m_profile.StoreCustomEqNames(m_customNames);
    } else {
        m_customNames.clear();
        for (int k = 0; k < voice->GetCustomEqCount(); ++k)
            m_customNames.push_back(voice->GetCustomEqName(k));
        m_state.CustomEqSeletIndex = 0;
        voice->SelectCustomEq(0);
        m_profile.StoreSystemSetStages(m_state.ToArray());
        const std::vector<int32_t> first = m_profile.LoadCustomEqValues(0);
        for (size_t b = 0; b < m_curve.size(); ++b)
            m_curve[b] = b < first.size() ? first[b] : 0;
        ShowCurve();
        m_profile.StoreCustomEqNames(m_customNames);
    }
    SaveProfile();
}

// ---- lighting ---------------------------------------------------------------

void CPelluxAV7420Device::LightingRound()
{
    // A frame is not computed while the channel is busy with a command, and that round does not
    // count toward the idle decision.
    if (m_channel.IsBusy())
        return;
    if (!m_preview.Pass(UiTickCount()))
        SetLightingIdle();
}

HeadsetLighting::Reports CPelluxAV7420Device::CurrentReports() const
{
    std::array<uint32_t, kLeds> entries{};
    for (int i = 0; i < kLeds; ++i)
        entries[static_cast<size_t>(i)] = m_engine.GetLedEntry(i);
    return BuildReports(entries);
}

void CPelluxAV7420Device::PushLightFrame()
{
    if (!IsHostLighting())
        return;
    std::array<uint32_t, kLeds> entries{};
    for (int i = 0; i < kLeds; ++i)
        entries[static_cast<size_t>(i)] = m_engine.GetLedEntry(i);
    const uint32_t generation = m_channel.ConnectionGeneration();
    // Nothing to paint or send while the picture stays the same (and no
    // paint is owed from a turn that held the picture).
    const bool changed = !(m_shownValid && entries == m_shownFrame && generation == m_shownGeneration);
    if (!changed && !m_pictureOwed)
        return;
    // While the picture is held, painting is deferred and owed. The next call paints even an
    // unchanged frame.
    m_pictureOwed = PictureHeld();
    if (!m_pictureOwed) {
        for (int i = 0; i < kLeds && i < m_lightCount; ++i) {
            CDeviceKeyButtonUI* button = m_lightButtons[static_cast<size_t>(i)];
            if (!button || !button->IsVisible())
                continue;
            const uint32_t e = entries[static_cast<size_t>(i)];
            const uint32_t red = e & 0xFF, green = (e >> 8) & 0xFF, blue = (e >> 16) & 0xFF;
            // The engine packs red in the low byte, but the button takes blue in the middle and
            // green on top. Example: red 0x10, green 0x20 and blue 0x30 give 0x203010, with the
            // level passed separately.
            button->SetLightColour(red | blue << 8 | green << 16, static_cast<uint8_t>(e >> 24), true);
        }
    }
    if (!changed)
        return;
    m_shownFrame = entries;
    m_shownValid = true;
    m_shownGeneration = generation;
    if (!m_channel.IsOpen())
        return;
    {
        std::lock_guard lock(m_reportMutex);
        // Only the newest frame waits; a frame that was not yet sent is replaced and never goes
        // out.
        m_pendingReports = BuildReports(entries);
        m_reportsPending = true;
        m_reportsIdle.Reset();
    }
    // The report thread starts on the first frame that has to be sent.
    if (!m_reportThread.IsRunning())
        m_reportThread.Start("AV灯效发送线程", [this](const CEvent& stop) { ReportLoop(stop); }, "av-reports");
    m_reportsReady.Set();
}

void CPelluxAV7420Device::ReportLoop(const CEvent& stop)
{
    for (;;) {
        // Any result other than the ready event, including the stop event, ends the loop.
        if (WaitAny({&stop, &m_reportsReady}, kInfinite) != 1)
            return;
        Reports reports;
        {
            std::lock_guard lock(m_reportMutex);
            if (!m_reportsPending) {
                // A wake with nothing pending only marks the sender idle.
                m_reportsIdle.Set();
                continue;
            }
            reports = m_pendingReports;
            m_reportsPending = false;
        }
        bool all = true;
        for (const Report& r : reports) {
            if (stop.IsSet())
                return;
            uint32_t written = 0;
            // The IO lock is taken per report, so other channel commands can run between the
            // twelve writes of a frame.
            std::lock_guard io(m_channel.IoLock());
            all = m_channel.WiredInterface().WriteReport(r.data(), static_cast<uint32_t>(r.size()), &written, 1000) &&
                  all;
        }
        // Only frames whose twelve writes all succeeded are counted. After a failure the loop
        // waits 200 ms unless stop comes first.
        if (all)
            ++m_reportFrames;
        else if (stop.Wait(200) == EWaitResult::Signalled)  // a headset that stops answering is not flooded
            return;
        std::lock_guard lock(m_reportMutex);
        // Idle is set only when no newer frame arrived while this one was being sent.
        if (!m_reportsPending)
            m_reportsIdle.Set();
    }
}

bool CPelluxAV7420Device::WaitReportsIdle(uint32_t timeoutMs)
{
    // True once the sender has nothing pending, or when the threads have been stopped.
    return m_reportsIdle.Wait(timeoutMs) == EWaitResult::Signalled;
}

// ---- notifications and threads ----------------------------------------------

void CPelluxAV7420Device::HandleNotification(uint16_t usage)
{
    // Only usage 0x0401 is acted on, and only through the item's delayed post, so the page read
    // runs off the notification thread.
    if (usage == 0x0401 && m_item)
        m_item->PostDeviceNotify(kNotifyDelayMs);
}

void CPelluxAV7420Device::NotificationLoop(const CEvent& stop, bool receiver)
{
    (void)receiver;  // wired only
    ReadNotifications(stop, m_listening.WiredInterface(), [this](int usage) {
        // Negative usages from the reader are ignored.
        if (usage >= 0)
            HandleNotification(static_cast<uint16_t>(usage));
    });
}

void CPelluxAV7420Device::StopThreads()
{
    StopNotificationThreads();
    const bool reports = m_reportThread.IsRunning();
    m_reportThread.RequestStop();
    // Cancelling the wired interface frees a report write that is blocked, so the stop wait can
    // end.
    m_channel.WiredInterface().Cancel();
    if (reports)
        m_reportThread.Stop(kThreadStopWaitMs);
    // Also waits when the thread was not running, so a thread already ending is not left behind.
    m_reportThread.WaitForEnd(kInfinite);
    WaitNotificationThreadsEnd();
    // Idle is set after the threads are gone, so a WaitReportsIdle caller does not block on a
    // sender that no longer exists.
    m_reportsIdle.Set();
    CPelluxUSBDevice::StopThreads();
}
