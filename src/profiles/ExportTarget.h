#pragma once
// Which files a profile export may write. The user data folder holds the
// program's own files (profile lists and documents, macros, settings, the
// simulator's state) next to the user's exports; an export written over one
// of them would destroy it in a form that still reads as valid, so nothing
// would set it aside.
#include <string>

// True for a file the program keeps, whether or not it exists now: anything
// in one of its folders below the user data folder, one of its documents at
// the top of that folder (lists, settings, macro files, temporaries, files
// set aside), and the registry file. Paths are absolute and resolved.
bool IsProgramFile(const std::wstring& path);

// The rule for callers that name a path from outside (the control bus and
// vantoli-cli): a new file, or a file an export wrote before (a profile
// document outside the program's folders). Empty when the path may be
// written, otherwise why not (the reason alone; the caller names the path).
std::string ExportTargetRefusal(const std::wstring& path);
