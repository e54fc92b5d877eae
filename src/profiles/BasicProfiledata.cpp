/*
 * Holds one Device[index] section of a profile document in memory, with an auxiliary section, a
 * light configuration and cached records. Load methods fill the members from the section, and
 * Store methods update the members and the in-memory section through WritableSection. SaveSection
 * and StoreSection merge a section back into the file, keeping its other keys and restoring its
 * name and identifier from ProfileList.ini. Loading repairs a missing section from the default
 * profile document and writes the repaired file. LoadEffectSteps reads a ".light" file named by
 * the saved light's Guid, so LoadLightConfig and LoadLightInfo must come first.
 */
#include "profiles/BasicProfiledata.h"

#include "platform/StringConv.h"
#include "profiles/JsonAccess.h"

int CBasicProfiledata::SaveSection()
{
    // Until SetProfilePath gets a non-empty path, m_profilePath is empty and StoreSection returns
    // 0 without writing.
    return StoreSection(m_section, m_profilePath);
}

int CBasicProfiledata::StoreSection(const Json::Value& section, const std::wstring& path)
{
    if (path.empty())
        return 0;
    // The name and identifier in the file stay as they are; only an
    // unreadable file is set aside rather than overwritten.
    Json::Value doc = ReadDocumentForUpdate(m_json, path);
    // Runs before the section is replaced, so a rebuilt document gets its name and identifier back
    // in the same write.
    RestoreIdentity(doc, path);
    // Only the slot at the section index is replaced; other Device entries and top-level keys
    // stay.
    JsonSlot(JsonSlot(doc, "Device"), m_sectionIndex) = section;
    // Turns WriteJsonValue's 0 or -1 into 1 or 0.
    return WriteDocument(doc, path) == 0 ? 1 : 0;
}

int CBasicProfiledata::SaveAuxSection(const std::wstring& path)
{
    // The auxiliary section goes to the caller's path, never to the bound profile path.
    return StoreSection(m_auxSection, path);
}

int CBasicProfiledata::WriteDocument(const Json::Value& document, const std::wstring& path)
{
    return m_json.WriteJsonValue(path, document);
}

void CBasicProfiledata::SetDefaultProfilePath(const std::wstring& path)
{
    if (!path.empty())
        m_defaultProfilePath = path;
}

void CBasicProfiledata::SetProfilePath(const std::wstring& path)
{
    if (!path.empty())
        m_profilePath = path;
}

void CBasicProfiledata::SetLightConfigPath(const std::wstring& path)
{
    // Unlike the other setters, an empty path is stored and clears the binding.
    m_lightConfigPath = path;
}

void CBasicProfiledata::SetSectionIndex(int index)
{
    // An out-of-range index keeps the previous one.
    if (index >= 0 && index <= 255)
        m_sectionIndex = static_cast<Json::ArrayIndex>(index);
}

void CBasicProfiledata::RestoreIdentity(Json::Value& doc, const std::wstring& path)
{
    // A profile document is named by its identifier, and its name is in the
    // list beside it: a rebuilt document gets both back, so that it can be
    // exported and imported again like any other.
    const std::string id = ToUtf8(GetFileTitle(path));
    // Only documents whose file title passes IsTimeStampId are repaired, and only when one of the
    // two keys is missing.
    if (!IsTimeStampId(id) || (JsonHas(doc, "profilename") && JsonHas(doc, "profileUUID")))
        return;
    // The list is read from the same folder as the document.
    const Json::Value list = ReadObjectDocument(m_json, FolderOf(path) + L"ProfileList.ini");
    const Json::Value& entries = JsonMember(list, "profilelist");
    if (!entries.isArray())
        return;
    for (const Json::Value& entry : entries) {
        // The first matching entry wins, and a key already in the document is never overwritten.
        if (JsonToString(JsonMember(entry, "profileUUID")) != id)
            continue;
        if (!JsonHas(doc, "profilename"))
            JsonSlot(doc, "profilename") = JsonToString(JsonMember(entry, "profilename"));
        if (!JsonHas(doc, "profileUUID"))
            JsonSlot(doc, "profileUUID") = id;
        return;
    }
}

Json::Value CBasicProfiledata::LoadSectionFrom(const std::wstring& path)
{
    bool unreadable = false;
    Json::Value doc = ReadObjectDocument(m_json, path, &unreadable);
    const Json::Value& section = JsonElement(JsonMember(doc, "Device"), m_sectionIndex);
    // A valid section is returned without writing anything.
    if (section.isObject())
        return section;

    // The default document is read again on each fallback; nothing of it is cached.
    const Json::Value defaults = m_json.ReadJsonValue(m_defaultProfilePath);
    const Json::Value& fallback = JsonElement(JsonMember(defaults, "Device"), m_sectionIndex);
    if (!fallback.isObject())
        return Json::Value();  // no defaults either: every key reads as absent
    // With an empty path the defaults are returned without writing.
    if (!path.empty()) {
        // The unreadable file is moved aside before the write below replaces it.
        if (unreadable)
            SetFileAside(path);
        RestoreIdentity(doc, path);
        JsonSlot(JsonSlot(doc, "Device"), m_sectionIndex) = fallback;
        // The result of the write is ignored; the defaults are returned either way.
        WriteDocument(doc, path);
    }
    return fallback;
}

Json::Value CBasicProfiledata::LoadSection(const std::wstring& path)
{
    m_section = LoadSectionFrom(path);
    return m_section;
}

Json::Value CBasicProfiledata::LoadAuxSection(const std::wstring& path)
{
    m_auxSection = LoadSectionFrom(path);
    return m_auxSection;
}

Json::Value CBasicProfiledata::LoadLightConfig(const std::wstring& path)
{
    // The folder is kept so that LoadEffectSteps can find ".light" files beside this document.
    m_lightConfig = m_json.ReadJsonValue(path);
    m_lightConfigFolder = FolderOf(path);
    return m_lightConfig;
}

Json::Value& CBasicProfiledata::WritableSection()
{
    // A null or non-object section, for example an array, is discarded and replaced by an empty
    // object.
    if (!m_section.isObject())
        m_section = Json::Value(Json::objectValue);
    return m_section;
}

LightRecord CBasicProfiledata::LoadLightInfo()
{
    LightRecord r;
    const Json::Value& o = JsonMember(m_section, "LightInfo");
    // Without a LightInfo object, a default record is still cached in m_light.
    if (o.isObject()) {
        r.SelectItem = JsonToByte(JsonMember(o, "SelectItem"));
        r.Light = JsonToByte(JsonMember(o, "Light"));
        r.Speed = JsonToByte(JsonMember(o, "Speed"));
        r.Fx = JsonToByte(JsonMember(o, "Fx"));
        r.MultiColor = JsonToBool(JsonMember(o, "MultiColor"));
        r.Red = JsonToByte(JsonMember(o, "Red"));
        r.Green = JsonToByte(JsonMember(o, "Green"));
        r.Blue = JsonToByte(JsonMember(o, "Blue"));
        r.ZZCCLedMode = JsonToByte(JsonMember(o, "ZZCCLedMode"));
        r.CustomGroup = JsonToByte(JsonMember(o, "CustomGroup"));
        r.OldLedmode = JsonToByte(JsonMember(o, "OldLedmode"));
        r.LEDOFF = JsonToByte(JsonMember(o, "LEDOFF"));
    }
    // LoadEffectSteps uses m_light.SelectItem to choose the saved light.
    m_light = r;
    return r;
}

void CBasicProfiledata::StoreLightInfo(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    // The words are unpacked by LightRecord::FromWords; the JSON is then built from the unpacked
    // record.
    m_light = LightRecord::FromWords(w0, w1, w2, w3);
    Json::Value o(Json::objectValue);
    o["SelectItem"] = m_light.SelectItem;
    o["Light"] = m_light.Light;
    o["Speed"] = m_light.Speed;
    o["Fx"] = m_light.Fx;
    o["MultiColor"] = m_light.MultiColor;
    o["Red"] = m_light.Red;
    o["Green"] = m_light.Green;
    o["Blue"] = m_light.Blue;
    o["ZZCCLedMode"] = m_light.ZZCCLedMode;
    o["CustomGroup"] = m_light.CustomGroup;
    o["OldLedmode"] = m_light.OldLedmode;
    o["LEDOFF"] = m_light.LEDOFF;
    // The whole LightInfo object is replaced, so keys this code does not write are dropped.
    WritableSection()["LightInfo"] = o;
}

AudioLightRecord CBasicProfiledata::LoadAudioLightInfo()
{
    AudioLightRecord r;
    const Json::Value& o = JsonMember(m_section, "AudioLightInfo");
    if (o.isObject()) {
        r.AudioMode = JsonToByte(JsonMember(o, "AudioMode"));
        r.BkColorR = JsonToByte(JsonMember(o, "BkColorR"));
        r.BkColorG = JsonToByte(JsonMember(o, "BkColorG"));
        r.BkColorB = JsonToByte(JsonMember(o, "BkColorB"));
        r.FgColorR = JsonToByte(JsonMember(o, "FgColorR"));
        r.FgColorG = JsonToByte(JsonMember(o, "FgColorG"));
        r.FgColorB = JsonToByte(JsonMember(o, "FgColorB"));
        r.SevenColorFlags = JsonToBool(JsonMember(o, "7ColorFlags"));
        // The stored colour-type flag is not used: a loaded record always
        // starts on the foreground colour.
        r.ColorTypeFlags = 1;
    }
    m_audioLight = r;
    return r;
}

void CBasicProfiledata::StoreAudioLightInfo(uint32_t w0, uint32_t w1, uint8_t b8)
{
    m_audioLight = AudioLightRecord::FromWords(w0, w1, b8);
    Json::Value o(Json::objectValue);
    o["AudioMode"] = m_audioLight.AudioMode;
    o["BkColorR"] = m_audioLight.BkColorR;
    o["BkColorG"] = m_audioLight.BkColorG;
    o["BkColorB"] = m_audioLight.BkColorB;
    o["FgColorR"] = m_audioLight.FgColorR;
    o["FgColorG"] = m_audioLight.FgColorG;
    o["FgColorB"] = m_audioLight.FgColorB;
    o["7ColorFlags"] = m_audioLight.SevenColorFlags;
    // Written for the file's sake, but LoadAudioLightInfo always sets ColorTypeFlags to 1.
    o["ColorTypeFlags"] = m_audioLight.ColorTypeFlags;
    WritableSection()["AudioLightInfo"] = o;
}

std::vector<LightRecord> CBasicProfiledata::LoadLightList()
{
    const Json::Value& list = JsonMember(m_section, "LightList");
    std::vector<LightRecord> out;
    if (list.isArray()) {
        // The output is sized to the list so indices match entries; non-object entries stay
        // default-constructed.
        out.resize(list.size());
        for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
            const Json::Value& e = list[i];
            if (!e.isObject())
                continue;  // a null entry: no per-LED effect
            LightRecord& r = out[i];
            r.SelectItem = JsonToByte(JsonMember(e, "LEDREGMode"));
            r.Light = JsonToByte(JsonMember(e, "LEDBrightness"));
            r.Speed = JsonToByte(JsonMember(e, "LEDSpeed"));
            // The direction is read as a bool into Fx.
            r.Fx = JsonToBool(JsonMember(e, "LEDDirection"));
            r.MultiColor = JsonToBool(JsonMember(e, "LEDMultiColor"));
            r.Red = JsonToByte(JsonMember(e, "red"));
            r.Green = JsonToByte(JsonMember(e, "green"));
            r.Blue = JsonToByte(JsonMember(e, "blue"));
            // Spare[2] is set only for entries read from an object.
            r.Spare[2] = 1;
        }
    }
    m_lightList = out;
    return out;
}

std::vector<EffectStep> CBasicProfiledata::LoadEffectSteps()
{
    // Cleared first, so every early return below gives an empty list.
    m_effectSteps.clear();
    if (m_lightConfig.isNull())
        return m_effectSteps;
    // Picks LightInfo[section index][SelectItem] of the light configuration.
    const Json::Value& saved = JsonElement(JsonElement(JsonMember(m_lightConfig, "LightInfo"), m_sectionIndex),
                                           m_light.SelectItem);
    const std::wstring guid = JsonToWString(JsonMember(saved, "Guid"));
    // The identifier names a file beside the light configuration; anything
    // that would reach another folder is not followed.
    if (!IsPlainFileName(guid))
        return m_effectSteps;
    // With guid "abc" the file read is "<light configuration folder>abc.light".
    const Json::Value effect = m_json.ReadJsonValue(m_lightConfigFolder + guid + L".light");
    const Json::Value& list = JsonMember(effect, "LEDEffectList");
    if (!list.isArray())
        return m_effectSteps;
    m_effectSteps.resize(list.size());
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& e = list[i];
        EffectStep& s = m_effectSteps[i];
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
    }
    return m_effectSteps;
}

std::vector<KeyRecord> CBasicProfiledata::ReadKeyList(const Json::Value& section)
{
    const Json::Value& list = JsonMember(section, "KeyList");
    // A non-array KeyList gives an empty result.
    std::vector<KeyRecord> out(list.isArray() ? list.size() : 0);
    for (size_t i = 0; i < out.size(); ++i) {
        const Json::Value& e = list[static_cast<Json::ArrayIndex>(i)];
        // Assignment packs Type in bits 16 to 23, Value1 in bits 8 to 15 and Value2 in bits 0 to
        // 7: 0x020304 gives 2, 3, 4, and higher bits are dropped.
        const uint32_t a = static_cast<uint32_t>(JsonToInt(JsonMember(e, "Assignment")));
        const uint32_t d = static_cast<uint32_t>(JsonToInt(JsonMember(e, "DefaultAssignment")));
        KeyRecord& r = out[i];
        // A key's number is its position in the list.
        r.Key = r.DefaultKey = static_cast<uint16_t>(i);
        r.Type = static_cast<uint8_t>(a >> 16);
        r.Value1 = static_cast<uint8_t>(a >> 8);
        r.Value2 = static_cast<uint8_t>(a);
        r.DefaultType = static_cast<uint8_t>(d >> 16);
        r.DefaultValue1 = static_cast<uint8_t>(d >> 8);
        r.DefaultValue2 = static_cast<uint8_t>(d);
    }
    return out;
}

void CBasicProfiledata::WriteKeyList(Json::Value& section, const std::vector<KeyRecord>& records)
{
    // The list grows to fit the records; entries beyond records.size() and other keys of each
    // entry are kept.
    Json::Value& list = JsonSlot(section, "KeyList");
    for (size_t i = 0; i < records.size(); ++i) {
        // Only the current function; the factory function is never written.
        JsonSlot(JsonSlot(list, static_cast<Json::ArrayIndex>(i)), "Assignment") = records[i].Assignment();
    }
}

std::vector<KeyRecord> CBasicProfiledata::LoadKeyList()
{
    m_keyList = ReadKeyList(m_section);
    return m_keyList;
}

void CBasicProfiledata::StoreKeyList(const std::vector<KeyRecord>& records)
{
    m_keyList = records;
    WriteKeyList(WritableSection(), records);
}

std::vector<KeyRecord> CBasicProfiledata::LoadAuxKeyList()
{
    m_auxKeyList = ReadKeyList(m_auxSection);
    return m_auxKeyList;
}

void CBasicProfiledata::StoreAuxKeyList(const std::vector<KeyRecord>& records)
{
    m_auxKeyList = records;
    // Does for the auxiliary section what WritableSection does for the main one.
    if (!m_auxSection.isObject())
        m_auxSection = Json::Value(Json::objectValue);
    WriteKeyList(m_auxSection, records);
}
