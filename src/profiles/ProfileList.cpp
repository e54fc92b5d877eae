#include "profiles/ProfileList.h"

#include "platform/DebugTrace.h"
#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "platform/TextCompare.h"
#include "profiles/ExportTarget.h"
#include "profiles/JsonAccess.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Only an array is a list of entries: anything else reads as none (and is
// set aside and rebuilt at start), never as an object's members.
const Json::Value& Entries(const Json::Value& list)
{
    static const Json::Value none(Json::arrayValue);
    const Json::Value& e = JsonMember(list, "profilelist");
    return e.isArray() ? e : none;
}

// The entries to change, an array whatever the file held.
Json::Value& EntrySlot(Json::Value& list)
{
    Json::Value& e = JsonSlot(list, "profilelist");
    if (!e.isArray())
        e = Json::Value(Json::arrayValue);
    return e;
}

std::string EntryId(const Json::Value& entry)
{
    return JsonToString(JsonMember(entry, "profileUUID"));
}

} // namespace

void CProfileList::SetPaths(const std::wstring& deviceDataFolder, const std::wstring& defaultProfilePath)
{
    m_folder = deviceDataFolder;
    m_defaultPath = defaultProfilePath;
}

std::wstring CProfileList::GetListPath() const
{
    return m_folder + L"ProfileList.ini";
}

bool CProfileList::SameName(const std::wstring& a, const std::wstring& b)
{
    return EqualsIgnoringCase(a, b);
}

bool CProfileList::NameUsed(const std::wstring& name, int skip) const
{
    for (size_t i = 0; i < m_names.size(); ++i)
        if (static_cast<int>(i) != skip && SameName(m_names[i], name))
            return true;
    return false;
}

std::wstring CProfileList::DocumentPath(const std::string& id) const
{
    return IsTimeStampId(id) ? m_folder + FromUtf8(id) + L".Json" : std::wstring();
}

std::string CProfileList::NewProfileId(const Json::Value& list) const
{
    // Two identifiers made in one millisecond are equal, and two profiles
    // sharing one document would overwrite each other: wait for a fresh one.
    std::string id;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        id = MakeTimeStampId();
        bool used = FileExists(DocumentPath(id));
        for (const Json::Value& e : Entries(list))
            used = used || EntryId(e) == id;
        if (!used)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return id;
}

Json::Value CProfileList::MakeEntry(const std::wstring& name, const std::string& id)
{
    Json::Value e(Json::objectValue);
    e["profilename"] = ToUtf8(name);
    e["profileUUID"] = id;
    e["profileislink"] = 0;
    e["profilelinkmame"] = "";
    return e;
}

Json::Value CProfileList::DefaultDocument() const
{
    Json::Value doc = m_json.ReadJsonValue(m_defaultPath);
    if (!doc.isObject())
        doc = Json::Value(Json::objectValue);  // profiles without settings
    return doc;
}

Json::Value CProfileList::ReadList()
{
    bool unreadable = false;
    Json::Value list = ReadObjectDocument(m_json, GetListPath(), &unreadable);
    if (JsonMember(list, "profilelist").isArray())
        return list;
    // Damaged since it was last read: keep the damaged file aside and carry
    // on with the last good list, which the next write restores.
    if (unreadable || list.isObject())
        SetFileAside(GetListPath());
    return m_list.isObject() ? m_list : Json::Value(Json::objectValue);
}

void CProfileList::WriteList(const Json::Value& list)
{
    m_list = list;
    m_json.WriteJsonValue(GetListPath(), list);
    m_names.clear();
    for (const Json::Value& e : Entries(list))
        m_names.push_back(JsonToWString(JsonMember(e, "profilename")));
}

bool CProfileList::RepairId(Json::Value& list, Json::ArrayIndex index)
{
    Json::Value& entries = EntrySlot(list);
    Json::Value& entry = entries[index];
    const std::string old = EntryId(entry);
    // Two entries on one document would delete or overwrite each other's
    // settings: a later entry sharing an identifier gets its own.
    bool shared = false;
    for (Json::ArrayIndex i = 0; i < index && !shared; ++i)
        shared = EntryId(entries[i]) == old;
    if (IsTimeStampId(old) && !shared)
        return false;
    const std::string id = NewProfileId(list);
    DebugTrace("profile identifier replaced: " + old + " -> " + id);
    // A document that sits in the folder under the old name moves along.
    const std::wstring oldName = FromUtf8(old) + L".Json";
    if (IsPlainFileName(oldName) && !old.empty()) {
        Json::Value doc = ReadObjectDocument(m_json, m_folder + oldName);
        if (doc.isObject()) {
            doc["profileUUID"] = id;
            if (shared)
                doc["profilename"] = JsonMember(entry, "profilename");
            m_json.WriteJsonValue(DocumentPath(id), doc);
        }
    }
    JsonSlot(entry, "profileUUID") = id;
    return true;
}

int CProfileList::InitProfiles()
{
    bool unreadable = false;
    Json::Value list = ReadObjectDocument(m_json, GetListPath(), &unreadable);
    bool damaged = unreadable || (JsonHas(list, "profilelist") && !JsonMember(list, "profilelist").isArray());
    bool changed = false;

    // Keep only entries that are objects; they are all the list can use.
    Json::Value kept(Json::arrayValue);
    for (const Json::Value& e : Entries(list)) {
        if (e.isObject())
            kept.append(e);
        else
            damaged = changed = true;
    }
    list["profilelist"] = kept;
    for (Json::ArrayIndex i = 0; i < kept.size(); ++i)
        changed = RepairId(list, i) || changed;

    if (Entries(list).size() == 0) {
        if (damaged)
            SetFileAside(GetListPath());
        const std::string id = NewProfileId(Json::Value());
        list = Json::Value(Json::objectValue);
        list["profilelist"] = Json::Value(Json::arrayValue);
        list["profilelist"].append(MakeEntry(L"profile1", id));
        list["profileselect"] = 0;
        WriteList(list);
        Json::Value doc = DefaultDocument();
        doc["profilename"] = "profile1";
        doc["profileUUID"] = id;
        m_json.WriteJsonValue(DocumentPath(id), doc);
    } else if (changed) {
        WriteList(list);
    } else {
        m_list = list;
        m_names.clear();
        for (const Json::Value& e : Entries(list))
            m_names.push_back(JsonToWString(JsonMember(e, "profilename")));
    }

    // A stored selection outside the list would bind no profile at all.
    int sel = JsonToInt(JsonMember(m_list, "profileselect"));
    if (sel < 0 || sel >= static_cast<int>(m_names.size()))
        sel = 0;
    m_sel = -1;
    m_uuid.clear();
    SelectProfile(sel);
    return 1;
}

int CProfileList::SelectProfile(int index)
{
    if (index < 0 || index >= static_cast<int>(m_names.size()))
        return 0;
    Json::Value list = ReadList();
    if (index >= static_cast<int>(Entries(list).size()))
        return 0;
    RepairId(list, static_cast<Json::ArrayIndex>(index));
    list["profileselect"] = index;
    m_sel = index;
    m_uuid = FromUtf8(EntryId(Entries(list)[index]));
    WriteList(list);
    return 1;
}

std::wstring CProfileList::GetCurrentProfilePath() const
{
    return m_sel < 0 ? std::wstring() : DocumentPath(ToUtf8(m_uuid));
}

int CProfileList::GetProfileCount() const
{
    const Json::Value list = ReadObjectDocument(m_json, GetListPath());
    return static_cast<int>(Entries(list).size());
}

std::wstring CProfileList::GetProfileFilePath(int index) const
{
    if (index < 0)
        return std::wstring();
    const Json::Value list = ReadObjectDocument(m_json, GetListPath());
    return DocumentPath(EntryId(JsonElement(Entries(list), static_cast<Json::ArrayIndex>(index))));
}

std::wstring CProfileList::GetSelectedName() const
{
    return m_sel >= 0 && m_sel < static_cast<int>(m_names.size()) ? m_names[m_sel] : std::wstring();
}

int CProfileList::AppendProfile(const std::wstring& name, Json::Value document)
{
    Json::Value list = ReadList();
    const std::string id = NewProfileId(list);
    document["profilename"] = ToUtf8(name);
    document["profileUUID"] = id;
    // The document first: a list entry must not point at a file that could
    // not be written.
    if (m_json.WriteJsonValue(DocumentPath(id), document) != 0)
        return 0;
    EntrySlot(list).append(MakeEntry(name, id));
    WriteList(list);
    return 1;
}

int CProfileList::AddProfile()
{
    if (m_names.size() >= static_cast<size_t>(kMaxProfiles))
        return 0;
    int n = 1;
    std::wstring name;
    do
        name = L"profile" + std::to_wstring(n++);
    while (NameUsed(name));

    Json::Value list = ReadList();
    const std::string id = NewProfileId(list);
    Json::Value& entries = EntrySlot(list);
    entries.append(MakeEntry(name, id));
    // The new profile is bound at the next start, or when the user picks it.
    list["profileselect"] = entries.size() - 1;
    WriteList(list);
    Json::Value doc = DefaultDocument();
    doc["profilename"] = ToUtf8(name);
    doc["profileUUID"] = id;
    m_json.WriteJsonValue(DocumentPath(id), doc);
    return 1;
}

int CProfileList::DeleteProfile()
{
    return DeleteProfile(m_sel);
}

int CProfileList::DeleteProfile(int sel)
{
    if (sel < 0 || sel >= static_cast<int>(m_names.size()) || m_names.size() <= 1)
        return 0;
    const int next = sel > 0 ? sel - 1 : 0;
    Json::Value list = ReadList();
    Json::Value& entries = EntrySlot(list);
    Json::Value removed;
    if (!entries.removeIndex(static_cast<Json::ArrayIndex>(sel), &removed))
        return 0;
    const std::wstring doc = DocumentPath(EntryId(removed));
    if (!doc.empty())
        std::remove(NativePath(doc).c_str());
    list["profileselect"] = next;
    WriteList(list);
    // The drop-down loses its selected item; the neighbour is bound instead.
    m_sel = -1;
    m_uuid.clear();
    SelectProfile(next);
    return 1;
}

int CProfileList::CopyProfile()
{
    return CopyProfile(m_sel);
}

int CProfileList::CopyProfile(int sel)
{
    if (sel < 0 || sel >= static_cast<int>(m_names.size()))
        return 0;
    std::wstring name = m_names[sel] + L" copy";
    while (NameUsed(name))
        name += L" copy";
    const Json::Value list = ReadList();
    const std::string source = EntryId(JsonElement(Entries(list), static_cast<Json::ArrayIndex>(sel)));
    Json::Value doc = ReadObjectDocument(m_json, DocumentPath(source));
    if (!doc.isObject())
        doc = Json::Value(Json::objectValue);
    return AppendProfile(name, doc);
}

int CProfileList::ImportProfile(const std::wstring& path)
{
    Json::Value doc = ReadObjectDocument(m_json, path);
    if (!JsonHas(doc, "profilename") || !JsonHas(doc, "profileUUID"))
        return 0;
    // The file's own name and identifier are not used: the name comes from
    // the file name, the identifier is made new.
    // Each try starts from the file's own name: "exp", "exp(1)", "exp(2)".
    const std::wstring base = GetFileTitle(path);
    std::wstring name = base;
    for (int c = 1; NameUsed(name); ++c)
        name = base + L"(" + std::to_wstring(c) + L")";
    return AppendProfile(name, doc);
}

int CProfileList::ExportProfile(const std::wstring& path)
{
    return ExportProfile(m_sel, path);
}

int CProfileList::ExportProfile(int sel, const std::wstring& path)
{
    if (sel < 0 || path.empty())
        return 0;
    // Written over a list, a macro list or another profile's document, the
    // export would read as valid and nothing would set the loss aside.
    if (IsProgramFile(path)) {
        DebugTrace(L"export refused, the program keeps this file: " + path);
        return 0;
    }
    const Json::Value list = ReadList();
    const Json::Value& entry = JsonElement(Entries(list), static_cast<Json::ArrayIndex>(sel));
    const std::wstring source = DocumentPath(EntryId(entry));
    Json::Value doc = m_json.ReadJsonValue(source);
    if (doc.isNull() || source.empty())
        return 0;
    // A document rebuilt after damage may lack its name and identifier;
    // without them the export could not be imported again.
    if (doc.isObject()) {
        if (!JsonHas(doc, "profilename"))
            doc["profilename"] = JsonToString(JsonMember(entry, "profilename"));
        if (!JsonHas(doc, "profileUUID"))
            doc["profileUUID"] = EntryId(entry);
    }
    return m_json.WriteJsonValue(path, doc) == 0 ? 1 : 0;
}

int CProfileList::ResetProfile()
{
    return ResetProfile(m_sel);
}

int CProfileList::ResetProfile(int sel)
{
    if (sel < 0)
        return 0;
    const Json::Value list = ReadList();
    const Json::Value& entry = JsonElement(Entries(list), static_cast<Json::ArrayIndex>(sel));
    const std::string id = EntryId(entry);
    const std::wstring path = DocumentPath(id);
    if (path.empty())
        return 0;
    Json::Value doc = DefaultDocument();
    doc["profilename"] = JsonToString(JsonMember(entry, "profilename"));
    doc["profileUUID"] = id;
    const Json::Value current = ReadDocumentForUpdate(m_json, path);
    if (m_kind == kHeadset) {
        // The user's own equalisers survive a reset.
        const Json::Value& section = JsonElement(JsonMember(current, "Device"), 0);
        for (const char* key : {"CustomEQNameInfo", "CustomEQHzValueInfo"})
            if (JsonHas(section, key))
                JsonSlot(JsonSlot(JsonSlot(doc, "Device"), 0u), key) = section[key];
    }
    m_json.WriteJsonValue(path, doc);
    return 1;
}

int CProfileList::RenameProfile(const std::wstring& name)
{
    return RenameProfile(m_sel, name);
}

int CProfileList::RenameProfile(int sel, const std::wstring& name)
{
    if (sel < 0 || sel >= static_cast<int>(m_names.size()))
        return kRenameTaken;
    if (IsBlankText(name))
        return kRenameBlank;
    if (NameUsed(name, sel))
        return kRenameTaken;
    Json::Value list = ReadList();
    if (sel >= static_cast<int>(Entries(list).size()))
        return kRenameTaken;
    Json::Value& entry = EntrySlot(list)[static_cast<Json::ArrayIndex>(sel)];
    JsonSlot(entry, "profilename") = ToUtf8(name);  // stored as typed
    const std::wstring path = DocumentPath(EntryId(entry));
    WriteList(list);
    if (!path.empty()) {
        Json::Value doc = ReadDocumentForUpdate(m_json, path);
        JsonSlot(doc, "profilename") = ToUtf8(name);
        m_json.WriteJsonValue(path, doc);
    }
    return kRenameDone;
}

CProfileList::TabRule CProfileList::GetTabRule(int kind, int tab)
{
    // 1 lighting, 2 keys, 3 macros, 4 system, 5 pointer, 6 headset sound,
    // 7 voice effects, 8 virtual surround, 9 screen.
    switch (kind) {
    case kKeyboard:
        // The keyboard alone has a screen.
        if (tab == 9)
            return TabRule::Show;
        return tab == 5 ? TabRule::Hide : TabRule::Leave;
    case kMousePad:
        return tab >= 2 && tab <= 5 ? TabRule::Hide : TabRule::Leave;
    case kHeadset:
        // No virtual surround: neither audio library here offers one, and
        // an empty page is no feature.
        if ((tab >= 2 && tab <= 5) || tab == 8)
            return TabRule::Hide;
        return tab >= 6 && tab <= 7 ? TabRule::Show : TabRule::Leave;
    default:
        return TabRule::Leave;
    }
}

const wchar_t* CProfileList::GetTabName(int tab)
{
    static const wchar_t* const names[] = {
        L"deng_Op_tab", L"key_Op_tab", L"macro_Op_tab", L"system_Op_tab", L"cursor_Op_tab",
        L"7420_voice_Op_tab", L"magic_Op_tab", L"Virtual7.1_Op_tab", L"screen_Op_tab"};
    return tab >= 1 && tab <= 9 ? names[tab - 1] : L"";
}
