/*
 * Wraps POSIX file calls behind wide-string paths, each turned into UTF-8 by NativePath before it
 * reaches the system. Reads accept only a regular file within a size cap. Writes go to a temporary
 * file in the target's folder, which is synced and then renamed over the target.
 * RemoveStaleTemporaries deletes such temporaries left by an interrupted write, matching them by
 * the name shape the write template produces. The folder helpers create one level at a time, and
 * EnsurePrivateFolder checks the type, owner and mode of a folder meant for this user alone.
 */
#include "platform/FileIo.h"

#include "platform/DebugTrace.h"
#include "platform/StringConv.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::string NativePath(const std::wstring& path)
{
    return ToUtf8(path);
}

bool ReadWholeFile(const std::wstring& path, std::string& out, int* errorOut, size_t maxBytes)
{
    // Cleared first, so every false return leaves out empty.
    out.clear();
    // O_NONBLOCK so that a FIFO where a document belongs cannot hang the open.
    const int fd = ::open(NativePath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (errorOut)
        *errorOut = fd >= 0 ? 0 : errno;
    if (fd < 0)
        return false;
    // Only regular files: a folder or a device node has no length to read.
    struct stat st {};
    // On a failed fstat st stays zeroed, so S_ISDIR is false and the code reported is EINVAL.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (errorOut)
            *errorOut = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return false;
    }
    // Decided by the length alone, before any memory is taken: a sparse
    // file of a gigabyte costs nothing to refuse.
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        if (errorOut)
            *errorOut = EFBIG;
        ::close(fd);
        return false;
    }
    // The buffer is sized once from fstat, and the loop fills it in as many reads as the kernel
    // needs; 10000 bytes may arrive as 8192 and then 1808.
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    bool ok = true;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;  // shrank or failed while being read
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (!ok) {
        if (errorOut)
            *errorOut = errno ? errno : EIO;
        out.clear();
    }
    return ok;
}

bool WriteFileAtomic(const std::wstring& path, const std::string& bytes)
{
    const std::string target = NativePath(path);
    // Appending to the target's name would fail for names near the file
    // system's limit; a short name in the same folder keeps the rename atomic.
    const size_t slash = target.rfind('/');
    // With no slash the temporary goes in the current directory: "a/b.ini" gives "a/.vt-XXXXXX",
    // and "b.ini" gives ".vt-XXXXXX".
    std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".vt-XXXXXX";
    // mkstemp rewrites the trailing X's of temp in place, so temp then holds the real name that
    // rename and unlink use below.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    // mkstemp makes 0600; a document should get the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);

    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    // Data is synced before the rename so the new name never points at unwritten data; close is
    // evaluated even after a failure, so the descriptor is always released.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    // The rename is the last step, so after any failure the target keeps its old content and only
    // the temporary is removed.
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

namespace {

// The name mkstemp makes from WriteFileAtomic's template.
bool IsTemporaryName(const char* name)
{
    // Four prefix characters plus the six mkstemp fills make 10, so ".vt-ab12CD" matches and
    // ".vt-ab12CD.bak" does not.
    if (std::strncmp(name, ".vt-", 4) != 0 || std::strlen(name) != 10)
        return false;
    for (const char* c = name + 4; *c; ++c)
        if (!std::isalnum(static_cast<unsigned char>(*c)))
            return false;
    return true;
}

// Subfolders are gathered first and visited only after closedir, so one directory handle is open
// at a time. Depth 0 scans this folder alone.
int RemoveTemporariesIn(const std::string& folder, int depth)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    std::vector<std::string> below;
    while (const dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        const std::string path = folder + e->d_name;
        struct stat st {};
        // lstat does not follow links, so a link is neither a regular file nor a folder here and
        // is skipped. Entries owned by other users are left alone.
        if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid())
            continue;
        if (S_ISREG(st.st_mode) && IsTemporaryName(e->d_name))
            removed += ::unlink(path.c_str()) == 0 ? 1 : 0;
        else if (S_ISDIR(st.st_mode) && depth > 0)
            below.push_back(path + "/");
    }
    ::closedir(dir);
    for (const std::string& sub : below)
        removed += RemoveTemporariesIn(sub, depth - 1);
    return removed;
}

}  // namespace

int RemoveStaleTemporaries(const std::wstring& folder, int depth)
{
    std::string f = NativePath(folder);
    if (f.empty())
        return 0;
    // Names are joined by plain concatenation below, so the folder must end in '/'.
    if (f.back() != '/')
        f += '/';
    return RemoveTemporariesIn(f, depth);
}

bool CreateFolder(const std::wstring& path)
{
    const std::string p = NativePath(path);
    if (::mkdir(p.c_str(), 0777) == 0)
        return true;
    // On EEXIST the call succeeds only when the existing name is a folder; a file of that name
    // gives false.
    struct stat st {};
    return errno == EEXIST && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::wstring& path)
{
    struct stat st {};
    return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CreateFolderPath(const std::wstring& path)
{
    // Starting at 1 skips the leading '/': "/a/b/c" creates "/a", "/a/b" and then "/a/b/c". Only
    // the last call decides the result.
    for (size_t pos = 1; (pos = path.find(L'/', pos)) != std::wstring::npos; ++pos)
        CreateFolder(path.substr(0, pos));
    return CreateFolder(path);
}

std::wstring SetFileAside(const std::wstring& path)
{
    // Tries ".corrupt", then ".corrupt1" up to ".corrupt999", and lstat skips any name already
    // taken, even a dangling link. Returns empty when all are taken or the rename fails.
    for (int n = 0; n < 1000; ++n) {
        const std::wstring aside = path + L".corrupt" + (n ? std::to_wstring(n) : std::wstring());
        struct stat st {};
        if (::lstat(NativePath(aside).c_str(), &st) == 0)
            continue;
        if (std::rename(NativePath(path).c_str(), NativePath(aside).c_str()) != 0)
            return std::wstring();
        DebugTrace(L"unreadable document kept as " + aside);
        return aside;
    }
    return std::wstring();
}

bool EnsurePrivateFolder(const std::wstring& path)
{
    std::string p = NativePath(path);
    // Trailing slashes are dropped so lstat examines the folder itself; a lone "/" is kept.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p.empty())
        return false;
    // Mode 0700 applies only to a new folder; an existing one is judged by the checks below.
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // lstat: a symlink planted under this name is refused, not followed.
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return false;
    // Any group or other permission bit fails the mask 077, so 0750 is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        DebugTrace("folder refused, it is not the user's own: " + p);
        return false;
    }
    return true;
}
