#include "platform/QuitSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
int g_watchPipe[2] = {-1, -1};
std::unique_ptr<QSocketNotifier> g_notifier;
std::function<void()> g_onQuit;
std::thread g_watchdog;

constexpr char kStopWatching = 0;

void OnSignal(int signal)
{
    // Only async-signal-safe work here: wake the event loop and the watchdog.
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &byte, 1);
    n = ::write(g_watchPipe[1], &byte, 1);
}

// -1 on time-out, else the byte read (kStopWatching also when reading fails).
int WaitForByte(int fd, int timeoutMs)
{
    pollfd p {fd, POLLIN, 0};
    const int r = ::poll(&p, 1, timeoutMs);
    if (r == 0)
        return -1;
    char byte = kStopWatching;
    if (r < 0)
        return errno == EINTR ? WaitForByte(fd, timeoutMs) : kStopWatching;
    return ::read(fd, &byte, 1) == 1 ? byte : kStopWatching;
}

// A signal that the event loop does not turn into a finished shutdown in
// time (the loop is blocked, or the shutdown is stuck) ends the process the
// way the signal's default action would.
void Watch(int fd)
{
    using Clock = std::chrono::steady_clock;
    const int sig = WaitForByte(fd, -1);
    if (sig <= 0)
        return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(kQuitGraceMs);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            break;
        if (WaitForByte(fd, static_cast<int>(left)) == kStopWatching)
            return;  // the shutdown got past the event loop
    }
    ::signal(sig, SIG_DFL);
    ::kill(::getpid(), sig);
    ::_exit(128 + sig);
}

void ClosePipe(int (&fds)[2])
{
    for (int& fd : fds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace

bool InstallQuitSignalHandler(std::function<void()> onQuit)
{
    RemoveQuitSignalHandler();
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    if (::pipe2(g_watchPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_watchPipe[0] = g_watchPipe[1] = -1;
        ClosePipe(g_pipe);
        return false;
    }
    g_watchdog = std::thread(Watch, g_watchPipe[0]);
    g_onQuit = std::move(onQuit);
    g_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(g_notifier.get(), &QSocketNotifier::activated, [] {
        char buffer[16];
        while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
        }
        if (g_onQuit)
            g_onQuit();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    return true;
}

void RemoveQuitSignalHandler()
{
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    g_notifier.reset();
    g_onQuit = nullptr;
    if (g_watchdog.joinable()) {
        const char stop = kStopWatching;
        [[maybe_unused]] ssize_t n = ::write(g_watchPipe[1], &stop, 1);
        g_watchdog.join();
    }
    ClosePipe(g_pipe);
    ClosePipe(g_watchPipe);
}
