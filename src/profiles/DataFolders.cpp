#include "profiles/DataFolders.h"

#include "platform/FileIo.h"
#include "platform/SystemFolders.h"

#include <unistd.h>

// A failed folder creation is ignored: the file operations that follow
// then fail quietly, as every reader and writer expects.

std::wstring GetDefaultDataPath()
{
    return GetProgramFolder() + L"DefaultData/";
}

std::wstring GetUserDataPath()
{
    const std::wstring base = GetLocalAppDataFolder();
    CreateFolderPath(base);  // ~/.local/share may not exist on a fresh account
    const std::wstring path = base + L"Vantoli/";
    CreateFolder(path);
    return path;
}

std::wstring GetDeviceDataPath(const std::wstring& typeName)
{
    const std::wstring path = GetUserDataPath() + typeName + L"/";
    CreateFolder(path);
    return path;
}

std::wstring GetDefaultProfilePath(const std::wstring& typeName)
{
    return GetDefaultDataPath() + typeName + L".Json";
}

std::wstring GetUpdateDownloadPath()
{
    // The shared temporary folder is open to every local user: a fixed name
    // there could be taken first, and downloads planted or read. Downloads go
    // to a folder of the user's own inside it, and only one that passes the
    // owner and mode check is used.
    const std::wstring own = GetTempFolder() + L"vantoli-" + std::to_wstring(::geteuid()) + L"/";
    const std::wstring path = own + L"UpdateData/";
    if (!EnsurePrivateFolder(own) || !EnsurePrivateFolder(path))
        return std::wstring();
    return path;
}
