/*
 * Reads and writes the headset's microphone, monitor, equaliser and voice-changer settings as
 * named properties through CAudioSdk. Shared keeps one session per library kind and loads it on
 * first use. Start initialises the library, picks a playback and a recording endpoint, reads their
 * feature words, creates any property that is not there yet, and reads the current state. Every
 * property access goes through Call, which hands the member buffers m_value, m_featureValue and
 * m_parameter to PropertyControl, so each access overwrites what the last one left. Replies come
 * back as text, which ParseNumber and ParseFeatures turn into values.
 */
#include "devices/headset/HeadsetAudio.h"

#include "platform/DebugTrace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

std::array<int32_t, 8> SAudioState::ToArray() const
{
    // The order here must match the indices FromArray reads.
    return {MagicEnable, MagicType, EqType, CustomEqSeletIndex, MicInSelect, MicInValue, MicMoniterSelect,
            MicMoniterValue};
}

SAudioState SAudioState::FromArray(const std::array<int32_t, 8>& a)
{
    return {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]};
}

const std::array<CHeadsetAudio::Curve, CHeadsetAudio::kPresets>& CHeadsetAudio::PresetCurves()
{
    // Twelve presets, each with one gain per band in the order of kBandNames, band 1 first.
    static const std::array<Curve, kPresets> curves = {{
        {7, 11, 2, -3, -1, 4, 9, 12, 9, 5},
        {7, 11, 6, -3, -11, -1, 6, 13, 6, 13},
        {10, 4, 0, -3, -4, -3, -2, -1, 0, 0},
        {2, 1, -2, -3, -5, -7, 0, 4, 9, 8},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {7, 14, -13, -6, -1, 8, 13, 7, 2, 6},
        {14, 10, 4, 0, -4, -3, -1, 1, 2, 3},
        {2, 1, -2, -3, -5, -1, 7, 11, 15, 13},
        {8, 2, -4, -8, 1, 3, 8, 11, 14, 16},
        {-3, 4, 10, 0, -11, 3, 9, 13, 6, 0},
        {18, 14, 8, 2, -3, -6, -1, 2, 5, 6},
        {2, 1, -2, -4, -8, 4, 12, 16, 18, 15},
    }};
    return curves;
}

CHeadsetAudio& CHeadsetAudio::Shared(CAudioSdk::ELibrary library)
{
    static std::mutex mutex;
    static std::map<CAudioSdk::ELibrary, std::unique_ptr<CHeadsetAudio>> sessions;
    // The lock covers only the lookup and the first load; calls on the returned session are not
    // locked.
    std::lock_guard lock(mutex);
    auto& s = sessions[library];
    // A session is created once per library kind and lives until exit. If its Load fails it stays
    // stored unloaded, and later calls do not retry.
    if (!s) {
        s = std::make_unique<CHeadsetAudio>();
        s->Load(library);
    }
    return *s;
}

namespace {

const char16_t* const kBandNames[CHeadsetAudio::kBands] = {
    u"EQ_Slider1", u"EQ_Slider2", u"EQ_Slider3", u"EQ_Slider4", u"EQ_Slider5",
    u"EQ_Slider6", u"EQ_Slider7", u"EQ_Slider8", u"EQ_Slider9", u"EQ_Slider10"};

} // namespace

std::optional<double> CHeadsetAudio::ParseNumber(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    // strtod skips leading blanks. Only trailing blanks may follow the number: "0.50\r\n" gives
    // 0.5, while "12abc", "" and "inf" give nothing.
    if (end == begin || !std::isfinite(v))
        return std::nullopt;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')
        ++end;
    if (*end != '\0')
        return std::nullopt;
    return v;
}

std::optional<std::array<int32_t, 3>> CHeadsetAudio::ParseFeatures(const std::string& text)
{
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        // Splits at every comma and keeps empty fields, so "a,,b" gives three fields and a string
        // with no comma gives one.
        fields.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    if (fields.size() < 7)
        return std::nullopt;
    std::array<int32_t, 3> words{};
    // Fields 0, 4 and 6 become the three words: "3,x,x,x,5,x,9" gives {3, 5, 9}. Fewer than seven
    // fields gives nothing.
    const size_t at[3] = {0, 4, 6};
    for (int i = 0; i < 3; ++i) {
        // A field that is not a number counts as 0, as a decimal conversion gives.
        const long long v = std::strtoll(fields[at[i]].c_str(), nullptr, 10);
        words[static_cast<size_t>(i)] = static_cast<int32_t>(v);
    }
    return words;
}

int CHeadsetAudio::Call(const SOsEndpoint& e, const char16_t* name, const std::vector<int32_t>* parameter,
                        int32_t direction, bool featureBuffer)
{
    // The library receives the address of this pointer, so the reply is written into whichever
    // buffer was chosen.
    void* value = featureBuffer ? static_cast<void*>(m_featureValue.data()) : static_cast<void*>(m_value.data());
    void* param = m_parameter.data();
    if (parameter) {
        // The parameter is zero-padded and cut to the buffer's size. Without one, a null pointer
        // is passed and the buffer keeps its old bytes.
        m_parameter.fill(0);
        std::memcpy(m_parameter.data(), parameter->data(),
                    std::min(parameter->size() * sizeof(int32_t), m_parameter.size()));
    }
    return m_sdk.PropertyControl(e, name, &value, parameter ? &param : nullptr, direction);
}

std::optional<std::string> CHeadsetAudio::Get(const SOsEndpoint& e, const char16_t* name,
                                              std::optional<int32_t> parameter)
{
    // Only GetSupportFeature replies into the separate feature buffer.
    const bool feature = std::u16string_view(name) == u"GetSupportFeature";
    char* buffer = feature ? m_featureValue.data() : m_value.data();
    const size_t size = feature ? m_featureValue.size() : m_value.size();
    // Clearing first ends a short reply with zeros and drops bytes left over from an earlier call.
    std::memset(buffer, 0, size);
    const std::vector<int32_t> p = parameter ? std::vector<int32_t>{*parameter} : std::vector<int32_t>{};
    if (Call(e, name, parameter ? &p : nullptr, kOsDirectionGet, feature) != 0)
        return std::nullopt;
    // Never read past the buffer, whatever the library wrote.
    return std::string(buffer, strnlen(buffer, size - 1));
}

bool CHeadsetAudio::SetInt(const SOsEndpoint& e, const char16_t* name, int32_t value, std::optional<int32_t> parameter)
{
    m_value.fill(0);
    // The value's bytes go at the start of the buffer, and the property decides whether they are
    // read as an int or a float.
    std::memcpy(m_value.data(), &value, sizeof value);
    const std::vector<int32_t> p = parameter ? std::vector<int32_t>{*parameter} : std::vector<int32_t>{};
    return Call(e, name, parameter ? &p : nullptr, kOsDirectionSet, false) == 0;
}

bool CHeadsetAudio::SetFloat(const SOsEndpoint& e, const char16_t* name, float value, std::optional<int32_t> parameter)
{
    m_value.fill(0);
    std::memcpy(m_value.data(), &value, sizeof value);
    const std::vector<int32_t> p = parameter ? std::vector<int32_t>{*parameter} : std::vector<int32_t>{};
    return Call(e, name, parameter ? &p : nullptr, kOsDirectionSet, false) == 0;
}

// ---- start ------------------------------------------------------------------

void CHeadsetAudio::Start(SAudioState& state, const MessageSink& message)
{
    if (m_started || !m_sdk.IsLoaded())
        return;
    // Set before anything can fail, so Start runs once per session even if a later step stops
    // early. A failed ConfLibInit is only reported and the steps go on.
    m_started = true;
    if (m_sdk.ConfLibInit() != 0) {
        DebugTrace("ConfLibInit called failed!");
        if (message)
            message(L"ConfLibInit called failed!");
    }
    m_sdk.CreateDeviceList();
    int32_t playbackCount = 0;
    // With no playback device, endpoints, features and state stay as they were.
    if (m_sdk.GetDeviceCount(kOsFlowPlayback, &playbackCount) != 0 || playbackCount <= 0)
        return;
    ChooseEndpoints();
    ReadFeatures(m_recording, m_recordingFeatures, message);
    ReadFeatures(m_playback, m_playbackFeatures, message);
    InitialiseProperties();
    ReadState(state);
}

void CHeadsetAudio::ChooseEndpoints()
{
    auto list = [this](int32_t flow) {
        std::vector<SOsEndpoint> out;
        int32_t count = 0;
        if (m_sdk.GetDeviceCount(flow, &count) != 0)
            return out;
        // At most 64 endpoints are read per flow. An index whose lookup fails is skipped.
        for (int32_t i = 0; i < count && i < 64; ++i) {
            SOsEndpoint e{};
            if (m_sdk.GetDeviceById(flow, i, &e) == 0)
                out.push_back(e);
        }
        return out;
    };
    m_playback = {};
    m_recording = {};
    const std::vector<SOsEndpoint> playback = list(kOsFlowPlayback);
    bool found = false;
    // The types are tried in this order, and the first enabled endpoint of the earliest type wins.
    // With no match m_playback stays zeroed. The recording endpoint below is matched by type only,
    // whether or not it is enabled.
    for (int32_t type : {1, 12, 7, 4}) {
        for (const SOsEndpoint& e : playback)
            if (e.type == type && e.enabled == 1) {
                m_playback = e;
                found = true;
                break;
            }
        if (found)
            break;
    }
    for (const SOsEndpoint& e : list(kOsFlowRecording))
        if (e.type == kOsTypeRecording) {
            m_recording = e;
            break;
        }
}

void CHeadsetAudio::ReadFeatures(const SOsEndpoint& e, std::array<int32_t, 3>& words, const MessageSink& message)
{
    const std::optional<std::string> text = Get(e, u"GetSupportFeature");
    // A failed Get parses as an empty string, which gives too few fields, so the words keep their
    // earlier values.
    const auto parsed = ParseFeatures(text.value_or(std::string()));
    if (!parsed) {
        DebugTrace("UpdateAPOAvailable failed!");
        if (message)
            message(L"UpdateAPOAvailable failed!");
        return;
    }
    words = *parsed;
}

const std::vector<CHeadsetAudio::SInitRow>& CHeadsetAudio::InitRows()
{
    // Built once, on the first call. The first field picks the recording or the playback endpoint,
    // and the last one is the parameter passed with the property.
    static const std::vector<SInitRow> rows = [] {
        std::vector<SInitRow> r = {
            {false, u"VirtualSurroundEffectControl", EInit::Int, {4, -1, 0}},
            {true, u"Enable_ENC_LFX", EInit::Int, {}},
            {true, u"VolumeControl", EInit::Float, {-1}},
            {false, u"Enable_EQ_GFX", EInit::Int, {}},
        };
        for (const char16_t* band : kBandNames)
            r.push_back({false, band, EInit::Int, {}});
        const SInitRow tail[] = {
            {false, u"Enable_RFX_GFX", EInit::Int, {}},
            {false, u"RFX_ENVIRONMENT", EInit::Int, {}},
            {false, u"RFX_ROOMSIZE", EInit::Int, {}},
            {true, u"MuteControl", EInit::Int, {}},
            {true, u"VolumeScalarControl", EInit::Float, {-1}},
            {true, u"AAVolumeControl", EInit::Float, {0}},
            {true, u"AAMuteControl", EInit::Int, {}},
            {true, u"AAVolumeScalarControl", EInit::Float, {0}},
            {true, u"Enable_MAGICVOICE", EInit::Int, {}},
            {true, u"MagicVoice_Selection", EInit::Int, {}},
        };
        r.insert(r.end(), std::begin(tail), std::end(tail));
        return r;
    }();
    return rows;
}

void CHeadsetAudio::InitialiseProperties()
{
    for (const SInitRow& row : InitRows()) {
        const SOsEndpoint& e = row.recording ? m_recording : m_playback;
        const std::vector<int32_t>* param = row.parameter.empty() ? nullptr : &row.parameter;
        m_value.fill(0);
        // A Get that succeeds means the property exists, and nothing is written.
        if (Call(e, row.name, param, kOsDirectionGet, false) == 0)
            continue;
        // Not there yet: 0 (0.0 for the volume levels) with the same parameter.
        m_value.fill(0);
        const float zero = 0.0f;
        if (row.kind == EInit::Float)
            std::memcpy(m_value.data(), &zero, sizeof zero);
        // The result of the write is ignored; a property that cannot be set is left as it is.
        Call(e, row.name, param, kOsDirectionSet, false);
    }
}

// ---- state ------------------------------------------------------------------

void CHeadsetAudio::ReadState(SAudioState& state, Curve* curve)
{
    if (!m_sdk.IsLoaded())
        return;
    const SOsEndpoint& rec = m_recording;
    auto number = [this](const SOsEndpoint& e, const char16_t* name, std::optional<int32_t> p = {}) {
        const auto text = Get(e, name, p);
        return text ? ParseNumber(*text) : std::nullopt;
    };
    // These replies are not used; only the calls are made.
    Get(rec, u"GetMaxVol");
    Get(rec, u"GetMinVol");
    Get(rec, u"GetVolStep");
    if (const auto t = Get(rec, u"VolumeControl", -1))
        m_micLevelText = *t;
    if (const auto v = number(rec, u"MuteControl"))
        state.MicInSelect = *v == 0 ? 1 : 0;
    if (const auto v = number(rec, u"VolumeScalarControl", -1))
        state.MicInValue = static_cast<int32_t>(std::lround(std::clamp(*v, 0.0, 1.0) * 100));
    // Monitor and equaliser values are read only when GetAAMaxVol answers.
    if (Get(rec, u"GetAAMaxVol")) {
        Get(rec, u"GetAAMinVol");
        Get(rec, u"GetAAVolStep");
        if (const auto t = Get(rec, u"AAVolumeControl", 0))
            m_monitorLevelText = *t;
        if (const auto v = number(rec, u"AAMuteControl"))
            state.MicMoniterSelect = *v == 0 ? 1 : 0;
        if (const auto v = number(rec, u"AAVolumeScalarControl", 0))
            state.MicMoniterValue = static_cast<int32_t>(std::lround(std::clamp(*v, 0.0, 1.0) * 100));
        for (int b = 0; b < kBands; ++b)
            if (const auto v = number(m_playback, kBandNames[b]); v && curve)
                (*curve)[static_cast<size_t>(b)] = static_cast<int32_t>(std::lround(std::clamp(*v, -100.0, 100.0)));
    }
    if (IsVoiceChangerAvailable())
        if (const auto v = number(rec, u"Enable_MAGICVOICE"))
            state.MagicEnable = *v != 0 ? 1 : 0;
    // Only whole numbers 0..3 are taken, mapped to 1..4. Anything else leaves MagicType as it was.
    if (const auto v = number(rec, u"MagicVoice_Selection"))
        if (*v >= 0 && *v <= 3 && *v == std::floor(*v))
            state.MagicType = static_cast<int32_t>(*v) + 1;
}

// ---- operations -----------------------------------------------------------

bool CHeadsetAudio::SetMicLevel(int level)
{
    // The level is a percentage: 75 is sent as 0.75.
    if (!SetFloat(m_recording, u"VolumeScalarControl", static_cast<float>(level) / 100.0f, -1))
        return false;
    // The readback is kept to two decimals, and an unparsable reply stores "0.00". If the Get
    // fails, the old text stays.
    if (const auto t = Get(m_recording, u"VolumeControl", -1)) {
        const auto v = ParseNumber(*t);
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", v.value_or(0.0));
        m_micLevelText = text;
    }
    return true;
}

bool CHeadsetAudio::SetMicMuted(bool muted)
{
    return SetInt(m_recording, u"MuteControl", muted ? 1 : 0);
}

bool CHeadsetAudio::SetMonitorLevel(int level)
{
    if (!SetFloat(m_recording, u"AAVolumeScalarControl", static_cast<float>(level) / 100.0f, 0))
        return false;
    if (const auto t = Get(m_recording, u"AAVolumeControl", 1)) {
        const auto v = ParseNumber(*t);
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", v.value_or(0.0));
        m_monitorLevelText = text;
    }
    return true;
}

bool CHeadsetAudio::SetMonitorMuted(bool muted)
{
    return SetInt(m_recording, u"AAMuteControl", muted ? 1 : 0);
}

bool CHeadsetAudio::ApplyCurve(const Curve& curve)
{
    bool all = SetInt(m_playback, u"Enable_EQ_GFX", 1);
    for (int b = 0; b < kBands; ++b)
        all = SetInt(m_playback, kBandNames[b], curve[static_cast<size_t>(b)]) && all;
    return all;
}

bool CHeadsetAudio::SetBand(int band, int32_t gain)
{
    // Bands are 1-based: band 1 is EQ_Slider1.
    if (band < 1 || band > kBands)
        return false;
    return SetInt(m_playback, kBandNames[band - 1], gain);
}

bool CHeadsetAudio::SetVoiceChanger(bool on)
{
    if (!SetInt(m_recording, u"Enable_MAGICVOICE", on ? 1 : 0))
        return false;
    if (on)
        SetInt(m_recording, u"Enable_MICECHO", 0);
    return true;
}

bool CHeadsetAudio::SelectVoice(int voice)
{
    // Voices 1..4 are sent as 0..3, the inverse of the mapping in ReadState.
    if (voice < 1 || voice > 4)
        return false;
    return SetInt(m_recording, u"MagicVoice_Selection", voice - 1);
}
