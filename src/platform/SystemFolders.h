#pragma once
// The Linux stand-ins of the system folders. Every folder ends with '/'.
#include <string>

// Folder of the running executable (/proc/self/exe); skin/, DefaultData/
// and Font/ live beside it.
std::wstring GetProgramFolder();
// $XDG_DATA_HOME, else ~/.local/share (the local application data folder).
std::wstring GetLocalAppDataFolder();
// $XDG_CONFIG_HOME, else ~/.config.
std::wstring GetConfigFolder();
// $TMPDIR, else /tmp.
std::wstring GetTempFolder();
