#pragma once
// SIGTERM and SIGINT (how a desktop session or a terminal ends a program)
// become one call on the thread of the event loop, so that the program shuts
// down the same way as through its own exit command.
#include <functional>

// How long a signal waits for the shutdown it starts: when the handler has
// not been removed by then (the event loop is blocked, or the shutdown is
// stuck), the process ends as the signal's default action would end it.
constexpr int kQuitGraceMs = 1500;

// Installs the handlers; onQuit runs once per signal on the event loop.
// Remove the handlers once the shutdown is done. Returns false when the
// signal pipes could not be made.
bool InstallQuitSignalHandler(std::function<void()> onQuit);
// Restores the default actions, drops the callback and stops the watch.
void RemoveQuitSignalHandler();
