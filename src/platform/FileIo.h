#pragma once
// Whole-file helpers. Paths are wide strings as everywhere in the program;
// they are turned into the file system's UTF-8 names here.
#include <string>

std::string NativePath(const std::wstring& path);

// Reads a whole file in binary mode. False when it cannot be opened or read,
// or is longer than maxBytes (EFBIG, nothing read); errorOut receives errno
// (0 on success).
bool ReadWholeFile(const std::wstring& path, std::string& out, int* errorOut = nullptr,
                   size_t maxBytes = static_cast<size_t>(-1));

// Writes the bytes to a temporary file in the same folder, flushes it to disk
// and renames it over path, so a reader sees either the old or the new file,
// never a torn one. The temporary file has a short name of its own
// (".vt-XXXXXX"), so every name the file system allows can be written.
// False (and path untouched) on any failure.
bool WriteFileAtomic(const std::wstring& path, const std::string& bytes);

// Removes the temporaries WriteFileAtomic leaves when the process is killed
// between making one and renaming it: regular files of this user named
// ".vt-XXXXXX" in folder (ending in '/') and, down to depth levels, in its
// subfolders (links are not followed). Only safe while no other writer can
// be saving into these folders. The number removed.
int RemoveStaleTemporaries(const std::wstring& folder, int depth);

// Renames a file that cannot be used out of the way, to "<name>.corrupt"
// (or ".corrupt1", ".corrupt2", ...), so that the next write does not destroy
// it. The new name, or empty when that failed.
std::wstring SetFileAside(const std::wstring& path);

// Creates one folder level; true when it exists afterwards.
bool CreateFolder(const std::wstring& path);
// Creates every missing level of an absolute path.
bool CreateFolderPath(const std::wstring& path);
bool FileExists(const std::wstring& path);

// A folder that belongs to this user alone: created with mode 0700 when
// missing; an existing one must be a real folder (not a symlink), owned by
// the user and closed to everyone else. False when it is not, or cannot be
// made so; the caller then has no folder.
bool EnsurePrivateFolder(const std::wstring& path);
