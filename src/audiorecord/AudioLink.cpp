// Framing, folders, the instance lock and the socket ends of the helper link.
#include "audiorecord/AudioLink.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace AudioLink {

namespace {

// Appends v as four bytes, least significant first, so 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reverses Put32 by reading the four bytes at p, least significant first, so the caller must make
// sure four bytes are readable.
uint32_t Get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// A folder we own, not a link, that no other user can write into.
bool IsPrivateFolder(const std::string& path)
{
    // lstat is used rather than stat, so a symbolic link at the path is seen as a link and fails
    // the S_ISDIR test below.
    struct stat st{};
    if (path.empty() || path[0] != '/' || lstat(path.c_str(), &st) != 0)
        return false;
    // 022 masks the group and other write bits, so a 0700 or 0755 folder passes and a 0775 folder
    // fails.
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 022) == 0;
}

// Zeroing first keeps sun_path NUL-terminated, and that is why a path exactly as long as sun_path
// is refused. An empty path is refused too.
bool FillAddress(sockaddr_un& addr, const std::string& path)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    return true;
}

}  // namespace

// Writes a 20-byte header of five little-endian words (kind, code, value low half, value high
// half, data size) followed by the data. A control frame is exactly 20 bytes.
std::vector<uint8_t> Encode(const SFrame& frame)
{
    std::vector<uint8_t> out;
    out.reserve(kHeaderBytes + frame.data.size());
    Put32(out, frame.kind);
    Put32(out, frame.code);
    // Going through uint64_t keeps the bit pattern, so a value of -1 is sent as eight 0xFF bytes
    // and decodes back to -1.
    const auto v = static_cast<uint64_t>(frame.value);
    Put32(out, static_cast<uint32_t>(v));
    Put32(out, static_cast<uint32_t>(v >> 32));
    Put32(out, static_cast<uint32_t>(frame.data.size()));
    out.insert(out.end(), frame.data.begin(), frame.data.end());
    return out;
}

// Writes count * 4 bytes, and a negative integer travels as its two's-complement bits.
std::vector<uint8_t> PackInts(const int32_t* values, size_t count)
{
    std::vector<uint8_t> out;
    out.reserve(count * 4);
    for (size_t i = 0; i < count; ++i)
        Put32(out, static_cast<uint32_t>(values[i]));
    return out;
}

size_t UnpackInts(const std::vector<uint8_t>& bytes, int32_t* out, size_t max)
{
    // Only whole integers count, up to max: 10 bytes with max 3 give 2 values, and the last two
    // bytes are ignored.
    const size_t n = std::min(bytes.size() / 4, max);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int32_t>(Get32(bytes.data() + 4 * i));
    return n;
}

void CFrameReader::Feed(const uint8_t* bytes, size_t n)
{
    // Once the stream is broken, all further input is thrown away.
    if (m_broken)
        return;
    // If every byte has already been consumed, the buffer is reset before appending, so it does
    // not keep growing.
    if (m_start > 0 && m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    }
    m_buffer.insert(m_buffer.end(), bytes, bytes + n);
}

// Unread bytes run from m_start to the end of m_buffer. The method returns one frame once its
// header and data have both arrived, and otherwise returns nullopt until Feed brings more.
std::optional<SFrame> CFrameReader::Next()
{
    if (m_broken || m_buffer.size() - m_start < kHeaderBytes)
        return std::nullopt;
    const uint8_t* p = m_buffer.data() + m_start;
    const uint32_t kind = Get32(p);
    // The data size is the fifth word, at offset 16. It is checked before waiting for the data, so
    // a huge size cannot make the reader buffer without limit.
    const uint32_t size = Get32(p + 16);
    if ((kind != SFrame::Control && kind != SFrame::Data) || size > kMaxFrameData ||
        (kind == SFrame::Control && size != 0)) {
        m_broken = true;
        m_buffer.clear();
        m_start = 0;
        return std::nullopt;
    }
    // The header is valid but the data is still incomplete, so the reader waits and leaves m_start
    // unchanged.
    if (m_buffer.size() - m_start < kHeaderBytes + size)
        return std::nullopt;
    SFrame f;
    f.kind = static_cast<SFrame::Kind>(kind);
    f.code = Get32(p + 4);
    f.value = static_cast<int64_t>(static_cast<uint64_t>(Get32(p + 8)) | static_cast<uint64_t>(Get32(p + 12)) << 32);
    f.data.assign(p + kHeaderBytes, p + kHeaderBytes + size);
    m_start += kHeaderBytes + size;
    // When the whole buffer is consumed it is cleared. Otherwise the consumed prefix is erased
    // only after it passes 64 KiB, so the erase cost is spread over many frames.
    if (m_start == m_buffer.size()) {
        m_buffer.clear();
        m_start = 0;
    } else if (m_start > 65536) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    return f;
}

std::string RuntimeFolder()
{
    // A usable $XDG_RUNTIME_DIR is returned as it is. Everything below is the fallback.
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && IsPrivateFolder(xdg))
        return xdg;
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
    // Trailing slashes are trimmed, so a TMPDIR of "/tmp/" with uid 1000 gives
    // "/tmp/vantoli-1000".
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    const std::string folder = base + "/vantoli-" + std::to_string(getuid());
    // A folder that already exists is accepted here but is checked again below, so one that is
    // owned by another user, open to writing, or a link still gives an empty result.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return IsPrivateFolder(folder) ? folder : std::string{};
}

// Returns an empty string when there is no runtime folder, so callers must test for empty.
std::string SocketPath()
{
    const std::string f = RuntimeFolder();
    return f.empty() ? f : f + "/VantoliAudioRecord.sock";
}

std::string LockPath()
{
    const std::string f = RuntimeFolder();
    return f.empty() ? f : f + "/VantoliAudioRecord.lock";
}

// O_NOFOLLOW refuses a symbolic link at the lock path. The lock lasts only while the returned fd
// stays open, and closing it releases the lock. The lock file itself is never removed.
int TakeInstanceLock()
{
    const std::string path = LockPath();
    if (path.empty())
        return -1;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A shared lock fails with EWOULDBLOCK only while someone holds the exclusive one. A missing lock
// file, or a shared lock that succeeds, means no helper is running.
bool IsHelperRunning()
{
    const std::string path = LockPath();
    if (path.empty())
        return false;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);  // also drops our shared lock
    return held;
}

// Uses a backlog of 4. The returned fd belongs to the caller, and the socket file stays in place
// until someone unlinks it.
int Listen()
{
    sockaddr_un addr;
    const std::string path = SocketPath();
    if (!FillAddress(addr, path))
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Only the lock holder gets here, so a socket file left behind is stale.
    unlink(path.c_str());
    // umask applies to the whole process. It is narrowed only around bind, so the socket file is
    // never created open to group or others, and chmod then sets 0600 explicitly.
    const mode_t old = umask(077);
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    umask(old);
    if (!bound || chmod(path.c_str(), 0600) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// After connecting, the client checks the server's uid too, so a socket at that path owned by
// another user is refused.
int Connect()
{
    sockaddr_un addr;
    if (!FillAddress(addr, SocketPath()))
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !PeerIsSameUser(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

// SO_PEERCRED reports the peer's credentials as they were when the connection was made. The length
// check requires a full ucred.
bool PeerIsSameUser(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == getuid();
}

// Each send is non-blocking, and MSG_NOSIGNAL turns a closed peer into an error rather than
// SIGPIPE. A zero-byte send counts as failure.
bool SendFrame(int fd, const SFrame& frame, int timeoutMs)
{
    if (fd < 0)
        return false;
    const std::vector<uint8_t> bytes = Encode(frame);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The socket buffer is full, so the function waits up to timeoutMs for room. The timeout
        // applies to each wait, not to the whole frame, and a false return can come after part of
        // the frame was written, leaving the stream mid-frame.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, timeoutMs) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

}  // namespace AudioLink
