#pragma once
// The one way the program asks the user for a file. The host installs the
// real dialog; tests install their own answer.
#include <functional>
#include <string>

struct TFileDialogRequest {
    bool save = false;
    std::wstring title;
    std::wstring defaultExtension;  // "png"
    std::wstring initialName;       // "*.png" or a file name
    // "(*.png) | *.png |(*.*)|*.*||" style: pairs of description and pattern.
    std::wstring filter;
};

// True with the chosen path, false when the user cancelled (or no dialog exists).
using FileDialogFunction = std::function<bool(const TFileDialogRequest&, std::wstring& path)>;
FileDialogFunction SetFileDialogFunction(FileDialogFunction fn);
bool ShowFileDialog(const TFileDialogRequest& request, std::wstring& path);
