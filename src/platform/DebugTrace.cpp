/*
 * Trace text goes to an installed sink, or else to stderr when VANTOLI_TRACE is exactly "1". The
 * sink sits behind a mutex, and an atomic flag mirrors whether one is installed, so
 * DebugTraceEnabled can answer without locking. The wide and formatted variants check
 * DebugTraceEnabled first and then pass the text on to the narrow DebugTrace.
 */
#include "platform/DebugTrace.h"

#include "platform/StringConv.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_sinkMutex;
TraceSink g_sink;
std::atomic<bool> g_sinkInstalled{false};

bool StderrEnabled()
{
    // The environment is read once, on the first call; later changes to VANTOLI_TRACE have no
    // effect.
    static const bool enabled = [] {
        const char* v = std::getenv("VANTOLI_TRACE");
        return v && std::strcmp(v, "1") == 0;
    }();
    return enabled;
}

} // namespace

bool DebugTraceEnabled()
{
    return g_sinkInstalled.load(std::memory_order_acquire) || StderrEnabled();
}

void DebugTrace(std::string_view text)
{
    // The lock is held while the sink runs, so sink calls never overlap and SetTraceSink waits for
    // a running one.
    std::lock_guard lock(g_sinkMutex);
    if (g_sink) {
        g_sink(text);
        return;
    }
    if (StderrEnabled()) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        // Text that lacks a final newline gets one, so empty text prints a blank line.
        if (text.empty() || text.back() != '\n')
            std::fputc('\n', stderr);
    }
}

void DebugTrace(std::wstring_view text)
{
    if (!DebugTraceEnabled())
        return;
    DebugTrace(std::string_view(ToUtf8(std::wstring(text))));
}

void DebugTraceF(const char* format, ...)
{
    if (!DebugTraceEnabled())
        return;
    char buffer[4096];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    // vsnprintf returns the length it wanted, not what it wrote: a 5000-character result is cut to
    // 4095 characters plus the terminator, and the min keeps the view inside the buffer.
    DebugTrace(std::string_view(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1)));
}

TraceSink SetTraceSink(TraceSink sink)
{
    std::lock_guard lock(g_sinkMutex);
    TraceSink old = std::move(g_sink);
    g_sink = std::move(sink);
    g_sinkInstalled.store(static_cast<bool>(g_sink), std::memory_order_release);
    return old;
}
