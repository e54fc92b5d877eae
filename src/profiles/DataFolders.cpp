#include "profiles/DataFolders.h"

#include "platform/FileIo.h"
#include "platform/SystemFolders.h"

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
    const std::wstring path = GetTempFolder() + L"UpdateData/";
    CreateFolder(path);
    return path;
}
