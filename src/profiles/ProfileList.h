#pragma once
// The list of named profiles of one device type: "ProfileList.ini" in the
// device data folder, and one document per profile named after its
// identifier. This class does all the file work; the profile panel only
// forwards clicks, shows message boxes by the result codes and refills its
// drop-down from GetProfileNames().
//
// The list file is re-read before every change and written after it, so the
// file is the truth; the names mirror it. A list or document that is not
// readable JSON is set aside as "<name>.corrupt" before a new one is written.
// Only time-stamp identifiers name profile files: any other identifier found
// in the list, or one that an earlier entry already uses, is replaced by a
// new one.
#include "profiles/JsonFile.h"

#include <json/value.h>
#include <string>
#include <vector>

class CProfileList {
public:
    static constexpr int kMaxProfiles = 50;
    // Results of RenameProfile.
    static constexpr int kRenameTaken = 0;
    static constexpr int kRenameDone = 1;
    static constexpr int kRenameBlank = 2;
    // Device kinds.
    static constexpr int kKeyboard = 1;
    static constexpr int kMouse = 2;
    static constexpr int kMousePad = 3;
    static constexpr int kHeadset = 7;

    void SetDeviceKind(int kind) { m_kind = kind; }
    int GetDeviceKind() const { return m_kind; }
    // The device data folder (ending in '/') and the default profile document.
    void SetPaths(const std::wstring& deviceDataFolder, const std::wstring& defaultProfilePath);
    std::wstring GetListPath() const;

    // Loads the list, or makes a new one with "profile1" and its document when
    // it is missing, unreadable or empty; then selects profileselect.
    int InitProfiles();
    // Selects a profile and stores profileselect; 0 for an index out of range.
    int SelectProfile(int index);
    int GetCurSel() const { return m_sel; }
    std::wstring GetCurrentUUID() const { return m_uuid; }
    // The bound profile's document; empty without a selection.
    std::wstring GetCurrentProfilePath() const;
    // Length of profilelist as stored on disk.
    int GetProfileCount() const;
    // Device data folder + profilelist[i].profileUUID + ".Json" from the file
    // on disk; empty when there is no such entry or its identifier is not one.
    std::wstring GetProfileFilePath(int index) const;
    // The names in display order (the drop-down's items).
    const std::vector<std::wstring>& GetProfileNames() const { return m_names; }
    std::wstring GetSelectedName() const;

    // Each returns 1 when something was done and 0 when not, except
    // RenameProfile (the kRename... codes). The forms with an index act on
    // that entry (the one the drop-down shows, which is bound only after a
    // delay); the others on the bound one.
    int AddProfile();
    int DeleteProfile();
    int DeleteProfile(int sel);
    int CopyProfile();
    int CopyProfile(int sel);
    // Ignores files that are not JSON objects with profilename and profileUUID.
    int ImportProfile(const std::wstring& path);
    int ExportProfile(const std::wstring& path);
    int ExportProfile(int sel, const std::wstring& path);
    int ResetProfile();
    int ResetProfile(int sel);
    int RenameProfile(const std::wstring& name);
    int RenameProfile(int sel, const std::wstring& name);

    // Feature tabs 1..9 ("deng_Op_tab" ... "screen_Op_tab") and how the
    // panel treats each for a device kind.
    enum class TabRule { Leave, Hide, Show };
    static TabRule GetTabRule(int kind, int tab);
    static const wchar_t* GetTabName(int tab);

    // Names compare without regard to case.
    static bool SameName(const std::wstring& a, const std::wstring& b);

private:
    bool NameUsed(const std::wstring& name, int skip = -1) const;
    Json::Value ReadList();
    void WriteList(const Json::Value& list);
    std::wstring DocumentPath(const std::string& id) const;
    std::string NewProfileId(const Json::Value& list) const;
    bool RepairId(Json::Value& list, Json::ArrayIndex index);
    Json::Value DefaultDocument() const;
    static Json::Value MakeEntry(const std::wstring& name, const std::string& id);
    int AppendProfile(const std::wstring& name, Json::Value document);

    int m_kind = 0;
    std::wstring m_folder;
    std::wstring m_defaultPath;
    Json::Value m_list;  // the last list written or read whole
    std::vector<std::wstring> m_names;
    int m_sel = -1;
    std::wstring m_uuid;
    CJsonFile m_json;
};
