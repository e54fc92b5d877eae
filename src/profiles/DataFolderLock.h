#pragma once
// One program per user data folder. The session bus keeps one program per
// session, but two sessions of one user (a second login, a remote desktop)
// share the data folder: both would write the same files. The program, and
// vantoli-cli when it works without it, hold an exclusive lock on a file in
// the folder for as long as they run; the kernel drops it when the process
// ends, however it ends.
#include <string>

// The lock file's name in the user data folder.
const wchar_t* DataFolderLockName();

class CDataFolderLock {
public:
    CDataFolderLock() = default;
    ~CDataFolderLock();
    CDataFolderLock(const CDataFolderLock&) = delete;
    CDataFolderLock& operator=(const CDataFolderLock&) = delete;

    // Takes the lock of folder (ending in '/'; empty: the user data folder),
    // trying again for up to waitMs while another holder has it. False only
    // when another process holds it; where no lock can be had at all (the
    // file cannot be opened, the file system has no locks) true without
    // holding one (IsHeld() false), as nothing says another program runs.
    // Taking it removes the temporaries that saves interrupted by a
    // kill left in the folder and its subfolders: while the lock is held no
    // other process of ours writes there.
    bool Acquire(const std::wstring& folder = {}, int waitMs = 0);
    bool IsHeld() const { return m_fd >= 0; }
    void Release();

private:
    int m_fd = -1;
};
