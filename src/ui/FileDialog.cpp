/*
 * Parses file-dialog filter strings into entries of a description and its patterns, builds entry
 * labels and dialog requests from language keys, and turns names into usable file names. Every
 * dialog goes through one replaceable function held in a function-local static.
 * SetFileDialogFunction swaps that function and returns the previous one, so a caller can put the
 * old one back. ShowFileDialog calls whatever is installed, and while nothing is installed it
 * writes a trace line and returns false.
 */
#include "ui/FileDialog.h"

#include "platform/DebugTrace.h"
#include "ui/ResourceManager.h"

#include <utility>

namespace {
FileDialogFunction& Current()
{
    // A function-local static is built on its first use, so a dialog can be installed before any
    // other code in this file runs.
    static FileDialogFunction fn;
    return fn;
}

std::wstring Trim(const std::wstring& text)
{
    // Only spaces and tabs count as blanks, and a text that is all blanks gives an empty string.
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    const size_t last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}

std::vector<std::wstring> Split(const std::wstring& text, wchar_t separator)
{
    std::vector<std::wstring> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        // Empty pieces are kept: "a||b" splits into "a", "" and "b", and an empty text gives one
        // empty piece.
        parts.push_back(text.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
        if (at == std::wstring::npos)
            return parts;
        start = at + 1;
    }
}
}  // namespace

std::vector<TFileFilter> ParseFileFilter(const std::wstring& filter)
{
    std::vector<TFileFilter> entries;
    const std::vector<std::wstring> parts = Split(filter, L'|');
    // Pieces are taken in pairs. "Pictures|*.png||" splits into "Pictures", "*.png", "" and "", so
    // the closing "||" makes an empty pair that is dropped below. A last piece with no partner is
    // ignored.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        TFileFilter entry;
        std::wstring description = Trim(parts[i]);
        // "Words(*.a;*.b)": the list in brackets is the patterns again.
        if (!description.empty() && description.back() == L')') {
            const size_t open = description.rfind(L'(');
            // The bracket is removed only when a '*' follows the last '(': "Text (UTF-8)" stays as
            // it is, while "Pictures (*.png)" becomes "Pictures".
            if (open != std::wstring::npos && description.find(L'*', open) != std::wstring::npos)
                description = Trim(description.substr(0, open));
        }
        entry.description = description;
        for (const std::wstring& part : Split(parts[i + 1], L';')) {
            // Each ';' part is split again on spaces, so "*.png *.jpg;*.bmp" gives three patterns.
            for (const std::wstring& pattern : Split(Trim(part), L' '))
                if (!Trim(pattern).empty())
                    entry.patterns.push_back(Trim(pattern));
        }
        if (!entry.patterns.empty())
            entries.push_back(std::move(entry));
    }
    return entries;
}

std::wstring FileFilterLabel(const TFileFilter& filter)
{
    std::wstring patterns;
    for (const std::wstring& p : filter.patterns)
        patterns += (patterns.empty() ? L"" : L" ") + p;
    if (filter.description.empty())
        return L"(" + patterns + L")";
    return filter.description + L" (" + patterns + L")";
}

TFileDialogRequest MakeFileDialogRequest(bool save, const std::wstring& titleKey, const std::wstring& filterKey,
    const std::wstring& patterns, EFileFolder folder)
{
    CResourceManager& rm = CResourceManager::Instance();
    TFileDialogRequest request;
    request.save = save;
    request.title = rm.GetText(titleKey);
    // With patterns "*.jpg;*.png" the filter becomes "<text>|*.jpg;*.png||", which parses to one
    // entry. defaultExtension and initialName stay empty.
    request.filter = rm.GetText(filterKey) + L"|" + patterns + L"||";
    request.folder = folder;
    return request;
}

std::wstring SafeFileName(const std::wstring& name)
{
    std::wstring safe = name;
    for (wchar_t& c : safe)
        if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7F)
            c = L'_';
    // "." and ".." name folders, not files.
    if (safe == L"." || safe == L"..")
        safe = L"_";
    return safe;
}

FileDialogFunction SetFileDialogFunction(FileDialogFunction fn)
{
    return std::exchange(Current(), std::move(fn));
}

bool ShowFileDialog(const TFileDialogRequest& request, std::wstring& path)
{
    if (!Current()) {
        DebugTrace("ui: no file dialog available");
        return false;
    }
    return Current()(request, path);
}
