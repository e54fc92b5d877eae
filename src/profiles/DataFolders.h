#pragma once
// Where the program's files live. Every folder ends with '/'.
#include <string>

// The program folder + "DefaultData/": shipped, only read.
std::wstring GetDefaultDataPath();
// Local application data + "Vantoli/", created if missing.
std::wstring GetUserDataPath();
// User data folder + type name ("keyboard", "mouse", "MousePad", "HD") + "/",
// created with its parent if missing.
std::wstring GetDeviceDataPath(const std::wstring& typeName);
// Default data folder + type name + ".Json".
std::wstring GetDefaultProfilePath(const std::wstring& typeName);
// Temporary folder + "UpdateData/", created if missing.
std::wstring GetUpdateDownloadPath();
