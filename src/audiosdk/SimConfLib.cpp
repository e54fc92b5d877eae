// The simulated audio library: endpoints and property values of a headset
// audio driver, kept in "SimAudio.json" in the user's data folder so that a
// demo keeps its settings across a restart. Tests describe the endpoints in
// the same file ("Endpoints": flow, handle, type, third, enabled, features
// text; "InitResult") before the library is started; every start reads it
// again. Every successful set is written back at once.
#include "audiosdk/OsConfApi.h"
#include "audiosdk/PropertyValues.h"

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>


namespace {

using namespace OsConf;

// flow picks the device list an endpoint appears in, and record is what GetDeviceById returns.
// features is the GetSupportFeature text, whose leading number HasFeature tests.
struct SEndpoint {
    int32_t flow = 0;
    SOsEndpoint record{};
    std::string features;
};

// All state is guarded by the one mutex that each exported call takes. listed is set by
// CreateDeviceList and cleared by ConfLibInit, and GetDeviceCount reports zero while it is false.
struct SState {
    std::mutex mutex;
    std::vector<SEndpoint> endpoints;
    CValueStore values;
    int32_t initResult = 0;
    bool listed = false;
};

SState& State()
{
    static SState state;
    return state;
}

// The volume range the driver reports, in dB.
constexpr double kMinDb = -46.0, kMaxDb = 0.0, kStepDb = 0.5;
// Load keeps at most this many endpoints; further entries are skipped.
constexpr size_t kMaxEndpoints = 16;

std::string DataFolder()
{
    std::string base;
    // Only absolute paths count: XDG_DATA_HOME comes first, then HOME plus .local/share. With
    // neither, Save writes nothing and Load takes the defaults.
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h == '/')
        base = std::string(h) + "/.local/share";
    else
        return {};
    return base + "/Vantoli/";
}

std::string StatePath()
{
    const std::string folder = DataFolder();
    return folder.empty() ? folder : folder + "SimAudio.json";
}

void DefaultEndpoints(std::vector<SEndpoint>& list)
{
    const int32_t recording = kOsFeatureVolume | kOsFeatureMute | kOsFeatureMonitorVolume | kOsFeatureMonitorMute |
                              kOsFeatureVoiceChanger;
    // Handle 1 plays with only the equaliser bit. Handle 2 records with volume, mute, monitor and
    // voice changer, and it is the handle DefaultValues fills.
    list = {{kOsFlowPlayback, {1, kOsTypeHeadsetPlayback, 0, 1}, std::to_string(kOsFeatureEqualiser) + ",0,0,0,0,0,0"},
            {kOsFlowRecording, {2, kOsTypeRecording, 0, 1}, std::to_string(recording) + ",0,0,0,0,0,0"}};
}

// A fresh driver: microphone at 80 % and on, monitor at 50 % and off.
void DefaultValues(CValueStore& v)
{
    v.Set(2, "VolumeScalarControl", 0.8);
    v.Set(2, "MuteControl", 0);
    v.Set(2, "AAVolumeScalarControl", 0.5);
    v.Set(2, "AAMuteControl", 1);
}

int32_t IntOf(const Json::Value& v)
{
    // A string, a missing member or any other non-integer counts as 0.
    return v.isInt() ? v.asInt() : 0;
}

// The program's rule for a damaged document: renamed to "<name>.corrupt"
// (or ".corrupt1", ...) so that the next save does not destroy it.
void SetAside(const std::string& path)
{
    // Tries ".corrupt", then ".corrupt1" up to ".corrupt999". symlink_status counts a dangling
    // link as taken, and if every name is taken the file stays in place.
    for (int n = 0; n < 1000; ++n) {
        const std::string aside = path + ".corrupt" + (n ? std::to_string(n) : std::string());
        std::error_code ec;
        if (std::filesystem::symlink_status(aside, ec).type() != std::filesystem::file_type::not_found)
            continue;
        std::rename(path.c_str(), aside.c_str());
        return;
    }
}

void Load(SState& s)
{
    // Resetting first means a later ConfLibInit keeps nothing but what the file holds.
    s.endpoints.clear();
    s.values.Clear();
    s.initResult = 0;
    Json::Value root;
    std::ifstream in(StatePath(), std::ios::binary);
    bool read = false;
    bool damaged = false;
    if (in) {
        Json::CharReaderBuilder builder;
        std::string errors;
        // A state file nested past the reader's depth limit throws; it reads
        // as absent like any other unusable one.
        try {
            read = Json::parseFromStream(builder, in, &root, &errors) && root.isObject();
        } catch (const std::exception&) {
            read = false;
        }
        std::error_code ec;
        // A file that exists but is empty counts as absent, not damaged, and is not set aside.
        damaged = !read && std::filesystem::file_size(StatePath(), ec) > 0 && !ec;
        // A readable object whose Endpoints or Properties has the wrong type is damaged too, and
        // none of it is used.
        if (read && ((root.isMember("Endpoints") && !root["Endpoints"].isArray()) ||
                     (root.isMember("Properties") && !root["Properties"].isObject()))) {
            read = false;
            damaged = true;
        }
    }
    // The defaults below are saved at the next set: a damaged file is kept.
    if (damaged) {
        in.close();
        SetAside(StatePath());
    }
    const Json::Value& endpoints = read ? root["Endpoints"] : Json::Value::nullSingleton();
    // An Endpoints array replaces the defaults even when empty; only a missing one brings them
    // back.
    if (endpoints.isArray()) {
        for (const Json::Value& e : endpoints) {
            if (!e.isObject() || s.endpoints.size() >= kMaxEndpoints)
                continue;
            SEndpoint p;
            // Any flow other than recording becomes playback, and the features text is cut to 512
            // characters.
            p.flow = IntOf(e["Flow"]) == kOsFlowRecording ? kOsFlowRecording : kOsFlowPlayback;
            p.record = {IntOf(e["Handle"]), IntOf(e["Type"]), IntOf(e["Third"]), IntOf(e["Enabled"])};
            p.features = e["Features"].isString() ? e["Features"].asString().substr(0, 512) : std::string();
            s.endpoints.push_back(p);
        }
    } else {
        DefaultEndpoints(s.endpoints);
    }
    // Without a readable file, InitResult stays 0.
    if (read)
        s.initResult = IntOf(root["InitResult"]);
    const Json::Value& values = read ? root["Properties"] : Json::Value::nullSingleton();
    // Defaults apply only when Properties is missing. An empty Properties object leaves every
    // value unset, so gets of them fail.
    if (!values.isObject()) {
        DefaultValues(s.values);
        return;
    }
    for (const std::string& handle : values.getMemberNames()) {
        const Json::Value& props = values[handle];
        char* end = nullptr;
        const long h = std::strtol(handle.c_str(), &end, 10);
        // Keys must be a whole decimal handle in 1..65535, as Save writes them: "2" is kept, while
        // "2x", "0" and "-1" are skipped.
        if (!props.isObject() || end == handle.c_str() || *end != '\0' || h <= 0 || h > 0xFFFF)
            continue;
        for (const std::string& name : props.getMemberNames())
            if (props[name].isNumeric() && name.size() <= 64)
                s.values.Set(static_cast<int32_t>(h), name, ClampValue(name, props[name].asDouble()));
    }
}

// Written whole to a temporary file first: a crash leaves the old file.
void Save(const SState& s)
{
    const std::string path = StatePath();
    if (path.empty())
        return;
    Json::Value root(Json::objectValue);
    Json::Value endpoints(Json::arrayValue);
    for (const SEndpoint& e : s.endpoints) {
        Json::Value v(Json::objectValue);
        v["Flow"] = e.flow;
        v["Handle"] = e.record.handle;
        v["Type"] = e.record.type;
        v["Third"] = e.record.third;
        v["Enabled"] = e.record.enabled;
        v["Features"] = e.features;
        endpoints.append(v);
    }
    root["Endpoints"] = endpoints;
    root["InitResult"] = s.initResult;
    Json::Value props(Json::objectValue);
    // Handles become decimal string keys, the form Load parses back.
    for (const auto& [key, value] : s.values.All())
        props[std::to_string(key.first)][key.second] = value;
    root["Properties"] = props;
    std::error_code ec;
    // A folder that cannot be created makes the open below fail, and the save is dropped.
    std::filesystem::create_directories(DataFolder(), ec);
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return;
        out << Json::StyledWriter().write(root);
        if (!out.flush())
            return;
    }
    // The rename happens only after a complete, flushed write.
    std::rename(temp.c_str(), path.c_str());
}

const SEndpoint* Find(const SState& s, const SOsEndpoint& e)
{
    if (e.handle == 0)
        return nullptr;  // an endpoint record that was never filled
    // Matching is by handle alone; type, third and enabled are not compared.
    for (const SEndpoint& p : s.endpoints)
        if (p.record.handle == e.handle)
            return &p;
    return nullptr;
}

bool HasFeature(const SEndpoint& e, int32_t bit)
{
    // atol reads only the leading field, so "65536,0,0,0,0,0,0" is tested as 65536, and empty text
    // has no features.
    return (std::atol(e.features.c_str()) & bit) != 0;
}

int Get(const SState& s, const SEndpoint& e, const std::string& name, void** value)
{
    const int32_t h = e.record.handle;
    // Monitor names answer only on a recording endpoint whose features include the monitor volume
    // bit.
    const bool monitor = name.rfind("AA", 0) == 0 || name.rfind("GetAA", 0) == 0;
    if (monitor && (e.flow != kOsFlowRecording || !HasFeature(e, kOsFeatureMonitorVolume)))
        return 1;
    if (name == "GetSupportFeature")
        return WriteText(value, e.features, kOsFeatureBufferSize) ? 0 : 1;
    // The range is fixed: "0.00", "-46.00" and a step of "0.50".
    if (name == "GetMaxVol" || name == "GetAAMaxVol")
        return WriteText(value, FormatValue(kMaxDb, EValueKind::Float), kOsValueBufferSize) ? 0 : 1;
    if (name == "GetMinVol" || name == "GetAAMinVol")
        return WriteText(value, FormatValue(kMinDb, EValueKind::Float), kOsValueBufferSize) ? 0 : 1;
    if (name == "GetVolStep" || name == "GetAAVolStep")
        return WriteText(value, FormatValue(kStepDb, EValueKind::Float), kOsValueBufferSize) ? 0 : 1;
    if (name == "VolumeControl" || name == "AAVolumeControl") {
        // The level is derived from the kept scalar: 0.8 gives -46 + 0.8 × 46 = -9.20 dB.
        const auto scalar = s.values.Get(h, monitor ? "AAVolumeScalarControl" : "VolumeScalarControl");
        if (!scalar)
            return 1;
        return WriteText(value, FormatValue(kMinDb + *scalar * (kMaxDb - kMinDb), EValueKind::Float),
                         kOsValueBufferSize) ? 0 : 1;
    }
    // Any other name answers only if a value was kept for it, so an unknown name returns 1.
    const auto v = s.values.Get(h, name);
    if (!v)
        return 1;
    return WriteText(value, FormatValue(*v, KindOf(name)), kOsValueBufferSize) ? 0 : 1;
}

int Set(SState& s, const SEndpoint& e, const std::string& name, void** value)
{
    if (name.rfind("Get", 0) == 0)
        return 1;  // read-only
    const bool monitor = name.rfind("AA", 0) == 0;
    if (monitor && (e.flow != kOsFlowRecording || !HasFeature(e, kOsFeatureMonitorVolume)))
        return 1;
    // Voice changer settings are refused unless the features word carries its bit.
    if ((name == "Enable_MAGICVOICE" || name == "MagicVoice_Selection") && !HasFeature(e, kOsFeatureVoiceChanger))
        return 1;
    // A null buffer or a non-finite float fails, and nothing changes.
    const auto v = ReadRawValue(value, KindOf(name));
    if (!v)
        return 1;
    if (name == "VolumeControl" || name == "AAVolumeControl") {
        // A level in dB moves the scalar.
        const double scalar = (*v - kMinDb) / (kMaxDb - kMinDb);
        s.values.Set(e.record.handle, monitor ? "AAVolumeScalarControl" : "VolumeScalarControl",
                     ClampValue("VolumeScalarControl", scalar));
    } else {
        s.values.Set(e.record.handle, name, ClampValue(name, *v));
    }
    // Each successful set saves the whole state; a failed save still returns 0.
    Save(s);
    return 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int ConfLibInit(void)
{
    SState& s = State();
    std::lock_guard lock(s.mutex);
    // Each start rereads the file, so tests can change it between starts; a nonzero InitResult
    // makes this call fail.
    Load(s);
    s.listed = false;
    return s.initResult;
}

__attribute__((visibility("default"))) int CreateDeviceList(void)
{
    SState& s = State();
    std::lock_guard lock(s.mutex);
    s.listed = true;
    return 0;
}

__attribute__((visibility("default"))) int GetDeviceCount(int32_t flow, int32_t* count)
{
    if (!count)
        return 1;
    SState& s = State();
    std::lock_guard lock(s.mutex);
    int32_t n = 0;
    // An unknown flow counts zero.
    for (const SEndpoint& e : s.endpoints)
        n += e.flow == flow ? 1 : 0;
    *count = s.listed ? n : 0;
    return 0;
}

__attribute__((visibility("default"))) int GetDeviceById(int32_t flow, int32_t index, SOsEndpoint* endpoint)
{
    if (!endpoint || index < 0)
        return 1;
    SState& s = State();
    std::lock_guard lock(s.mutex);
    int32_t i = 0;
    for (const SEndpoint& e : s.endpoints) {
        if (e.flow != flow)
            continue;
        // index counts within one flow, in file order; an index past the last gives 1.
        if (i++ == index) {
            *endpoint = e.record;
            return 0;
        }
    }
    return 1;
}

__attribute__((visibility("default"))) int PropertyControl(SOsEndpoint endpoint, const char16_t* name, void** value,
                                                           void** parameter, int32_t direction)
{
    (void)parameter;  // one channel set: the parameter only names it
    // The name is checked before locking, so a rejected name touches no state.
    const auto property = PropertyName(name);
    if (!property)
        return 1;
    SState& s = State();
    std::lock_guard lock(s.mutex);
    const SEndpoint* e = Find(s, endpoint);
    if (!e)
        return 1;
    if (direction == kOsDirectionGet)
        return Get(s, *e, *property, value);
    if (direction == kOsDirectionSet)
        return Set(s, *e, *property, value);
    return 1;
}

// Each of these entry points does nothing and reports success.
__attribute__((visibility("default"))) int RegisterCallbackFunction(void) { return 0; }
__attribute__((visibility("default"))) int ConfLibUnInit(void) { return 0; }
__attribute__((visibility("default"))) int ShowAsioPanel(void) { return 0; }
__attribute__((visibility("default"))) int PlayTestSound(void) { return 0; }
__attribute__((visibility("default"))) int StopTestSound(void) { return 0; }
__attribute__((visibility("default"))) int CloseTestSound(void) { return 0; }

} // extern "C"
