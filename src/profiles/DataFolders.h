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
// Temporary folder + "vantoli-<uid>/UpdateData/", both created with mode
// 0700 if missing. Empty (no folder) when either exists but is not the
// user's alone: another owner, open to others, or not a real folder.
std::wstring GetUpdateDownloadPath();
