#pragma once
// The macro list "macro.config" and the ".mac" file of each macro, in one
// folder (the user data folder). Macros are shared by every device; a key
// refers to a macro by its position in the list.
//
// A Guid names the macro's file. Only a time-stamp identifier is used as a
// file name, so an entry edited by hand or copied from elsewhere can never
// point outside the folder: any other Guid is a macro without a file (no
// events; deleting it removes no file).
#include "profiles/JsonFile.h"

#include <json/value.h>

#include <string>
#include <vector>

class CMacroDocuments {
public:
    static constexpr int kMaxMacros = 50;
    static constexpr int kFileVersion = 64;

    // folder ends with '/'.
    explicit CMacroDocuments(std::wstring folder = {});
    void SetFolder(std::wstring folder) { m_folder = std::move(folder); }
    const std::wstring& Folder() const { return m_folder; }
    std::wstring ListPath() const { return m_folder + L"macro.config"; }

    // Reads "macro.config"; a missing or unreadable one is an empty list.
    // Entries that are not objects keep their place (a key's macro number
    // is a position) with an empty name and no file. False when the file
    // is missing or not a JSON object.
    bool Load();
    int Count() const { return static_cast<int>(m_names.size()); }
    const std::vector<std::wstring>& Names() const { return m_names; }
    std::wstring Name(int index) const;
    std::string Guid(int index) const;
    // The macro's file, or empty when the index is out of range or its Guid
    // is not a time-stamp identifier.
    std::wstring FilePath(int index) const;

    // "macro_" + the smallest n >= 1 that no entry uses (any letter case).
    std::wstring NextDefaultName() const;
    // Appends a macro with the next default name and a new identifier and
    // saves the list. The new name, or empty when the list is full or the
    // list could not be saved (then nothing changed).
    std::wstring Add();
    // Removes the macro's file and entry and saves the list. The index, or
    // -1 when out of range or the list could not be saved.
    int Delete(int index);

    enum class ERename { Refused, NameTaken, Renamed };
    // Blank (after trimming) or an out-of-range index: Refused. Equal to
    // another entry's name without regard to case: NameTaken. Otherwise the
    // trimmed name is stored and the list saved.
    ERename Rename(int index, const std::wstring& name);

    // Adds a macro, then copies the file byte for byte as its file. The new
    // name, or empty when nothing was added (full, unreadable source or a
    // failed write; a macro added before a failed copy is taken back).
    std::wstring Import(const std::wstring& sourcePath);
    // Copies the macro's file byte for byte to the path. False when the
    // index has no file or the copy failed.
    bool Export(int index, const std::wstring& targetPath) const;

    // The Events array of a macro file; every element kept as it is (an
    // element that is not an object is an event of zeros). Missing file or
    // no Events array: none.
    static std::vector<Json::Value> LoadEvents(const std::wstring& path);
    static std::vector<Json::Value> ParseEvents(const std::string& bytes);
    // Writes a macro file: MacroName, Guid, Events, Version 64.
    static bool SaveEvents(const std::wstring& path, const std::wstring& name, const std::string& guid,
                           const std::vector<Json::Value>& events);
    std::vector<Json::Value> LoadEvents(int index) const;
    bool SaveEvents(int index, const std::vector<Json::Value>& events) const;

private:
    bool SaveList(const Json::Value& list) const;
    Json::Value ReadList(bool forUpdate = false) const;

    std::wstring m_folder;
    std::vector<std::wstring> m_names;
    std::vector<std::string> m_guids;
    CJsonFile m_json;
};
