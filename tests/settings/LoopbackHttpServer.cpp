#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr size_t kMaxRequestBytes = 64 * 1024;
constexpr int kReadWaitMs = 2000;

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

int ListenOnLoopback(uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname reads the chosen one back into addr.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// Reads until the headers and the announced body are in, or the limit or a
// quiet spell ends it.
bool ReadRequest(int fd, SHttpRequestSeen& out)
{
    std::string data;
    size_t headerEnd = std::string::npos;
    size_t wanted = 0;
    char buffer[4096];
    for (;;) {
        // The read is done once the header block and Content-Length more bytes are in: with
        // headerEnd at 100 and a length of 10, that is 114 bytes, counting the four bytes of the
        // blank line.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + wanted)
            break;
        if (data.size() > kMaxRequestBytes)
            return false;
        pollfd p{fd, POLLIN, 0};
        // A peer that sends nothing for two seconds, or closes early, makes the read fail, and
        // Serve drops the connection without recording it.
        if (::poll(&p, 1, kReadWaitMs) <= 0)
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<size_t>(n));
        if (headerEnd == std::string::npos) {
            headerEnd = data.find("\r\n\r\n");
            if (headerEnd == std::string::npos)
                continue;
            size_t lineEnd = data.find("\r\n");
            const std::string requestLine = data.substr(0, lineEnd);
            const size_t sp1 = requestLine.find(' ');
            const size_t sp2 = requestLine.rfind(' ');
            // The request line needs at least two distinct spaces; the target is everything
            // between the first and the last.
            if (sp1 == std::string::npos || sp2 == sp1)
                return false;
            out.method = requestLine.substr(0, sp1);
            out.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
            size_t at = lineEnd + 2;
            while (at < headerEnd) {
                const size_t end = data.find("\r\n", at);
                const std::string line = data.substr(at, end - at);
                const size_t colon = line.find(':');
                if (colon != std::string::npos) {
                    std::string value = line.substr(colon + 1);
                    value.erase(0, value.find_first_not_of(' '));
                    // Names are lower-cased and only the leading spaces of a value are trimmed; a
                    // repeated header keeps its last value.
                    out.headers[Lower(line.substr(0, colon))] = value;
                }
                at = end + 2;
            }
            auto it = out.headers.find("content-length");
            // A missing Content-Length means no body, and a larger one is capped at
            // kMaxRequestBytes.
            wanted = it == out.headers.end() ? 0 : std::min<size_t>(std::stoul(it->second), kMaxRequestBytes);
        }
    }
    out.body = data.substr(headerEnd + 4, wanted);
    return true;
}

void SendAll(int fd, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that would end the test process.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;  // the client may end the transfer early
        sent += static_cast<size_t>(n);
    }
}

}  // namespace

CLoopbackHttpServer::CLoopbackHttpServer(Handler handler) : m_handler(std::move(handler))
{
    m_listenFd = ListenOnLoopback(m_port);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    // Without both descriptors no thread starts, so no request is ever served.
    if (m_listenFd >= 0 && m_wakeFd >= 0)
        m_thread = std::thread([this] { Run(); });
}

CLoopbackHttpServer::~CLoopbackHttpServer()
{
    m_stop = true;
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
    }
    // The join comes before any closing, since Serve on the thread both uses the descriptors and
    // appends to m_held.
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : m_held)
        ::close(fd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

std::vector<SHttpRequestSeen> CLoopbackHttpServer::Requests() const
{
    // Copied under the lock because the server thread appends while tests read.
    std::lock_guard lock(m_mutex);
    return m_requests;
}

uint16_t CLoopbackHttpServer::ClosedPort()
{
    uint16_t port = 0;
    const int fd = ListenOnLoopback(port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

void CLoopbackHttpServer::Run()
{
    while (!m_stop) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        // The eventfd is never read, so once written it stays readable and every later poll
        // returns at once until the loop sees m_stop.
        if (::poll(fds, 2, -1) <= 0 || (fds[1].revents & POLLIN))
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            Serve(fd);
    }
}

void CLoopbackHttpServer::Serve(int fd)
{
    SHttpRequestSeen request;
    if (!ReadRequest(fd, request)) {
        ::close(fd);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        // Recorded before the handler runs, so a test can see a request that will never be
        // answered.
        m_requests.push_back(request);
    }
    const std::optional<std::string> body = m_handler(request);
    if (!body) {
        m_held.push_back(fd);
        return;
    }
    const int status = m_status.load();
    const std::string reason = status == 200 ? "OK" : "Error";
    SendAll(fd, "HTTP/1.1 " + std::to_string(status) + " " + reason
        + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body->size())
        + "\r\nConnection: close\r\n\r\n" + *body);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}
