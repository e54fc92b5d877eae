#pragma once
// The headset's audio settings through the audio library: the library start
// (endpoint choice, feature words, property initialisation), the reading of
// the audio state and one operation per user change. Calls run on the UI
// thread only. The endpoint records and feature words are the library's for
// the process: one headset.
#include "devices/headset/AudioSdk.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The eight audio values, in the order of the profile's SystemSetStages.
struct SAudioState {
    int32_t MagicEnable = 0;
    int32_t MagicType = 1;
    int32_t EqType = 0;
    int32_t CustomEqSeletIndex = -1;
    int32_t MicInSelect = 1;
    int32_t MicInValue = 0;
    int32_t MicMoniterSelect = 0;
    int32_t MicMoniterValue = 0;

    std::array<int32_t, 8> ToArray() const;
    static SAudioState FromArray(const std::array<int32_t, 8>& a);
    bool operator==(const SAudioState&) const = default;
};

class CHeadsetAudio {
public:
    static constexpr int kBands = 10;
    static constexpr int kPresets = 12;
    using Curve = std::array<int32_t, kBands>;

    // The gains of presets 1..12 (index 0 is preset 1).
    static const std::array<Curve, kPresets>& PresetCurves();

    CHeadsetAudio() = default;
    CHeadsetAudio(const CHeadsetAudio&) = delete;
    CHeadsetAudio& operator=(const CHeadsetAudio&) = delete;

    // The process's session of a shipped library: loaded on first use.
    static CHeadsetAudio& Shared(CAudioSdk::ELibrary library);

    CAudioSdk& Sdk() { return m_sdk; }
    bool Load(CAudioSdk::ELibrary library) { return m_sdk.Load(library); }

    // The library start, once: init, endpoint choice, feature words,
    // property initialisation, then the audio state read into state.
    // message shows the two fixed texts of a failed start.
    using MessageSink = std::function<void(const std::wstring& text)>;
    void Start(SAudioState& state, const MessageSink& message);
    bool IsStarted() const { return m_started; }

    const SOsEndpoint& Playback() const { return m_playback; }
    const SOsEndpoint& Recording() const { return m_recording; }
    const std::array<int32_t, 3>& PlaybackFeatures() const { return m_playbackFeatures; }
    const std::array<int32_t, 3>& RecordingFeatures() const { return m_recordingFeatures; }
    bool IsVoiceChangerAvailable() const { return (m_recordingFeatures[0] & kOsFeatureVoiceChanger) != 0; }

    // The audio state as the library has it; failed gets leave state (and
    // curve, when given) as they were.
    void ReadState(SAudioState& state, Curve* curve = nullptr);
    // The level texts kept for display ("%.2f" dB).
    const std::string& MicLevelText() const { return m_micLevelText; }
    const std::string& MonitorLevelText() const { return m_monitorLevelText; }

    // One change each; true when the library took it.
    bool SetMicLevel(int level);
    bool SetMicMuted(bool muted);
    bool SetMonitorLevel(int level);
    bool SetMonitorMuted(bool muted);
    // "Enable_EQ_GFX" = 1, then the ten bands; true when every call succeeded.
    bool ApplyCurve(const Curve& curve);
    // Band 1..10.
    bool SetBand(int band, int32_t gain);
    bool SetVoiceChanger(bool on);
    // Voice 1..4.
    bool SelectVoice(int voice);

    // Feature words of a "GetSupportFeature" text: fields 0, 4 and 6, or
    // nothing with fewer than seven fields.
    static std::optional<std::array<int32_t, 3>> ParseFeatures(const std::string& text);
    // A decimal number of a get's text.
    static std::optional<double> ParseNumber(const std::string& text);

    // A get as text / a raw set, on one endpoint (tests use them too).
    std::optional<std::string> Get(const SOsEndpoint& e, const char16_t* name, std::optional<int32_t> parameter = {});
    bool SetInt(const SOsEndpoint& e, const char16_t* name, int32_t value, std::optional<int32_t> parameter = {});
    bool SetFloat(const SOsEndpoint& e, const char16_t* name, float value, std::optional<int32_t> parameter = {});

private:
    enum class EInit { Int, Float };
    struct SInitRow {
        bool recording;
        const char16_t* name;
        EInit kind;
        std::vector<int32_t> parameter;
    };
    static const std::vector<SInitRow>& InitRows();
    void ChooseEndpoints();
    void ReadFeatures(const SOsEndpoint& e, std::array<int32_t, 3>& words, const MessageSink& message);
    void InitialiseProperties();
    int Call(const SOsEndpoint& e, const char16_t* name, const std::vector<int32_t>* parameter, int32_t direction,
             bool featureBuffer);

    CAudioSdk m_sdk;
    bool m_started = false;
    SOsEndpoint m_playback{};
    SOsEndpoint m_recording{};
    std::array<int32_t, 3> m_playbackFeatures{};
    std::array<int32_t, 3> m_recordingFeatures{};
    std::string m_micLevelText;
    std::string m_monitorLevelText;
    // Two value buffers (the second, twice as large, for the feature text)
    // and two parameter buffers, cleared before each use.
    std::array<char, kOsValueBufferSize> m_value{};
    std::array<char, kOsFeatureBufferSize> m_featureValue{};
    std::array<char, kOsValueBufferSize> m_parameter{};
    std::array<char, kOsValueBufferSize> m_spareParameter{};
};
