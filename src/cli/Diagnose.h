#pragma once
// `vantoli-cli diagnose`: what the program would find on this machine — the
// supported devices present, the hidraw nodes of theirs the user cannot open
// and why, and the versions of the libraries it runs on. Roots and the access
// check are configurable so tests can lay out a fake tree and play a user who
// is not root.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

struct SDiagnoseConfig {
    std::string sysfsRoot = "/sys/class/hidraw";
    std::string devRoot = "/dev";
    // Folders udev reads rules from; a rule naming a device's vendor and
    // product in any of them counts as installed.
    std::vector<std::string> rulesDirs = {"/etc/udev/rules.d", "/run/udev/rules.d",
                                          "/usr/lib/udev/rules.d", "/lib/udev/rules.d",
                                          "/usr/local/lib/udev/rules.d"};
    // 0 when the user may read and write the node, else an errno value.
    // Empty: faccessat(2) with the effective ids, which also sees the ACL
    // that uaccess adds.
    std::function<int(const std::string& node)> accessCheck;
};

// One hidraw node of a supported interface.
struct SDiagnosedNode {
    std::string node;          // e.g. /dev/hidraw3
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t interfaceNumber = 0;
    std::string deviceName;    // "keyboard", "mouse receiver", ...
    int accessError = 0;       // 0: the user may open it
    std::string ruleFile;      // the rules file naming the device, empty if none
};

struct SDiagnoseReport {
    std::vector<SDiagnosedNode> nodes;  // in node-number order
    bool sysfsReadable = true;
    bool AllAccessible() const;
};

namespace Diagnose {

SDiagnoseReport Examine(const SDiagnoseConfig& config);
// The reason a node cannot be opened, and what to do about it; empty when it can.
std::string Reason(const SDiagnosedNode& node);
// "Qt 6.4.2 (built with 6.4.2)" and the like, one line per library.
std::vector<std::string> LibraryVersions();
// Writes the whole report; returns the exit status: 0 all well, 1 when a
// supported node cannot be opened or the device tree cannot be read.
int Run(const SDiagnoseConfig& config, std::ostream& out);

}  // namespace Diagnose

// The command line: `vantoli-cli diagnose`, `vantoli-cli --help`. Exit status
// 2 for an unknown command or argument, with the usage on err.
int CliMain(const std::vector<std::string>& args, const SDiagnoseConfig& config, std::ostream& out,
            std::ostream& err);
