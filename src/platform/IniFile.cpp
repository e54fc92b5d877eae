/*
 * Keeps an INI file as an ordered list of sections, each an ordered list of key/value pairs, with
 * names matched by ASCII case-insensitive comparison. Load checks the file's type and size, reads
 * it whole and hands the text to Parse. Format builds the text back and Save writes it atomically.
 * SetValue admits only names and values that Parse reads back unchanged, and Format quotes values
 * whose outer blanks or quotes Parse would strip, so saving and then loading gives the same
 * contents.
 */
#include "platform/IniFile.h"

#include "platform/DebugTrace.h"
#include "platform/FileIo.h"
#include "platform/StringConv.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

bool AsciiEqualsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        // Only A to Z are folded, by adding 32; bytes of UTF-8 sequences must match exactly.
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : static_cast<char>(c); };
        return lower(static_cast<unsigned char>(x)) == lower(static_cast<unsigned char>(y));
    });
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string Trim(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool HasLineBreakOrNul(const std::string& s)
{
    // The explicit length 3 puts the NUL in the set; a plain literal would end before it.
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// A section or key name that reads back as itself.
bool IsUsableName(const std::string& s, char forbidden)
{
    // Trim(s) == s rejects outer blanks that Parse would trim away; a leading ';', '#' or '['
    // would make the line read as a comment or a header.
    return !s.empty() && !HasLineBreakOrNul(s) && s.find(forbidden) == std::string::npos && Trim(s) == s &&
           s.front() != ';' && s.front() != '#' && s.front() != '[';
}

// Values with blanks at either end, or quotes at both ends, are quoted so
// that they read back as they were.
std::string Quoted(const std::string& v)
{
    // A value ' a' is written as "\" a\"". The value 'x', single quotes included, is wrapped in
    // double quotes, which Parse strips, leaving 'x'.
    const bool quotedAlready = v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front();
    return Trim(v) != v || quotedAlready ? '"' + v + '"' : v;
}

}  // namespace

bool CIniFile::Load(const std::wstring& path)
{
    m_sections.clear();
    struct stat st {};
    const std::string native = NativePath(path);
    if (::stat(native.c_str(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode) || static_cast<unsigned long long>(st.st_size) > kMaxFileBytes) {
        DebugTraceF("ini: %s is not a settings file of a usable size, read as empty", native.c_str());
        return false;
    }
    std::string text;
    // ReadWholeFile takes its own fstat, so the size is checked again on what was actually read.
    if (!ReadWholeFile(path, text) || text.size() > kMaxFileBytes)
        return false;
    Parse(text);
    return true;
}

void CIniFile::Parse(const std::string& text)
{
    m_sections.clear();
    size_t pos = 0;
    // A byte-order mark is not part of the first line.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    SSection* current = nullptr;
    int skipped = 0;
    while (pos < text.size()) {
        // Lines end at '\n'; a '\r' before it is trimmed as a blank, so CRLF files parse the same.
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = Trim(text.substr(pos, end - pos));
        // On the last line end + 1 passes the text's length, which ends the loop.
        pos = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // Text after ']' is ignored, so "[a] x" names section "a"; a '[' with no ']' gives an
            // empty name and is skipped.
            const std::string name = close == std::string::npos ? std::string() : Trim(line.substr(1, close - 1));
            if (name.empty() || HasLineBreakOrNul(name)) {
                current = nullptr;  // keys under a broken header belong nowhere
                ++skipped;
                continue;
            }
            // A repeated header reopens the earlier section, so its keys merge into it.
            current = FindSection(name);
            if (!current) {
                m_sections.push_back({name, {}});
                current = &m_sections.back();
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (!current || eq == std::string::npos || eq == 0) {
            ++skipped;
            continue;
        }
        const std::string key = Trim(line.substr(0, eq));
        std::string value = Trim(line.substr(eq + 1));
        if (key.empty() || HasLineBreakOrNul(key)) {
            ++skipped;
            continue;
        }
        // One pair of matching quotes around a value is not part of it.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // A value holding NUL reads as empty, so it cannot cut a later write short.
        if (value.find('\0') != std::string::npos)
            value.clear();
        auto it = std::find_if(current->entries.begin(), current->entries.end(),
            [&](const SEntry& e) { return AsciiEqualsIgnoringCase(e.key, key); });
        // The first of two equal keys counts, as Windows reads it.
        if (it == current->entries.end())
            current->entries.push_back({key, value});
    }
    if (skipped > 0)
        DebugTraceF("ini: %d unusable line(s) skipped", skipped);
}

// Sections are separated by one blank line, and entries are written one "key=value" per line in
// the order kept.
std::string CIniFile::Format() const
{
    std::string out;
    for (const SSection& s : m_sections) {
        if (!out.empty())
            out += '\n';
        out += '[' + s.name + "]\n";
        for (const SEntry& e : s.entries)
            out += e.key + '=' + Quoted(e.value) + '\n';
    }
    return out;
}

bool CIniFile::Save(const std::wstring& path) const
{
    if (!WriteFileAtomic(path, Format())) {
        DebugTraceF("ini: %s could not be written", NativePath(path).c_str());
        return false;
    }
    return true;
}

CIniFile::SSection* CIniFile::FindSection(const std::string& name)
{
    for (SSection& s : m_sections)
        if (AsciiEqualsIgnoringCase(s.name, name))
            return &s;
    return nullptr;
}

const CIniFile::SSection* CIniFile::FindSection(const std::string& name) const
{
    // The const overload reuses the non-const search, which only reads the list.
    return const_cast<CIniFile*>(this)->FindSection(name);
}

const CIniFile::SEntry* CIniFile::FindEntry(const std::wstring& section, const std::wstring& key) const
{
    const SSection* s = FindSection(ToUtf8(section));
    if (!s)
        return nullptr;
    const std::string k = ToUtf8(key);
    for (const SEntry& e : s->entries)
        if (AsciiEqualsIgnoringCase(e.key, k))
            return &e;
    return nullptr;
}

bool CIniFile::HasValue(const std::wstring& section, const std::wstring& key) const
{
    return FindEntry(section, key) != nullptr;
}

std::wstring CIniFile::GetValue(const std::wstring& section, const std::wstring& key, const std::wstring& fallback) const
{
    const SEntry* e = FindEntry(section, key);
    return e ? FromUtf8(e->value) : fallback;
}

int CIniFile::GetInt(const std::wstring& section, const std::wstring& key, int fallback) const
{
    const SEntry* e = FindEntry(section, key);
    if (!e || e->value.empty())
        return fallback;
    // errno is reset because strtol sets it only on overflow. "12x" gives fallback since end stops
    // at 'x'. "3000000000" may fit a long but exceeds INT_MAX, so it also gives fallback.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(e->value.c_str(), &end, 10);
    if (errno != 0 || end != e->value.c_str() + e->value.size() || v < INT_MIN || v > INT_MAX)
        return fallback;
    return static_cast<int>(v);
}

bool CIniFile::SetValue(const std::wstring& section, const std::wstring& key, const std::wstring& value)
{
    const std::string s = ToUtf8(section), k = ToUtf8(key), v = ToUtf8(value);
    // Names are checked in UTF-8, the form they are stored and written in; ']' is refused because
    // Parse ends a section name at the first one.
    if (!IsUsableName(s, ']') || !IsUsableName(k, '=') || HasLineBreakOrNul(v))
        return false;
    SSection* sec = FindSection(s);
    // A new section goes last, so Format writes it after all existing ones.
    if (!sec) {
        m_sections.push_back({s, {}});
        sec = &m_sections.back();
    }
    // A replaced key keeps its first spelling; only the value changes.
    for (SEntry& e : sec->entries)
        if (AsciiEqualsIgnoringCase(e.key, k)) {
            e.value = v;
            return true;
        }
    sec->entries.push_back({k, v});
    return true;
}

bool CIniFile::RemoveValue(const std::wstring& section, const std::wstring& key)
{
    SSection* sec = FindSection(ToUtf8(section));
    if (!sec)
        return false;
    const std::string k = ToUtf8(key);
    // Parse and SetValue keep at most one entry per key, so removing the first match removes the
    // key.
    auto it = std::find_if(sec->entries.begin(), sec->entries.end(), [&](const SEntry& e) { return AsciiEqualsIgnoringCase(e.key, k); });
    if (it == sec->entries.end())
        return false;
    sec->entries.erase(it);
    return true;
}
