#pragma once
// The one way the program asks the user for a file. The host installs the
// real dialog; tests install their own answer.
#include <functional>
#include <string>
#include <vector>

// The folder a dialog opens in: the user's own folder for that kind of file.
enum class EFileFolder { Documents, Pictures };

struct TFileDialogRequest {
    bool save = false;
    std::wstring title;             // in the program's language
    std::wstring defaultExtension;  // "png"
    std::wstring initialName;       // a file name to propose; "*.png" or empty proposes none
    // "Pictures|*.png;*.jpg|All files|*.*||": pairs of description and patterns.
    std::wstring filter;
    EFileFolder folder = EFileFolder::Documents;
};

// One entry of a filter: its words and its patterns ("*.png").
struct TFileFilter {
    std::wstring description;
    std::vector<std::wstring> patterns;
};

// The filter's entries. A description that carries its own pattern list
// ("Profile Files(*.json)") loses it, so that a dialog lists the patterns once;
// empty patterns (a trailing ';') are dropped, and so are entries without any.
std::vector<TFileFilter> ParseFileFilter(const std::wstring& filter);
// "Pictures (*.jpg *.png)", as a dialog shows an entry.
std::wstring FileFilterLabel(const TFileFilter& filter);

// A request whose title and filter description are language keys of the
// current language; patterns as "*.jpg;*.png".
TFileDialogRequest MakeFileDialogRequest(bool save, const std::wstring& titleKey, const std::wstring& filterKey,
    const std::wstring& patterns, EFileFolder folder);
// A name usable as a file name: path separators and control characters become '_'.
std::wstring SafeFileName(const std::wstring& name);

// True with the chosen path, false when the user cancelled (or no dialog exists).
using FileDialogFunction = std::function<bool(const TFileDialogRequest&, std::wstring& path)>;
FileDialogFunction SetFileDialogFunction(FileDialogFunction fn);
bool ShowFileDialog(const TFileDialogRequest& request, std::wstring& path);
