/*
 * Gives a test its own XDG_RUNTIME_DIR while the object lives: the constructor makes a fresh
 * owner-only folder under /tmp and points the variable at it, and the destructor restores the
 * earlier value and removes the folder with all it holds.
 */
#pragma once
// A private runtime folder (XDG_RUNTIME_DIR) for the helper link while the
// object lives.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

class CPrivateRuntime {
public:
    CPrivateRuntime()
    {
        char tmpl[] = "/tmp/vantoli-audio-XXXXXX";
        m_path = mkdtemp(tmpl);
        chmod(m_path.c_str(), 0700);
        // m_hadOld tells an unset variable apart from one that was set, so the destructor unsets
        // it instead of leaving it set to an empty value.
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            m_old = old, m_hadOld = true;
        setenv("XDG_RUNTIME_DIR", m_path.c_str(), 1);
    }
    ~CPrivateRuntime()
    {
        if (m_hadOld)
            setenv("XDG_RUNTIME_DIR", m_old.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    std::string m_old;
    bool m_hadOld = false;
};
