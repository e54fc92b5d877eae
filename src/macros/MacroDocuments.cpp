/*
 * Maintains a macro list document, a JSON object whose MacroInfo array holds a MacroName and a
 * Guid per entry, next to one .mac event file per macro in a folder. Load fills cached name and
 * guid vectors parallel to that array. Add, Delete and Rename each reload first, edit the document
 * read for update, save it, and only then change the cache. A macro's file path is built from its
 * Guid only when the Guid is a time-stamp id, and an empty path means no file. Import and Export
 * copy raw bytes, while LoadEvents and SaveEvents read and write the Events array.
 */
#include "macros/MacroDocuments.h"

#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "platform/TextCompare.h"
#include "profiles/JsonAccess.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

std::wstring Trimmed(const std::wstring& text)
{
    // Treats space, the ASCII controls tab through carriage return, ideographic space and no-break
    // space as blanks.
    const auto space = [](wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r') || c == 0x3000 || c == 0xA0; };
    size_t begin = 0, end = text.size();
    while (begin < end && space(text[begin]))
        ++begin;
    while (end > begin && space(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace

CMacroDocuments::CMacroDocuments(std::wstring folder) : m_folder(std::move(folder)) {}

Json::Value CMacroDocuments::ReadList(bool forUpdate) const
{
    // A list about to be written back is set aside first when it is not a
    // JSON object, so that the write does not destroy what the user had.
    Json::Value doc = forUpdate ? ReadDocumentForUpdate(m_json, ListPath()) : ReadObjectDocument(m_json, ListPath());
    // Any non-object document becomes an empty object, so callers can always append to or index
    // MacroInfo.
    if (!doc.isObject())
        doc = Json::Value(Json::objectValue);
    if (!JsonMember(doc, "MacroInfo").isArray())
        doc["MacroInfo"] = Json::Value(Json::arrayValue);
    return doc;
}

bool CMacroDocuments::SaveList(const Json::Value& list) const
{
    return m_json.WriteJsonValue(ListPath(), list) == 0;
}

bool CMacroDocuments::Load()
{
    m_names.clear();
    m_guids.clear();
    // Read once: the list is read at every start by each page that shows it.
    const Json::Value doc = ReadObjectDocument(m_json, ListPath());
    const Json::Value& info = JsonMember(doc, "MacroInfo");
    if (info.isArray()) {
        for (const Json::Value& entry : info) {
            m_names.push_back(JsonToWString(JsonMember(entry, "MacroName")));
            m_guids.push_back(JsonToString(JsonMember(entry, "Guid")));
        }
    }
    // A document that is an object but lacks a MacroInfo array still returns true, with empty
    // lists.
    return doc.isObject();
}

std::wstring CMacroDocuments::Name(int index) const
{
    // An out-of-range index yields an empty string instead of throwing; Guid below follows the
    // same rule.
    return index >= 0 && index < Count() ? m_names[size_t(index)] : std::wstring();
}

std::string CMacroDocuments::Guid(int index) const
{
    return index >= 0 && index < Count() ? m_guids[size_t(index)] : std::string();
}

std::wstring CMacroDocuments::FilePath(int index) const
{
    const std::string guid = Guid(index);
    // A guid that is not a time-stamp id yields an empty path. Delete then removes no file, and
    // Export and SaveEvents return false.
    if (!IsTimeStampId(guid))
        return {};
    return m_folder + FromUtf8(guid) + L".mac";
}

std::wstring CMacroDocuments::NextDefaultName() const
{
    // Picks the lowest unused number, ignoring case; with macro_1 and MACRO_2 present it returns
    // macro_3.
    for (int n = 1;; ++n) {
        const std::wstring name = L"macro_" + std::to_wstring(n);
        bool used = false;
        for (const std::wstring& existing : m_names)
            used = used || EqualsIgnoringCase(existing, name);
        if (!used)
            return name;
    }
}

std::wstring CMacroDocuments::Add()
{
    // Reloading makes the limit check and the duplicate-id check see the list as it is on disk.
    Load();
    if (Count() >= kMaxMacros)
        return {};
    // Two macros made within one millisecond would share a file.
    std::string guid = MakeTimeStampId();
    // Retries with a fresh id after a 1 ms sleep, at most 50 times, while the id is in the list or
    // its file already exists.
    for (int tries = 0; tries < 50; ++tries) {
        bool used = false;
        for (const std::string& g : m_guids)
            used = used || g == guid;
        if (!used && !FileExists(m_folder + FromUtf8(guid) + L".mac"))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        guid = MakeTimeStampId();
    }
    const std::wstring name = NextDefaultName();
    Json::Value doc = ReadList(true);
    Json::Value entry(Json::objectValue);
    entry["MacroName"] = ToUtf8(name);
    entry["Guid"] = guid;
    // The entry is appended, so the new macro's index is Count() - 1 once the cache is updated;
    // Import relies on this.
    doc["MacroInfo"].append(entry);
    if (!SaveList(doc))
        return {};
    m_names.push_back(name);
    m_guids.push_back(guid);
    return name;
}

int CMacroDocuments::Delete(int index)
{
    Load();
    if (index < 0 || index >= Count())
        return -1;
    // The path is taken before removal, because FilePath reads the cached guid at this index.
    const std::wstring file = FilePath(index);
    Json::Value doc = ReadList(true);
    Json::Value removed;
    doc["MacroInfo"].removeIndex(static_cast<Json::ArrayIndex>(index), &removed);
    if (!SaveList(doc))
        return -1;
    // The file is removed only after the list is saved, so a failed save leaves both the entry and
    // its file in place.
    if (!file.empty())
        std::remove(NativePath(file).c_str());
    m_names.erase(m_names.begin() + index);
    m_guids.erase(m_guids.begin() + index);
    return index;
}

CMacroDocuments::ERename CMacroDocuments::Rename(int index, const std::wstring& name)
{
    Load();
    const std::wstring trimmed = Trimmed(name);
    // The trimmed name is what gets stored, and a name that is blank after trimming is refused.
    if (index < 0 || index >= Count() || IsBlankText(trimmed))
        return ERename::Refused;
    // The own entry is skipped, so a macro can be renamed to a different case of its own name.
    for (int i = 0; i < Count(); ++i)
        if (i != index && EqualsIgnoringCase(m_names[size_t(i)], trimmed))
            return ERename::NameTaken;
    Json::Value doc = ReadList(true);
    // Assumes the list still matches what Load just read, so the cache index addresses the same
    // entry.
    Json::Value& entry = doc["MacroInfo"][static_cast<Json::ArrayIndex>(index)];
    if (!entry.isObject())
        entry = Json::Value(Json::objectValue);
    entry["MacroName"] = ToUtf8(trimmed);
    if (!SaveList(doc))
        return ERename::Refused;
    m_names[size_t(index)] = trimmed;
    return ERename::Renamed;
}

std::wstring CMacroDocuments::Import(const std::wstring& sourcePath)
{
    std::string bytes;
    if (!ReadWholeFile(sourcePath, bytes))
        return {};
    const std::wstring name = Add();
    if (name.empty())
        return {};
    const int index = Count() - 1;
    if (!WriteFileAtomic(FilePath(index), bytes)) {
        // A failed write removes the list entry Add just made, so no entry is left pointing at a
        // missing file.
        Delete(index);
        return {};
    }
    return name;
}

bool CMacroDocuments::Export(int index, const std::wstring& targetPath) const
{
    const std::wstring file = FilePath(index);
    std::string bytes;
    if (file.empty() || !ReadWholeFile(file, bytes))
        return false;
    return WriteFileAtomic(targetPath, bytes);
}

std::vector<Json::Value> CMacroDocuments::ParseEvents(const std::string& bytes)
{
    std::vector<Json::Value> events;
    const Json::Value doc = CJsonFile::ParseJson(bytes);
    const Json::Value& list = JsonMember(doc, "Events");
    if (!list.isArray())
        return events;
    events.reserve(list.size());
    for (const Json::Value& e : list)
        events.push_back(e.isObject() ? e : Json::Value(Json::objectValue));
    return events;
}

std::vector<Json::Value> CMacroDocuments::LoadEvents(const std::wstring& path)
{
    std::string bytes;
    if (path.empty() || !ReadWholeFile(path, bytes))
        return {};
    return ParseEvents(bytes);
}

bool CMacroDocuments::SaveEvents(const std::wstring& path, const std::wstring& name, const std::string& guid,
                                 const std::vector<Json::Value>& events)
{
    if (path.empty())
        return false;
    Json::Value doc(Json::objectValue);
    doc["MacroName"] = ToUtf8(name);
    doc["Guid"] = guid;
    doc["Events"] = Json::Value(Json::arrayValue);
    for (const Json::Value& e : events)
        doc["Events"].append(e);
    doc["Version"] = kFileVersion;
    return CJsonFile().WriteJsonValue(path, doc) == 0;
}

std::vector<Json::Value> CMacroDocuments::LoadEvents(int index) const
{
    return LoadEvents(FilePath(index));
}

bool CMacroDocuments::SaveEvents(int index, const std::vector<Json::Value>& events) const
{
    // Name and guid come from the cache; an out-of-range index gives an empty path, so the call
    // returns false.
    return SaveEvents(FilePath(index), Name(index), Guid(index), events);
}
