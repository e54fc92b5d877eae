/*
 * Builds the diagnose report. Examine lists the hidraw entries under the sysfs root in numeric
 * order and reads each one's uevent. It keeps those whose vendor, product and interface appear in
 * DeviceTables::InterfaceTable, and records for each the access-check result and the first udev
 * rules file naming its ids. Reason turns a node's errno into advice, and LibraryVersions collects
 * runtime and build versions. Run prints the three sections and maps the report to an exit status,
 * taking every path and the access check from SDiagnoseConfig.
 */
#include "cli/Diagnose.h"

#include "devices/DeviceTables.h"

#include <QtGlobal>
#include <curl/curl.h>
#include <json/version.h>
#include <opencv2/core/utility.hpp>
#include <opencv2/core/version.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <utility>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Relative path of the rules file as it sits in the source tree; in this file it only appears in
// the install advice text.
const char* const kRuleName = "packaging/70-vantoli.rules";

// Maps a table row's model code to the label shown in the report; a code outside the six listed
// cases falls back to the generic "device".
const char* ModelName(uint16_t model)
{
    switch (model) {
    case DeviceTables::kModelKeyboard: return "keyboard (cable)";
    case DeviceTables::kModelKeyboardReceiver: return "keyboard (receiver)";
    case DeviceTables::kModelMouse: return "mouse (cable)";
    case DeviceTables::kModelMouseReceiver: return "mouse (receiver)";
    case DeviceTables::kModelMousePad: return "mousepad";
    case DeviceTables::kModelHeadset: return "headset";
    default: return "device";
    }
}

// A sysfs attribute is small; anything larger is not what we expect.
bool ReadSmall(const fs::path& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // Reads at most 4096 bytes into a pre-sized buffer, then shrinks it to the count actually
    // read; a longer file is cut off rather than failing, and an empty file gives an empty string
    // with true.
    out.assign(4096, '\0');
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    out.resize(static_cast<size_t>(in.gcount()));
    return true;
}

// The ids parsed from one uevent; hasId stays false until a well-formed HID_ID line with 16-bit
// vendor and product values is seen.
struct SUevent {
    bool hasId = false;
    uint16_t vendorId = 0, productId = 0, interfaceNumber = 0;
};

SUevent ParseUevent(const std::string& text)
{
    SUevent u;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned bus = 0, vendor = 0, product = 0;
        // HID_ID holds bus:vendor:product in hex, e.g. HID_ID=0003:00001234:00005678 gives vendor
        // 0x1234 and product 0x5678; the bus is parsed only to reach the later fields.
        if (line.rfind("HID_ID=", 0) == 0 && std::sscanf(line.c_str() + 7, "%x:%x:%x", &bus, &vendor, &product) == 3) {
            // A value wider than 16 bits would be truncated by the casts below, so it clears hasId
            // and the node is skipped; a later HID_ID line overwrites an earlier one.
            u.hasId = vendor <= 0xFFFF && product <= 0xFFFF;
            u.vendorId = static_cast<uint16_t>(vendor);
            u.productId = static_cast<uint16_t>(product);
        } else if (line.rfind("HID_PHYS=", 0) == 0) {
            // The interface number is the decimal after the last "/input" in the physical path,
            // e.g. ".../input1" gives 1; with no "/input" it stays 0, and strtoul yields 0 on
            // non-digits.
            const size_t in = line.rfind("/input");
            if (in != std::string::npos)
                u.interfaceNumber = static_cast<uint16_t>(std::strtoul(line.c_str() + in + 6, nullptr, 10));
        }
    }
    return u;
}

// Linear search for an exact vendor, product and interface match; nullptr means the node is not a
// supported interface and Examine drops it.
const SInterfaceRow* FindRow(uint16_t vendorId, uint16_t productId, uint16_t interfaceNumber)
{
    for (const SInterfaceRow& row : DeviceTables::InterfaceTable)
        if (row.vendorId == vendorId && row.productId == productId && row.interfaceNumber == interfaceNumber)
            return &row;
    return nullptr;
}

// The first rules file (by folder, then name) with a line matching the
// device's vendor and product ids.
std::string FindRuleFile(const std::vector<std::string>& dirs, uint16_t vendorId, uint16_t productId)
{
    // Four hex digits plus the terminator, which a uint16_t never exceeds.
    char ids[2][5];
    std::snprintf(ids[0], sizeof ids[0], "%04x", vendorId);
    std::snprintf(ids[1], sizeof ids[1], "%04x", productId);
    // Matches both the ATTR and ATTRS forms, case-insensitively so ABCD and abcd agree; the two
    // ids may appear in either order but must be on the same line.
    const std::regex vendor(std::string(R"(ATTRS?\{idVendor\}==")") + ids[0] + "\"", std::regex::icase);
    const std::regex product(std::string(R"(ATTRS?\{idProduct\}==")") + ids[1] + "\"", std::regex::icase);
    for (const std::string& dir : dirs) {
        std::error_code ec;
        std::vector<fs::path> files;
        // A missing or unreadable folder sets ec and contributes no files instead of throwing; the
        // search moves on to the next folder.
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".rules")
                files.push_back(it->path());
        // Sorting gives name order within a folder; folders themselves are searched in the order
        // given.
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            std::ifstream in(file);
            std::string line;
            while (std::getline(in, line)) {
                const size_t start = line.find_first_not_of(" \t");
                // Blank lines and comment lines (optional leading whitespace, then #) are skipped,
                // so a commented-out rule does not count as installed.
                if (start == std::string::npos || line[start] == '#')
                    continue;
                if (std::regex_search(line, vendor) && std::regex_search(line, product))
                    return file.string();
            }
        }
    }
    return {};
}

// Shared advice text, used both for a present node with no rule and when no rule exists at all;
// each caller appends its own ending.
std::string InstallRuleStep()
{
    return std::string("Install ") + kRuleName + " as the README's \"Device access\" section says (sudo install -m 644 " +
           kRuleName + " /etc/udev/rules.d/; sudo udevadm control --reload; sudo udevadm trigger "
           "--subsystem-match=hidraw), or install the Debian package";
}

// A rules file naming any supported device: what a device plugged in later gets.
std::string FindAnyRuleFile(const std::vector<std::string>& dirs)
{
    std::set<std::pair<uint16_t, uint16_t>> asked;  // the table has a row per interface
    for (const SInterfaceRow& row : DeviceTables::InterfaceTable) {
        // insert returns false for a pair already searched, so each vendor/product pair costs at
        // most one scan of the rules folders.
        if (!asked.insert({row.vendorId, row.productId}).second)
            continue;
        std::string file = FindRuleFile(dirs, row.vendorId, row.productId);
        if (!file.empty())
            return file;
    }
    return {};
}

int DefaultAccessCheck(const std::string& node)
{
    // AT_EACCESS checks with the effective ids; on failure errno is returned, so the result is 0
    // or a positive errno, as Reason expects.
    return ::faccessat(AT_FDCWD, node.c_str(), R_OK | W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

}  // namespace

bool SDiagnoseReport::AllAccessible() const
{
    // Also true for an empty node list, so having no supported device present does not by itself
    // make Run fail.
    return std::all_of(nodes.begin(), nodes.end(), [](const SDiagnosedNode& n) { return n.accessError == 0; });
}

namespace Diagnose {

SDiagnoseReport Examine(const SDiagnoseConfig& config)
{
    SDiagnoseReport report;
    std::error_code ec;
    std::vector<std::pair<long, std::string>> names;
    // Accepts only "hidraw" followed by one or more digits and nothing else, so a bare "hidraw" or
    // "hidraw2x" is skipped.
    for (fs::directory_iterator it(config.sysfsRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("hidraw", 0) != 0 || name.size() == 6 ||
            name.find_first_not_of("0123456789", 6) != std::string::npos)
            continue;
        // The numeric suffix is the sort key, so hidraw10 follows hidraw9 instead of hidraw1.
        names.emplace_back(std::strtol(name.c_str() + 6, nullptr, 10), name);
    }
    // A directory that cannot be opened or iterated marks the report unreadable and returns with
    // no nodes, even if some entries were already seen.
    if (ec) {
        report.sysfsReadable = false;
        return report;
    }
    std::sort(names.begin(), names.end());

    // An empty std::function in the config falls back to the faccessat check.
    const auto check = config.accessCheck ? config.accessCheck : DefaultAccessCheck;
    for (const auto& [number, name] : names) {
        std::string uevent;
        // An entry without a readable uevent is skipped silently rather than reported.
        if (!ReadSmall(fs::path(config.sysfsRoot) / name / "device" / "uevent", uevent))
            continue;
        const SUevent u = ParseUevent(uevent);
        const SInterfaceRow* row = u.hasId ? FindRow(u.vendorId, u.productId, u.interfaceNumber) : nullptr;
        if (!row)
            continue;
        SDiagnosedNode n;
        // The dev path is built from devRoot and the sysfs name without checking that it exists; a
        // missing node then comes back from the check as ENOENT.
        n.node = config.devRoot + "/" + name;
        n.vendorId = u.vendorId;
        n.productId = u.productId;
        n.interfaceNumber = u.interfaceNumber;
        n.deviceName = ModelName(row->model);
        n.accessError = check(n.node);
        // The rules search runs for every kept node, so ruleFile is filled for accessible nodes
        // too.
        n.ruleFile = FindRuleFile(config.rulesDirs, u.vendorId, u.productId);
        report.nodes.push_back(std::move(n));
    }
    return report;
}

std::string Reason(const SDiagnosedNode& node)
{
    // EACCES and EPERM are treated alike: with a rules file found, the rule exists but has not
    // reached the node yet; without one, it must be installed.
    switch (node.accessError) {
    case 0:
        return {};
    case EACCES:
    case EPERM:
        if (node.ruleFile.empty())
            return std::string("permission denied: the udev rule is missing. ") + InstallRuleStep() +
                   ", then replug the device.";
        return "permission denied although " + node.ruleFile +
               " names the device: the rule has not been applied to this node yet. Run sudo udevadm control "
               "--reload and sudo udevadm trigger --subsystem-match=hidraw, or replug the device; access is "
               "given only to the user of the active local session (uaccess).";
    // Here ENOENT means sysfs listed the node but devRoot has no such file.
    case ENOENT:
        return "the device node is missing although the kernel lists it: udev has not created it (yet).";
    default:
        return std::string("cannot be opened: ") + std::strerror(node.accessError);
    }
}

std::vector<std::string> LibraryVersions()
{
    std::vector<std::string> lines;
    lines.push_back(std::string("Vantoli ") + VANTOLI_VERSION);
    // Runtime version first, compile-time header version in parentheses, so a mismatch between the
    // two is visible.
    lines.push_back(std::string("Qt ") + qVersion() + " (built with " + QT_VERSION_STR + ")");
    lines.push_back(std::string("JsonCpp ") + JSONCPP_VERSION_STRING);
    lines.push_back("OpenCV " + cv::getVersionString() + " (built with " + CV_VERSION + ")");
    // The curl info may be null or lack a version string; both cases print "?".
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    lines.push_back(std::string("libcurl ") + (curl && curl->version ? curl->version : "?") + " (built with " +
                    LIBCURL_VERSION + ")");
    // Splits the packed number: a value of 1140 gives 1140 / 1000 = 1 and 1140 % 1000 / 10 = 14,
    // printed as 1.14.
    lines.push_back("pugixml " + std::to_string(PUGIXML_VERSION / 1000) + "." +
                    std::to_string(PUGIXML_VERSION % 1000 / 10));
    return lines;
}

int Run(const SDiagnoseConfig& config, std::ostream& out)
{
    const SDiagnoseReport report = Examine(config);
    out << "Supported devices present:\n";
    // With sysfs unreadable, neither the node lines nor the rule check are printed, and the exit
    // status is 1.
    if (!report.sysfsReadable)
        out << "  cannot read " << config.sysfsRoot << ": is hidraw available in this kernel?\n";
    else if (report.nodes.empty()) {
        out << "  none (no hidraw node of a supported vendor, product and interface)\n";
        // Nothing to open now; say whether a device plugged in will be.
        const std::string rule = FindAnyRuleFile(config.rulesDirs);
        if (rule.empty())
            out << "  No udev rule for these devices is installed either, so one plugged in would not be "
                   "accessible. "
                << InstallRuleStep() << ".\n";
        else
            out << "  " << rule << " gives access to a device once it is plugged in.\n";
    }
    // The longest line, "ffff:ffff interface 65535", needs 26 bytes including the terminator, so
    // 32 is enough.
    char ids[32];
    for (const SDiagnosedNode& n : report.nodes) {
        std::snprintf(ids, sizeof ids, "%04x:%04x interface %u", n.vendorId, n.productId, n.interfaceNumber);
        out << "  " << n.node << "  " << n.deviceName << "  " << ids << "  "
            << (n.accessError == 0 ? "accessible" : "NOT accessible") << "\n";
    }

    out << "\nNodes the user cannot open:\n";
    bool any = false;
    for (const SDiagnosedNode& n : report.nodes) {
        if (n.accessError == 0)
            continue;
        any = true;
        out << "  " << n.node << " (" << n.deviceName << "): " << Reason(n) << "\n";
    }
    if (!any)
        out << "  none\n";

    out << "\nLibraries:\n";
    for (const std::string& line : LibraryVersions())
        out << "  " << line << "\n";
    // Exit 1 when sysfs is unreadable or any listed node failed the check; finding no supported
    // device at all still exits 0.
    return report.sysfsReadable && report.AllAccessible() ? 0 : 1;
}

}  // namespace Diagnose
