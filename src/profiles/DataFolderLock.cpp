#include "profiles/DataFolderLock.h"

#include "platform/DebugTrace.h"
#include "platform/FileIo.h"
#include "profiles/DataFolders.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

const wchar_t* DataFolderLockName()
{
    return L".vantoli.lock";
}

CDataFolderLock::~CDataFolderLock()
{
    Release();
}

bool CDataFolderLock::Acquire(const std::wstring& folder, int waitMs)
{
    if (m_fd >= 0)
        return true;
    const std::wstring dir = folder.empty() ? GetUserDataPath() : folder;
    // The file is never written and never removed: removing it would let a
    // later start lock a new file while an older holder still holds the old one.
    const int fd = ::open(NativePath(dir + DataFolderLockName()).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // Without a lock to take (a folder it cannot write, a file system
    // without locks) nothing says another program runs: go on without one.
    if (fd < 0) {
        DebugTrace("data folder lock: the lock file cannot be opened; running without it");
        return true;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            DebugTrace("data folder lock: locks are not available here; running without it");
            ::close(fd);
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            ::close(fd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_fd = fd;
    const int removed = RemoveStaleTemporaries(dir, 1);
    if (removed > 0)
        DebugTraceF("data folder lock: %d temporaries of interrupted saves removed", removed);
    return true;
}

void CDataFolderLock::Release()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}
