/*
 * Decides which paths belong to the program and whether an export may write to a path. Resolved
 * turns each path into an absolute one with symbolic links and ".." removed, even for a file that
 * does not exist yet, so another spelling of a program file still matches. IsProgramFile compares
 * the resolved path with the resolved registry file, then with the resolved user data folder, and
 * sorts what lies below it by its first component. ExportTargetRefusal builds on that: it refuses
 * program files, allows a missing path, and allows an existing one only when it is a regular file
 * holding a profile document.
 */
#include "profiles/ExportTarget.h"

#include "platform/FileIo.h"
#include "platform/Registry.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/DataFolderLock.h"
#include "profiles/JsonAccess.h"
#include "profiles/JsonFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// Folders of the user data folder that only the program writes.
const wchar_t* const kProgramFolders[] = {L"keyboard", L"mouse", L"MousePad", L"HD", L"Simulator", L"skin"};

// Documents at the top of the user data folder.
const wchar_t* const kProgramDocuments[] = {
    L"macro.config",  L"halvo_macro.config", L"AudioFile.json",          L"main.ini",
    L"updatetime.config", L"color_option_info.config", L"SimAudio.json", L"SimAudio.json.tmp",
};

std::wstring Resolved(const std::wstring& path)
{
    // realpath needs a buffer of PATH_MAX bytes when one is passed.
    char buffer[PATH_MAX];
    const std::string p = NativePath(path);
    if (::realpath(p.c_str(), buffer))
        return FromUtf8(buffer);
    // A file that does not exist yet: its folder resolved, its name as given.
    const size_t slash = p.find_last_of('/');
    // A name without any folder is returned unchanged, unresolved.
    if (slash == std::string::npos)
        return path;
    // A slash at position 0 means the folder is the root, as in "/x.json".
    const std::string folder = slash == 0 ? std::string("/") : p.substr(0, slash);
    if (!::realpath(folder.c_str(), buffer))
        return path;
    std::string out = buffer;
    // realpath gives "/" for the root but no trailing slash elsewhere, so one is added only then:
    // "/home/u/../u/new.json" becomes "/home/u/new.json".
    if (out.empty() || out.back() != '/')
        out += '/';
    return FromUtf8(out + p.substr(slash + 1));
}

bool EndsWith(const std::wstring& text, const std::wstring& end)
{
    // The size check comes first so the subtraction cannot wrap around.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsProgramDocumentName(const std::wstring& name)
{
    for (const wchar_t* n : kProgramDocuments)
        if (name == n)
            return true;
    // The data folder's lock file counts as one of the program's documents.
    if (name == DataFolderLockName())
        return true;
    // Temporaries of an interrupted save, and damaged files set aside.
    if (name.rfind(L".vt-", 0) == 0 || name.find(L".corrupt") != std::wstring::npos)
        return true;
    // Macro files are named by their time-stamp identifier.
    return EndsWith(name, L".mac") && IsTimeStampId(ToUtf8(name.substr(0, name.size() - 4)));
}

} // namespace

bool IsProgramFile(const std::wstring& path)
{
    const std::wstring file = Resolved(path);
    // Both sides are resolved, so the registry file matches wherever it lives and however it is
    // named.
    if (file == Resolved(CRegistry().File()))
        return true;
    std::wstring root = Resolved(GetUserDataPath());
    // The resolved folder has no trailing slash; adding one keeps a sibling such as
    // ".../Vantoli2/x" from matching the prefix.
    if (root.empty() || root.back() != L'/')
        root += L'/';
    if (file.compare(0, root.size(), root) != 0)
        return false;
    const std::wstring rest = file.substr(root.size());
    const size_t slash = rest.find(L'/');
    // A file directly in the data folder, such as "main.ini", is judged by its name alone.
    if (slash == std::wstring::npos)
        return IsProgramDocumentName(rest);
    // Anything at any depth below a listed folder, such as "mouse/a/b.Json", is a program file;
    // other subfolders are the user's.
    const std::wstring folder = rest.substr(0, slash);
    for (const wchar_t* f : kProgramFolders)
        if (folder == f)
            return true;
    return false;
}

std::string ExportTargetRefusal(const std::wstring& path)
{
    // This runs before lstat, so a program file that does not exist yet is refused too.
    if (IsProgramFile(path))
        return "is one of Vantoli's own files; export to a new file";
    struct stat st {};
    // lstat does not follow a symbolic link, so a link fails the S_ISREG test below and is
    // refused. A missing path may be written; any other lstat failure is refused.
    if (::lstat(NativePath(path).c_str(), &st) != 0)
        return errno == ENOENT ? std::string() : "cannot be checked";
    bool unreadable = false;
    // Unreadable or non-object content reads as null, which lacks both members and so is refused.
    const Json::Value doc = ReadObjectDocument(CJsonFile(), path, &unreadable);
    if (S_ISREG(st.st_mode) && JsonHas(doc, "profilename") && JsonHas(doc, "profileUUID"))
        return {};
    return "exists and is not an exported profile; export to a new file";
}
