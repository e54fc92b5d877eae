#pragma once
// The profile data object of a device: it holds the settings section
// (Device[0]) of the bound profile document and offers typed load and store
// operations per group of settings, so that device code never touches JSON
// keys. The mousepad uses this class itself; the keyboard, the mouse and the
// headset use the derived classes, which add members and operations only.
//
// LoadX reads from the section in memory into the member and returns it;
// StoreX writes the member and the section in memory. Nothing reaches the
// disk before SaveSection. Every reader tolerates a document of any shape:
// an absent or wrongly typed key reads as 0, false or empty.
#include "profiles/JsonFile.h"
#include "profiles/ProfileRecords.h"

#include <json/value.h>
#include <string>
#include <vector>

class CBasicProfiledata {
public:
    CBasicProfiledata() = default;
    virtual ~CBasicProfiledata() = default;
    CBasicProfiledata(const CBasicProfiledata&) = delete;
    CBasicProfiledata& operator=(const CBasicProfiledata&) = delete;

    // Writes the settings section into the bound profile document.
    virtual int SaveSection();
    // Replaces Device[section index] of the document at path, keeping every
    // other key of the file. 1 when written; 0 without a path or when the
    // write failed (the file is then as it was).
    virtual int StoreSection(const Json::Value& section, const std::wstring& path);
    virtual int SaveAuxSection(const std::wstring& path);
    // CJsonFile::WriteJsonValue: 0 when written, -1 when not.
    virtual int WriteDocument(const Json::Value& document, const std::wstring& path);

    // Binding. Empty paths are ignored.
    void SetDefaultProfilePath(const std::wstring& path);
    const std::wstring& GetDefaultProfilePath() const { return m_defaultProfilePath; }
    void SetProfilePath(const std::wstring& path);
    const std::wstring& GetProfilePath() const { return m_profilePath; }
    void SetLightConfigPath(const std::wstring& path);
    const std::wstring& GetLightConfigPath() const { return m_lightConfigPath; }
    // Always 0 in practice; values outside 0..255 are ignored.
    void SetSectionIndex(int index);
    int GetSectionIndex() const { return static_cast<int>(m_sectionIndex); }

    // The section of the document at path. A missing section (missing file,
    // no Device entry, or not an object) is taken from the default profile
    // document and written into the file; a file that is not a JSON object is
    // set aside as "<name>.corrupt" first. Returns a copy of the section.
    Json::Value LoadSection(const std::wstring& path);
    // The same for the auxiliary section, used to edit another profile.
    Json::Value LoadAuxSection(const std::wstring& path);
    // The light configuration document ("halvo_light.config"); null when absent.
    Json::Value LoadLightConfig(const std::wstring& path);

    const Json::Value& GetSection() const { return m_section; }
    const Json::Value& GetAuxSection() const { return m_auxSection; }

    LightRecord LoadLightInfo();
    void StoreLightInfo(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);
    const LightRecord& GetLightRecord() const { return m_light; }

    AudioLightRecord LoadAudioLightInfo();
    void StoreAudioLightInfo(uint32_t w0, uint32_t w1, uint8_t b8);

    std::vector<LightRecord> LoadLightList();
    // The steps of the saved light chosen by the light record's SelectItem.
    std::vector<EffectStep> LoadEffectSteps();

    std::vector<KeyRecord> LoadKeyList();
    void StoreKeyList(const std::vector<KeyRecord>& records);
    std::vector<KeyRecord> LoadAuxKeyList();
    void StoreAuxKeyList(const std::vector<KeyRecord>& records);

protected:
    // The section as an object, ready to be written into.
    Json::Value& WritableSection();
    const CJsonFile& Json() const { return m_json; }

private:
    Json::Value LoadSectionFrom(const std::wstring& path);
    void RestoreIdentity(Json::Value& doc, const std::wstring& path);
    static std::vector<KeyRecord> ReadKeyList(const Json::Value& section);
    static void WriteKeyList(Json::Value& section, const std::vector<KeyRecord>& records);

    std::wstring m_profilePath;
    std::wstring m_defaultProfilePath;
    LightRecord m_light;
    AudioLightRecord m_audioLight;
    std::vector<LightRecord> m_lightList;
    Json::Value m_section;
    CJsonFile m_json;
    Json::Value m_auxSection;
    std::wstring m_lightConfigPath;
    std::wstring m_lightConfigFolder;  // where the ".light" files are looked up
    std::vector<EffectStep> m_effectSteps;
    Json::Value m_lightConfig;
    std::vector<KeyRecord> m_keyList;
    std::vector<KeyRecord> m_auxKeyList;
    Json::ArrayIndex m_sectionIndex = 0;
};
