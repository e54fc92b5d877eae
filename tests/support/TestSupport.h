#pragma once
// Shared helpers of the tests.
#include "platform/DebugTrace.h"
#include "platform/StringConv.h"

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

// A fresh folder standing in for the user's home: XDG_DATA_HOME,
// XDG_CONFIG_HOME and TMPDIR point below it until the object dies.
class CTempHome {
public:
    CTempHome();
    ~CTempHome();
    CTempHome(const CTempHome&) = delete;
    CTempHome& operator=(const CTempHome&) = delete;

    const std::string& Path() const { return m_path; }
    std::wstring WPath() const;  // with a trailing '/'

private:
    std::string m_path;
    std::vector<std::pair<std::string, std::string>> m_saved;
};

// Collects trace lines while it lives.
class CTraceCapture {
public:
    CTraceCapture();
    ~CTraceCapture();
    std::vector<std::string> Lines() const;
    bool Contains(const std::string& fragment) const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    TraceSink m_previous;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

// Milliseconds since a point on the steady clock.
inline long long MsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count();
}

// The version the program was built with, as its windows show it.
inline const std::wstring kBuildVersion = FromUtf8(VANTOLI_VERSION);
