/*
 * Works out the program, data, configuration and temporary folders from /proc/self/exe and the
 * environment, falling back to the home folder or /tmp. Every result goes through WithSlash, so it
 * ends in '/' and is converted from UTF-8 to a wide string.
 */
#include "platform/SystemFolders.h"

#include "platform/StringConv.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {

std::wstring WithSlash(std::string p)
{
    // An empty path becomes "/".
    if (p.empty() || p.back() != '/')
        p += '/';
    return FromUtf8(p);
}

std::string Home()
{
    // HOME counts only when it is set and not empty; otherwise the password database entry of the
    // real user is used.
    if (const char* h = std::getenv("HOME"); h && *h)
        return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

// XDG variables count only when they hold an absolute path.
std::wstring XdgFolder(const char* variable, const char* fallbackBelowHome)
{
    // A relative value such as "data" is ignored and the fallback below home is used.
    if (const char* v = std::getenv(variable); v && v[0] == '/')
        return WithSlash(v);
    return WithSlash(Home() + "/" + fallbackBelowHome);
}

} // namespace

std::wstring GetProgramFolder()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return L"./";
    std::string exe(buffer, static_cast<size_t>(n));
    // For "/usr/bin/app" the last '/' is at 8, so the folder is "/usr/bin/".
    return WithSlash(exe.substr(0, exe.rfind('/')));
}

std::wstring GetLocalAppDataFolder()
{
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::wstring GetConfigFolder()
{
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::wstring GetTempFolder()
{
    // As with XDG variables, a relative TMPDIR is ignored.
    if (const char* t = std::getenv("TMPDIR"); t && t[0] == '/')
        return WithSlash(t);
    return L"/tmp/";
}
