#pragma once
// Whole-file helpers. Paths are wide strings as everywhere in the program;
// they are turned into the file system's UTF-8 names here.
#include <string>

std::string NativePath(const std::wstring& path);

// Reads a whole file in binary mode. False when it cannot be opened or read;
// errorOut receives errno (0 on success).
bool ReadWholeFile(const std::wstring& path, std::string& out, int* errorOut = nullptr);

// Writes the bytes to a temporary file in the same folder, flushes it to disk
// and renames it over path, so a reader sees either the old or the new file,
// never a torn one. False (and path untouched) on any failure.
bool WriteFileAtomic(const std::wstring& path, const std::string& bytes);

// Creates one folder level; true when it exists afterwards.
bool CreateFolder(const std::wstring& path);
// Creates every missing level of an absolute path.
bool CreateFolderPath(const std::wstring& path);
bool FileExists(const std::wstring& path);
