// The audio library on the ALSA mixer of the headset's USB audio card:
// microphone level and mute (the capture element), monitor level and mute
// (the microphone's playback element). The equaliser and voice changer
// properties are accepted and kept in memory; "GetSupportFeature" reports
// them unavailable. The card is the one whose USB id is the headset's.
#include "audiosdk/AlsaMixerMap.h"
#include "audiosdk/OsConfApi.h"
#include "audiosdk/PropertyValues.h"

#include <alsa/asoundlib.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace OsConf;

// The endpoint handles that GetDeviceById hands out. Only the recording handle reaches the mixer,
// while the playback handle only has kept properties and its feature word.
constexpr int32_t kPlaybackHandle = 1;
constexpr int32_t kRecordingHandle = 2;

// One state for the whole process, guarded by mutex. elems and info are parallel lists, and mic
// and monitor are indexes into them, or -1 when no element was picked.
struct SState {
    std::mutex mutex;
    snd_mixer_t* mixer = nullptr;
    std::vector<snd_mixer_elem_t*> elems;
    std::vector<AlsaMap::SElement> info;
    int mic = -1;
    int monitor = -1;
    AlsaMap::SFeatures features;
    CValueStore kept;
    // Set by CreateDeviceList only while a mixer is open, and cleared by each ConfLibInit.
    bool listed = false;
};

SState& State()
{
    // Built on first use. Every entry point locks its mutex before touching it.
    static SState state;
    return state;
}

// Closing the mixer frees its elements, so the pointer list is emptied with it. The kept values
// are not cleared, so properties stored earlier survive a reopen.
void Close(SState& s)
{
    if (s.mixer)
        snd_mixer_close(s.mixer);
    s.mixer = nullptr;
    s.elems.clear();
    s.info.clear();
    s.mic = s.monitor = -1;
}

// Walks the cards from -1 until snd_card_next gives -1, reading the first line of each card's
// usbid. Cards without that file are skipped, and the first match wins.
int FindHeadsetCard()
{
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) {
        std::ifstream in("/proc/asound/card" + std::to_string(card) + "/usbid");
        std::string line;
        if (in && std::getline(in, line) && AlsaMap::IsHeadsetCard(line))
            return card;
    }
    return -1;
}

// Always closes first, so a failed open leaves no mixer and PropertyControl refuses every
// property.
bool Open(SState& s, const std::string& device)
{
    Close(s);
    if (snd_mixer_open(&s.mixer, 0) < 0) {
        // Reset so Close never works on a handle that failed to open.
        s.mixer = nullptr;
        return false;
    }
    if (snd_mixer_attach(s.mixer, device.c_str()) < 0 || snd_mixer_selem_register(s.mixer, nullptr, nullptr) < 0 ||
        snd_mixer_load(s.mixer) < 0) {
        Close(s);
        return false;
    }
    // Only active simple elements are listed. The microphone and monitor choices and the feature
    // words come from AlsaMap, based on this list.
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(s.mixer); e; e = snd_mixer_elem_next(e)) {
        if (!snd_mixer_selem_is_active(e))
            continue;
        AlsaMap::SElement info;
        info.name = snd_mixer_selem_get_name(e);
        info.captureVolume = snd_mixer_selem_has_capture_volume(e) != 0;
        info.captureSwitch = snd_mixer_selem_has_capture_switch(e) != 0;
        info.playbackVolume = snd_mixer_selem_has_playback_volume(e) != 0;
        info.playbackSwitch = snd_mixer_selem_has_playback_switch(e) != 0;
        s.elems.push_back(e);
        s.info.push_back(info);
    }
    s.mic = AlsaMap::PickElement(s.info, AlsaMap::ERole::Microphone);
    s.monitor = AlsaMap::PickElement(s.info, AlsaMap::ERole::Monitor);
    s.features = AlsaMap::FeaturesOf(s.info);
    return true;
}

// One element's volume, capture (microphone) or playback (monitor) side.
struct SVolume {
    // The element pointer is owned by the mixer and is valid only until Close.
    snd_mixer_elem_t* elem = nullptr;
    // Chooses between the capture and the playback calls. The monitor uses the playback side.
    bool capture = true;
    bool hasSwitch = false;
};

// Returns nothing when the asked role has no picked element. The switch flag comes from the same
// side as the volume.
std::optional<SVolume> VolumeOf(const SState& s, bool monitor)
{
    const int i = monitor ? s.monitor : s.mic;
    if (i < 0)
        return std::nullopt;
    const auto& info = s.info[static_cast<size_t>(i)];
    return SVolume{s.elems[static_cast<size_t>(i)], !monitor, monitor ? info.playbackSwitch : info.captureSwitch};
}

// A range with max not above min counts as unusable, as does a failed call.
bool Range(const SVolume& v, long& min, long& max)
{
    return (v.capture ? snd_mixer_selem_get_capture_volume_range(v.elem, &min, &max)
                      : snd_mixer_selem_get_playback_volume_range(v.elem, &min, &max)) == 0 && max > min;
}

// ALSA reports dB values in hundredths of a dB.
bool DbRange(const SVolume& v, long& min, long& max)
{
    return (v.capture ? snd_mixer_selem_get_capture_dB_range(v.elem, &min, &max)
                      : snd_mixer_selem_get_playback_dB_range(v.elem, &min, &max)) == 0;
}

// Reads the front left channel only, since the setters below move every channel together. "what"
// is one of the words in MixerProperty's table.
std::optional<double> GetVolume(const SVolume& v, const std::string& what)
{
    long min = 0, max = 0, raw = 0;
    const auto ch = SND_MIXER_SCHN_FRONT_LEFT;
    if (what == "scalar") {
        if (!Range(v, min, max))
            return std::nullopt;
        if ((v.capture ? snd_mixer_selem_get_capture_volume(v.elem, ch, &raw)
                       : snd_mixer_selem_get_playback_volume(v.elem, ch, &raw)) != 0)
            return std::nullopt;
        return AlsaMap::RawToScalar(raw, min, max);
    }
    if (what == "db") {
        if ((v.capture ? snd_mixer_selem_get_capture_dB(v.elem, ch, &raw)
                       : snd_mixer_selem_get_playback_dB(v.elem, ch, &raw)) != 0)
            return std::nullopt;
        return AlsaMap::CentiDbToDb(raw);
    }
    if (what == "mute") {
        if (!v.hasSwitch)
            return std::nullopt;
        int on = 1;
        if ((v.capture ? snd_mixer_selem_get_capture_switch(v.elem, ch, &on)
                       : snd_mixer_selem_get_playback_switch(v.elem, ch, &on)) != 0)
            return std::nullopt;
        // A switch that is on means sound, so on gives mute 0 and off gives 1.
        return on ? 0 : 1;
    }
    // max, min and step all need the dB range. Any other word is treated as step: the dB span
    // divided by the number of raw steps.
    if (!DbRange(v, min, max))
        return std::nullopt;
    if (what == "max")
        return AlsaMap::CentiDbToDb(max);
    if (what == "min")
        return AlsaMap::CentiDbToDb(min);
    long rmin = 0, rmax = 0;
    if (!Range(v, rmin, rmax))
        return std::nullopt;
    return AlsaMap::CentiDbToDb(max - min) / static_cast<double>(rmax - rmin);
}

// Sets every channel. Read-only words such as max, min and step return false.
bool SetVolume(const SVolume& v, const std::string& what, double value)
{
    if (what == "scalar") {
        long min = 0, max = 0;
        if (!Range(v, min, max))
            return false;
        const long raw = AlsaMap::ScalarToRaw(value, min, max);
        return (v.capture ? snd_mixer_selem_set_capture_volume_all(v.elem, raw)
                          : snd_mixer_selem_set_playback_volume_all(v.elem, raw)) == 0;
    }
    if (what == "db") {
        const long centi = AlsaMap::DbToCentiDb(value);
        return (v.capture ? snd_mixer_selem_set_capture_dB_all(v.elem, centi, 0)
                          : snd_mixer_selem_set_playback_dB_all(v.elem, centi, 0)) == 0;
    }
    if (what == "mute") {
        if (!v.hasSwitch)
            return false;
        // A non-zero value means muted, which turns the switch off.
        const int on = value != 0 ? 0 : 1;
        return (v.capture ? snd_mixer_selem_set_capture_switch_all(v.elem, on)
                          : snd_mixer_selem_set_playback_switch_all(v.elem, on)) == 0;
    }
    return false;
}

// The mixer side of a property: (monitor?, what), or nothing when the
// property is kept rather than sent to the card.
std::optional<std::pair<bool, std::string>> MixerProperty(const std::string& name)
{
    // Property base names mapped to the words GetVolume and SetVolume understand. Names not listed
    // are kept in memory rather than sent to the card.
    static const std::pair<const char*, const char*> kTable[] = {
        {"VolumeScalarControl", "scalar"}, {"VolumeControl", "db"}, {"MuteControl", "mute"},
        {"GetMaxVol", "max"}, {"GetMinVol", "min"}, {"GetVolStep", "step"},
    };
    // rfind(x, 0) == 0 tests for a prefix. "GetAA…" starts with "Get", so it needs its own test:
    // "GetAAVolStep" gives (true, "step"), "AAMuteControl" gives (true, "mute") and
    // "VolumeControl" gives (false, "db").
    const bool monitor = name.rfind("AA", 0) == 0 || name.rfind("GetAA", 0) == 0;
    std::string base = name;
    if (name.rfind("GetAA", 0) == 0)
        base = "Get" + name.substr(5);
    else if (monitor)
        base = name.substr(2);
    for (const auto& [n, what] : kTable)
        if (base == n)
            return std::make_pair(monitor, std::string(what));
    return std::nullopt;
}

// Returns 0 on success and 1 on failure. The feature word depends on the handle, and mixer
// properties work only on the recording handle.
int Get(SState& s, int32_t handle, const std::string& name, void** value)
{
    if (name == "GetSupportFeature") {
        const int32_t word = handle == kRecordingHandle ? s.features.recording : s.features.playback;
        return WriteText(value, AlsaMap::FeatureText(word), kOsFeatureBufferSize) ? 0 : 1;
    }
    if (const auto m = MixerProperty(name)) {
        if (handle != kRecordingHandle)
            return 1;
        const auto v = VolumeOf(s, m->first);
        if (!v)
            return 1;
        // Handling pending events refreshes the mixer's cached values, so changes made by other
        // programs are seen.
        if (s.mixer)
            snd_mixer_handle_events(s.mixer);
        const auto got = GetVolume(*v, m->second);
        if (!got)
            return 1;
        // Mute is written as an integer, everything else as a float.
        const bool integer = m->second == "mute";
        return WriteText(value, FormatValue(*got, integer ? EValueKind::Integer : EValueKind::Float),
                         kOsValueBufferSize) ? 0 : 1;
    }
    // A kept property that was never set fails.
    const auto kept = s.kept.Get(handle, name);
    if (!kept)
        return 1;
    return WriteText(value, FormatValue(*kept, KindOf(name)), kOsValueBufferSize) ? 0 : 1;
}

// Names beginning with "Get" are read-only. The value is parsed according to the property's kind.
int Set(SState& s, int32_t handle, const std::string& name, void** value)
{
    if (name.rfind("Get", 0) == 0)
        return 1;
    const auto v = ReadRawValue(value, KindOf(name));
    if (!v)
        return 1;
    if (const auto m = MixerProperty(name)) {
        if (handle != kRecordingHandle)
            return 1;
        const auto vol = VolumeOf(s, m->first);
        // Mixer properties reach the card only through the recording handle.
        return vol && SetVolume(*vol, m->second, ClampValue(name, *v)) ? 0 : 1;
    }
    // Kept properties are stored for any handle, after ClampValue, and always succeed.
    s.kept.Set(handle, name, ClampValue(name, *v));
    return 0;
}

} // namespace

#ifdef VANTOLI_ALSA_TEST_ENTRY
// The test build opens a named control device (a user-space mixer) instead
// of looking for the headset's card.
std::string& TestDevice()
{
    static std::string device;
    return device;
}
#endif

extern "C" {

#ifdef VANTOLI_ALSA_TEST_ENTRY
// The next ConfLibInit opens this device. A null device empties the name, which restores the
// search for the headset's card.
__attribute__((visibility("default"))) void VantoliAlsaUseDeviceForTest(const char* device)
{
    std::lock_guard lock(State().mutex);
    TestDevice() = device ? device : "";
}
#endif

// Reopens the mixer each time and clears listed, so CreateDeviceList must follow before any
// endpoint is reported.
__attribute__((visibility("default"))) int ConfLibInit(void)
{
    SState& s = State();
    std::lock_guard lock(s.mutex);
    s.listed = false;
#ifdef VANTOLI_ALSA_TEST_ENTRY
    if (!TestDevice().empty())
        return Open(s, TestDevice()) ? 0 : 1;
#endif
    const int card = FindHeadsetCard();
    if (card < 0) {
        Close(s);
        return 1;
    }
    return Open(s, "hw:" + std::to_string(card)) ? 0 : 1;
}

// Succeeds only while a mixer is open.
__attribute__((visibility("default"))) int CreateDeviceList(void)
{
    SState& s = State();
    std::lock_guard lock(s.mutex);
    s.listed = s.mixer != nullptr;
    return s.listed ? 0 : 1;
}

// Reports one endpoint per known flow once listed, and 0 otherwise. A null count fails before the
// lock is taken.
__attribute__((visibility("default"))) int GetDeviceCount(int32_t flow, int32_t* count)
{
    if (!count)
        return 1;
    SState& s = State();
    std::lock_guard lock(s.mutex);
    *count = s.listed && (flow == kOsFlowPlayback || flow == kOsFlowRecording) ? 1 : 0;
    return 0;
}

// Only index 0 exists. The endpoint carries the handle that PropertyControl later checks.
__attribute__((visibility("default"))) int GetDeviceById(int32_t flow, int32_t index, SOsEndpoint* endpoint)
{
    SState& s = State();
    std::lock_guard lock(s.mutex);
    if (!endpoint || index != 0 || !s.listed)
        return 1;
    if (flow == kOsFlowPlayback)
        *endpoint = {kPlaybackHandle, kOsTypeHeadsetPlayback, 0, 1};
    else if (flow == kOsFlowRecording)
        *endpoint = {kRecordingHandle, kOsTypeRecording, 0, 1};
    else
        return 1;
    return 0;
}

// Fails when PropertyName yields nothing or the handle is unknown. An open mixer is required even
// for properties kept in memory, and a direction other than get or set fails.
__attribute__((visibility("default"))) int PropertyControl(SOsEndpoint endpoint, const char16_t* name, void** value,
                                                           void** parameter, int32_t direction)
{
    (void)parameter;  // every channel moves together
    const auto property = PropertyName(name);
    if (!property || (endpoint.handle != kPlaybackHandle && endpoint.handle != kRecordingHandle))
        return 1;
    SState& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.mixer)
        return 1;
    if (direction == kOsDirectionGet)
        return Get(s, endpoint.handle, *property, value);
    if (direction == kOsDirectionSet)
        return Set(s, endpoint.handle, *property, value);
    return 1;
}

// These entry points do nothing and report success. ConfLibUnInit leaves the mixer open.
__attribute__((visibility("default"))) int RegisterCallbackFunction(void) { return 0; }
__attribute__((visibility("default"))) int ConfLibUnInit(void) { return 0; }
__attribute__((visibility("default"))) int ShowAsioPanel(void) { return 0; }
__attribute__((visibility("default"))) int PlayTestSound(void) { return 0; }
__attribute__((visibility("default"))) int StopTestSound(void) { return 0; }
__attribute__((visibility("default"))) int CloseTestSound(void) { return 0; }

} // extern "C"
