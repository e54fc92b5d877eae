#pragma once
// The commands of vantoli-cli besides diagnose: list, get, set, profiles,
// switch, export, import. They talk to the running program over its control
// interface on the session bus; when no program owns the bus name they open
// the devices themselves, through a main window of their own that is never
// shown, and change them exactly as the program would.
#include "cli/Diagnose.h"

#include <iosfwd>
#include <string>
#include <vector>

struct SCliOptions {
    SDiagnoseConfig diagnose;
    // The session bus; empty: the bus of the environment.
    std::string busAddress;
    // Without a running program: work alone (false: say so and fail).
    bool allowAlone = true;
};

// Exit status: 0 done, 1 failed (no device answer, nothing to talk to),
// 2 a bad argument (with a clear message on err).
int RunCli(const std::vector<std::string>& args, const SCliOptions& options, std::ostream& out, std::ostream& err);

// The text of --help.
const char* CliUsage();
