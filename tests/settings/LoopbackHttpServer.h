#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 with an ephemeral port, run by a
// thread of the test: it reads one request per connection, records it and
// answers with the body its handler gives (or keeps the connection open
// without answering). Bounded: requests over 64 KiB are cut off, and the
// thread ends when the object dies.
#include <atomic>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <thread>
#include <vector>

struct SHttpRequestSeen {
    std::string method;
    std::string target;                          // as on the request line
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

class CLoopbackHttpServer {
public:
    // nullopt: hold the connection open and never answer.
    using Handler = std::function<std::optional<std::string>(const SHttpRequestSeen&)>;

    explicit CLoopbackHttpServer(Handler handler);
    ~CLoopbackHttpServer();
    CLoopbackHttpServer(const CLoopbackHttpServer&) = delete;
    CLoopbackHttpServer& operator=(const CLoopbackHttpServer&) = delete;

    uint16_t Port() const { return m_port; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    std::vector<SHttpRequestSeen> Requests() const;
    // The HTTP status of the answers that follow (200 at first).
    void SetStatus(int status) { m_status = status; }

    // A port on 127.0.0.1 that nothing listens on.
    static uint16_t ClosedPort();

private:
    void Run();
    void Serve(int fd);

    Handler m_handler;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_status{200};
    mutable std::mutex m_mutex;
    std::vector<SHttpRequestSeen> m_requests;
    std::vector<int> m_held;  // connections kept open without an answer
    std::thread m_thread;
};

// Keeps any proxy of the machine away from requests to loopback.
class CNoProxyForLoopback {
public:
    CNoProxyForLoopback()
    {
        for (const char* name : {"http_proxy", "https_proxy", "no_proxy"}) {
            const char* v = std::getenv(name);
            m_saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
        }
        ::unsetenv("http_proxy");
        ::unsetenv("https_proxy");
        ::setenv("no_proxy", "127.0.0.1,localhost,::1", 1);
    }
    ~CNoProxyForLoopback()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};
