#pragma once
// A true INI file: "[SECTION]" lines and "KEY=value" lines, UTF-8 on disk.
// Sections and keys compare without regard to ASCII letter case, as Windows
// profile files do. Reading is tolerant: a file that is missing, unreadable
// or too large reads as empty, and a line that is neither a section, a
// key=value pair, a comment (';' or '#') nor blank is skipped, so a partial
// file gives what it holds and the rest reads as absent. Saving is atomic.
#include <string>
#include <vector>

class CIniFile {
public:
    static constexpr size_t kMaxFileBytes = 1u << 20;

    // False when the file cannot be read (missing, too large, not a file);
    // the object is empty then.
    bool Load(const std::wstring& path);
    // Replaces the contents with what the text holds.
    void Parse(const std::string& text);
    // The text of the file as Save writes it.
    std::string Format() const;
    // Written whole or not at all; false when it could not be.
    bool Save(const std::wstring& path) const;

    bool HasValue(const std::wstring& section, const std::wstring& key) const;
    // The value, or fallback when the section or key is absent.
    std::wstring GetValue(const std::wstring& section, const std::wstring& key, const std::wstring& fallback = {}) const;
    // A decimal integer value; fallback when absent or not a number in range.
    int GetInt(const std::wstring& section, const std::wstring& key, int fallback = 0) const;
    // Adds or replaces. False (and nothing changed) for a section or key that
    // would not read back as itself: empty, or holding a line break, NUL,
    // '=' (key), ']' (section) or blanks at either end; or a value holding a
    // line break or NUL.
    bool SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value);
    bool RemoveValue(const std::wstring& section, const std::wstring& key);
    bool IsEmpty() const { return m_sections.empty(); }

private:
    struct SEntry {
        std::string key;
        std::string value;
    };
    struct SSection {
        std::string name;
        std::vector<SEntry> entries;
    };
    SSection* FindSection(const std::string& name);
    const SSection* FindSection(const std::string& name) const;
    const SEntry* FindEntry(const std::wstring& section, const std::wstring& key) const;

    std::vector<SSection> m_sections;
};
