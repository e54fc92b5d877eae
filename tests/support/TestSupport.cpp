/*
 * CTempHome creates a fresh temporary directory, points XDG_DATA_HOME, XDG_CONFIG_HOME and TMPDIR
 * at subdirectories of it, and on destruction restores or unsets those variables and deletes the
 * tree. CTraceCapture installs a trace sink that appends lines under a mutex and puts the previous
 * sink back when it ends. Two helpers read and write whole files as raw bytes.
 */
#include "TestSupport.h"

#include "platform/StringConv.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

CTempHome::CTempHome()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "vantoli-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own buffer is
    // passed.
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = tmpl;
    const std::pair<const char*, std::string> vars[] = {
        {"XDG_DATA_HOME", m_path + "/data"},
        {"XDG_CONFIG_HOME", m_path + "/config"},
        {"TMPDIR", m_path + "/tmp"},
    };
    for (const auto& [name, value] : vars) {
        const char* old = std::getenv(name);
        // The value "\x01" marks a variable that was unset, so the destructor unsets it instead of
        // setting it to an empty string.
        m_saved.emplace_back(name, old ? std::string(old) : std::string("\x01"));
        std::filesystem::create_directories(value);
        ::setenv(name, value.c_str(), 1);
    }
}

CTempHome::~CTempHome()
{
    for (const auto& [name, old] : m_saved) {
        if (old == "\x01")
            ::unsetenv(name.c_str());
        else
            ::setenv(name.c_str(), old.c_str(), 1);
    }
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::filesystem::remove_all(m_path, ec);
}

std::wstring CTempHome::WPath() const
{
    return FromUtf8(m_path + "/");
}

CTraceCapture::CTraceCapture()
{
    // The sink captures this, so it must be replaced before the object dies; the destructor does
    // that by restoring the previous sink.
    m_previous = SetTraceSink([this](std::string_view line) {
        std::lock_guard lock(m_mutex);
        m_lines.emplace_back(line);
    });
}

CTraceCapture::~CTraceCapture()
{
    SetTraceSink(std::move(m_previous));
}

std::vector<std::string> CTraceCapture::Lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool CTraceCapture::Contains(const std::string& fragment) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& l : m_lines)
        if (l.find(fragment) != std::string::npos)
            return true;
    return false;
}

void CTraceCapture::Clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}
