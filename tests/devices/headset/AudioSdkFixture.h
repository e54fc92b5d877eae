#pragma once
// The simulated audio library as tests use it: its state file in a temporary
// home, written before a session starts (endpoints, feature texts, init
// result), and read back to see what reached the library.
#include "TestSupport.h"
#include "devices/headset/HeadsetAudio.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"

#include <json/value.h>

#include <optional>
#include <string>

struct SSimEndpoint {
    int flow;
    int handle;
    int type;
    int enabled;
    std::string features;
};

inline std::wstring SimAudioPath() { return GetUserDataPath() + L"SimAudio.json"; }

// Endpoints of the next start; properties keep their defaults unless given.
inline void WriteSimAudio(const std::vector<SSimEndpoint>& endpoints, int initResult = 0,
                          const Json::Value& properties = Json::Value())
{
    Json::Value root(Json::objectValue);
    Json::Value list(Json::arrayValue);
    for (const SSimEndpoint& e : endpoints) {
        Json::Value v(Json::objectValue);
        v["Flow"] = e.flow;
        v["Handle"] = e.handle;
        v["Type"] = e.type;
        v["Third"] = 0;
        v["Enabled"] = e.enabled;
        v["Features"] = e.features;
        list.append(v);
    }
    root["Endpoints"] = list;
    root["InitResult"] = initResult;
    if (!properties.isNull())
        root["Properties"] = properties;
    CJsonFile().WriteJsonValue(SimAudioPath(), root);
}

// A value the simulated library keeps for an endpoint handle.
inline std::optional<double> SimAudioValue(int handle, const char* name)
{
    const Json::Value root = CJsonFile().ReadJsonValue(SimAudioPath());
    const Json::Value& v = root["Properties"][std::to_string(handle)][name];
    if (!v.isNumeric())
        return std::nullopt;
    return v.asDouble();
}

// The features texts of a headset with everything: playback with the
// equaliser, recording with volume, mute, monitor and the voice changer.
inline std::string PlaybackFeatures() { return "65536,0,0,0,0,0,0"; }
inline std::string RecordingFeatures(bool voiceChanger = true)
{
    return std::to_string(0xF | (voiceChanger ? 0x20000 : 0)) + ",0,0,0,0,0,0";
}

inline std::vector<SSimEndpoint> StandardEndpoints(bool voiceChanger = true)
{
    return {{0, 1, 1, 1, PlaybackFeatures()}, {1, 2, 2, 1, RecordingFeatures(voiceChanger)}};
}
