#pragma once
// The language list ("Language.config" in the default data folder) and the
// choice kept in the registry. A language is its index in the list inside
// the program and its Language_ID in the registry, so reordering the list
// keeps a user's choice.
#include <cstdint>
#include <string>
#include <vector>

class CRegistry;

struct SLanguageEntry {
    std::string name;   // Language_name, given to the resource manager
    std::string file;   // Language_file, the text file in the skin
    uint32_t id = 0;    // Language_ID, stored in the registry
    std::string text;   // Language_text, the text key shown in the drop-down
};

// Entries in display order; empty when the file is missing or unreadable.
std::vector<SLanguageEntry> LoadLanguageList(const std::wstring& path);
std::vector<SLanguageEntry> LoadLanguageList();  // the shipped list

// Index of the first entry whose id is the stored "LANGUAGE"; 0 when the
// value, the list or a matching entry is missing.
int GetSavedLanguageIndex(const CRegistry& registry, const std::vector<SLanguageEntry>& list);
// Stores id as "LANGUAGE"; does nothing when the program's key is missing.
bool SaveLanguageId(CRegistry& registry, uint32_t id);
