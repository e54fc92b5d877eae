#pragma once
// SIGTERM and SIGINT (how a desktop session or a terminal ends a program)
// become one call on the thread of the event loop, so that the program shuts
// down the same way as through its own exit command.
#include <functional>

// Installs the handlers; onQuit runs once per signal on the event loop.
// Returns false when the signal pipe could not be made.
bool InstallQuitSignalHandler(std::function<void()> onQuit);
// Restores the default actions and drops the callback.
void RemoveQuitSignalHandler();
