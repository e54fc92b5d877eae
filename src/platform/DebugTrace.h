#pragma once
// The program's only log: fixed texts and hex dumps of device exchanges.
// Silent unless VANTOLI_TRACE=1 (then stderr); tests install a sink to read it.
#include <functional>
#include <string>
#include <string_view>

void DebugTrace(std::string_view text);
void DebugTrace(std::wstring_view text);
// True when a trace line goes anywhere (a sink is installed, or stderr is
// on): callers skip formatting what nobody reads.
bool DebugTraceEnabled();
// printf-style; the result is cut at 4 KiB.
void DebugTraceF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the sink for every thread (nullptr restores the default).
// Returns the sink that was installed before.
using TraceSink = std::function<void(std::string_view)>;
TraceSink SetTraceSink(TraceSink sink);
