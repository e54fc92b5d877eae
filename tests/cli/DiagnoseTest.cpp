// vantoli-cli diagnose on a fake sysfs and /dev tree: which supported
// interfaces it finds, why a node cannot be opened, and the command line.
#include "FakeHidraw.h"
#include "TestSupport.h"

#include "cli/Diagnose.h"

#include <QtGlobal>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Every fake node gets this same report descriptor, so whether a node is listed can depend only on
// its vendor, product and interface number.
const std::vector<uint8_t> kDescriptor = {0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0xC0};

// A user who owns no node and is in none of their groups: only the "other"
// bits count. Root opens anything, so the tests judge access this way rather
// than through root's own open.
int OrdinaryUserAccess(const std::string& node)
{
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0)
        return errno;
    return (st.st_mode & S_IROTH) && (st.st_mode & S_IWOTH) ? 0 : EACCES;
}

class DiagnoseTest : public ::testing::Test {
protected:
    // Each test starts with an empty rules directory. Examine therefore finds no installed rule
    // until a test writes one into m_rules.
    void SetUp() override
    {
        // The rules directory lies beside the fake /dev root inside the fake tree, so the tests
        // never read the machine's own udev rules.
        m_rules = m_hid.DevRoot() + "/../rules.d";
        fs::create_directories(m_rules);
        m_config.sysfsRoot = m_hid.SysfsRoot();
        m_config.devRoot = m_hid.DevRoot();
        m_config.rulesDirs = {m_rules};
        // This swaps in the other-bits check for the program's own check.
        // NodeMissingFromDevAndUnreadableSysfs sets it back to nullptr to exercise the program's
        // own check.
        m_config.accessCheck = OrdinaryUserAccess;
    }

    // A sysfs entry and a /dev node with the given permission bits.
    void AddNode(int number, uint16_t vendorId, uint16_t productId, int interfaceNumber, fs::perms perms)
    {
        // The sysfs entry is what makes Examine consider the node. The /dev file is created after
        // it, and its mode is set only once the file exists, so fs::permissions has a file to act
        // on.
        m_hid.AddNode(number, vendorId, productId, interfaceNumber, kDescriptor);
        const std::string node = m_hid.DevRoot() + "/hidraw" + std::to_string(number);
        WriteFileBytes(node, "");
        fs::permissions(node, perms);
    }

    // Runs the whole report into a string and hands back the exit status through the reference, so
    // a test can check both.
    std::string Run(int& status)
    {
        std::ostringstream out;
        status = Diagnose::Run(m_config, out);
        return out.str();
    }

    CFakeHidraw m_hid;
    std::string m_rules;
    SDiagnoseConfig m_config;
};

// Read and write for owner, group and others. Under OrdinaryUserAccess this is the only mode used
// here that counts as accessible.
constexpr fs::perms kOpen = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
constexpr fs::perms kRootOnly = fs::perms::owner_read | fs::perms::owner_write;

}  // namespace

// Five nodes go in and three come out. hidraw2 is dropped for its vendor and hidraw3 for its
// interface number, even though it shares the keyboard's vendor and product. The survivors appear
// in the order hidraw0, hidraw1, hidraw10.
TEST_F(DiagnoseTest, ListsOnlyTheSupportedInterfacesAndExplainsAMissingRule)
{
    AddNode(0, 0x320F, 0x5055, 1, kOpen);        // keyboard, vendor interface
    AddNode(1, 0x320F, 0x221D, 1, fs::perms::none);  // mouse receiver, chmod 000
    AddNode(2, 0x046D, 0xC52B, 0, kOpen);        // someone else's receiver
    AddNode(3, 0x320F, 0x5055, 0, kRootOnly);    // the keyboard's boot interface: not ours
    AddNode(10, 0x0C76, 0x1630, 3, kRootOnly);   // headset, plain root-only node

    const SDiagnoseReport report = Diagnose::Examine(m_config);
    ASSERT_EQ(report.nodes.size(), 3u);
    EXPECT_EQ(report.nodes[0].node, m_hid.DevRoot() + "/hidraw0");
    EXPECT_EQ(report.nodes[0].deviceName, "keyboard (cable)");
    EXPECT_EQ(report.nodes[0].accessError, 0);
    EXPECT_EQ(report.nodes[1].node, m_hid.DevRoot() + "/hidraw1");
    EXPECT_EQ(report.nodes[1].deviceName, "mouse (receiver)");
    EXPECT_EQ(report.nodes[1].accessError, EACCES);
    EXPECT_EQ(report.nodes[2].node, m_hid.DevRoot() + "/hidraw10");
    EXPECT_EQ(report.nodes[2].deviceName, "headset");
    EXPECT_EQ(report.nodes[2].accessError, EACCES);
    // hidraw1 is mode 000 and hidraw10 is owner-only, so both fail the other-bits check. That one
    // refusal is why Run is expected to exit 1.
    EXPECT_FALSE(report.AllAccessible());

    int status = -1;
    const std::string text = Run(status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(text.find("/hidraw0  keyboard (cable)  320f:5055 interface 1  accessible"), std::string::npos) << text;
    EXPECT_NE(text.find("/hidraw1  mouse (receiver)  320f:221d interface 1  NOT accessible"), std::string::npos)
        << text;
    // The excluded vendor must not appear anywhere in the text, not just in the node list.
    EXPECT_EQ(text.find("046d"), std::string::npos) << text;
    EXPECT_EQ(text.find("/hidraw3"), std::string::npos) << text;

    const std::string reason = Diagnose::Reason(report.nodes[1]);
    EXPECT_NE(reason.find("udev rule is missing"), std::string::npos) << reason;
    EXPECT_NE(reason.find("packaging/70-vantoli.rules"), std::string::npos) << reason;
    EXPECT_NE(reason.find("\"Device access\""), std::string::npos) << reason;
    // Refused nodes are listed again as "node (name): reason", and an accessible node gets no such
    // line.
    EXPECT_NE(text.find(m_hid.DevRoot() + "/hidraw1 (mouse (receiver)): " + reason), std::string::npos) << text;
    EXPECT_EQ(text.find("/hidraw0 (keyboard"), std::string::npos) << "an accessible node is not among the refused";

    // The README section the message points to exists, with the install step.
    const std::string readme = ReadFileBytes(std::string(VANTOLI_SOURCE_DIR) + "/README.md");
    // The README heading and install command that the reason points to are checked in the real
    // source tree.
    EXPECT_NE(readme.find("## Device access"), std::string::npos);
    EXPECT_NE(readme.find("sudo install -m 644 packaging/70-vantoli.rules /etc/udev/rules.d/"), std::string::npos);
}

TEST_F(DiagnoseTest, AnInstalledRuleIsNamedAndOnlyRealRuleLinesCount)
{
    AddNode(4, 0x320F, 0x1004, 1, fs::perms::none);  // mousepad, chmod 000
    const std::string shipped = ReadFileBytes(std::string(VANTOLI_SOURCE_DIR) + "/packaging/70-vantoli.rules");
    ASSERT_FALSE(shipped.empty());

    // A case pairs a rules file name and its content with whether Examine should name that file as
    // the node's rule. A null fileName means no file is written.
    struct SCase {
        const char* what;
        const char* fileName;
        std::string content;
        bool counts;
    };
    // As exercised here, vendor and product matching ignores case, a leading # disables a line, a
    // different product does not match, and a file without the .rules suffix is not read.
    const SCase cases[] = {
        {"no rules file", nullptr, "", false},
        {"the shipped rule", "70-vantoli.rules", shipped, true},
        {"upper-case ids", "71-other.rules",
         "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"320F\", ATTRS{idProduct}==\"1004\", TAG+=\"uaccess\"\n", true},
        {"commented out", "70-vantoli.rules",
         "# SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"320f\", ATTRS{idProduct}==\"1004\", TAG+=\"uaccess\"\n", false},
        {"another product", "70-vantoli.rules",
         "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"320f\", ATTRS{idProduct}==\"5055\", TAG+=\"uaccess\"\n", false},
        {"not a rules file", "70-vantoli.rules.bak", shipped, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing and recreating the directory keeps one case's rules file from leaking into the
        // next.
        fs::remove_all(m_rules);
        fs::create_directories(m_rules);
        if (c.fileName)
            WriteFileBytes(m_rules + "/" + c.fileName, c.content);

        const SDiagnoseReport report = Diagnose::Examine(m_config);
        ASSERT_EQ(report.nodes.size(), 1u);
        const SDiagnosedNode& node = report.nodes[0];
        EXPECT_EQ(node.accessError, EACCES);
        const std::string reason = Diagnose::Reason(node);
        // When a rule matches yet the node is still refused, the reason names the rule file and
        // suggests udevadm trigger instead of calling the rule missing.
        if (c.counts) {
            EXPECT_EQ(node.ruleFile, m_rules + "/" + c.fileName);
            EXPECT_NE(reason.find(node.ruleFile), std::string::npos) << reason;
            EXPECT_NE(reason.find("udevadm trigger"), std::string::npos) << reason;
            EXPECT_EQ(reason.find("missing"), std::string::npos) << reason;
        } else {
            EXPECT_EQ(node.ruleFile, "");
            EXPECT_NE(reason.find("udev rule is missing"), std::string::npos) << reason;
        }
    }
}

TEST_F(DiagnoseTest, AllAccessibleExitsZeroAndListsTheLibraries)
{
    // Both nodes share vendor, product and interface, and both are still listed, so duplicates are
    // not merged.
    AddNode(0, 0x320F, 0x221C, 1, kOpen);
    AddNode(1, 0x320F, 0x221C, 1, kOpen);  // the same interface's second collection node
    int status = -1;
    const std::string text = Run(status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("Nodes the user cannot open:\n  none\n"), std::string::npos) << text;
    EXPECT_NE(text.find("/hidraw1  mouse (cable)"), std::string::npos) << text;
    // Each library line starts on a new line indented by two spaces. Only the prefix of each
    // version is checked, apart from Qt, whose runtime version is known.
    for (const std::string& fragment :
         {std::string("Qt ") + qVersion(), std::string("JsonCpp 1."), std::string("OpenCV 4."),
          std::string("libcurl "), std::string("pugixml 1."), std::string("Vantoli ") + VANTOLI_VERSION})
        EXPECT_NE(text.find("\n  " + fragment), std::string::npos) << fragment << "\n" << text;
}

// With no nodes at all the status is 0. The rules directory alone decides whether the output warns
// that no rule is installed.
TEST_F(DiagnoseTest, WithNoDeviceItSaysSoAndWhetherOnePluggedInWouldBeAccessible)
{
    int status = -1;
    std::string text = Run(status);
    EXPECT_EQ(status, 0) << text;
    EXPECT_NE(text.find("  none (no hidraw node"), std::string::npos) << text;
    EXPECT_NE(text.find("No udev rule for these devices is installed"), std::string::npos) << text;
    EXPECT_NE(text.find("sudo install -m 644 packaging/70-vantoli.rules /etc/udev/rules.d/"), std::string::npos) << text;

    // The rule names a product for which no node exists. The report still treats it as an
    // installed rule and names its file.
    WriteFileBytes(m_rules + "/70-vantoli.rules",
                   "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"320f\", ATTRS{idProduct}==\"5088\", TAG+=\"uaccess\"\n");
    text = Run(status);
    EXPECT_EQ(text.find("No udev rule"), std::string::npos) << text;
    EXPECT_NE(text.find(m_rules + "/70-vantoli.rules gives access to a device once it is plugged in"), std::string::npos)
        << text;
}

// Unlike AddNode in the fixture, this leaves no /dev file, so the program's own check sees the
// node as absent.
TEST_F(DiagnoseTest, NodeMissingFromDevAndUnreadableSysfs)
{
    // No /dev file at all; the program's own access check (faccessat) is used.
    m_hid.AddNode(5, 0x320F, 0x5088, 1, kDescriptor);
    m_config.accessCheck = nullptr;
    SDiagnoseReport report = Diagnose::Examine(m_config);
    ASSERT_EQ(report.nodes.size(), 1u);
    EXPECT_EQ(report.nodes[0].accessError, ENOENT);
    EXPECT_NE(Diagnose::Reason(report.nodes[0]).find("node is missing"), std::string::npos);

    // An unreadable sysfs root turns the status to 1, but the report still goes on to print the
    // library versions.
    m_config.sysfsRoot = m_hid.SysfsRoot() + "/absent";
    int status = -1;
    const std::string text = Run(status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(text.find("cannot read " + m_config.sysfsRoot), std::string::npos) << text;
    EXPECT_NE(text.find("\nLibraries:\n"), std::string::npos) << "the versions are still reported";
}

// Every bad command line exits 2 and writes the error and usage to err, leaving out empty. --help
// exits 0 and prints usage to out.
TEST(CliCommandLine, BadArgumentsExitTwoWithUsage)
{
    struct SCase {
        std::vector<std::string> args;
        int status;
        const char* errFragment;
    };
    const SCase cases[] = {
        {{}, 2, "no command given"},
        {{"frobnicate"}, 2, "unknown command \"frobnicate\""},
        {{"diagnose", "--now"}, 2, "diagnose takes no arguments (got \"--now\")"},
        {{"--help"}, 0, nullptr},
    };
    SDiagnoseConfig config;
    // The path does not exist, so no case here can read the machine's real sysfs.
    config.sysfsRoot = "/nonexistent-sysfs";
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
        std::ostringstream out, err;
        EXPECT_EQ(CliMain(c.args, config, out, err), c.status);
        if (c.errFragment) {
            EXPECT_NE(err.str().find(c.errFragment), std::string::npos) << err.str();
            EXPECT_NE(err.str().find("Usage: vantoli-cli"), std::string::npos);
            EXPECT_EQ(out.str(), "");
        } else {
            EXPECT_NE(out.str().find("Usage: vantoli-cli diagnose"), std::string::npos);
        }
    }
}

// This runs the built binary through the shell. std::system and pclose return a wait status, which
// WIFEXITED and WEXITSTATUS decode.
TEST(CliCommandLine, TheProgramReturnsTheStatus)
{
    const std::string program = VANTOLI_CLI_PROGRAM;
    int raw = std::system((program + " frobnicate 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2);

    // On this machine: whatever it finds, it reports and ends normally.
    FILE* pipe = ::popen((program + " diagnose").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[512];
    // Reads until fread returns 0 at end of output.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, n);
    raw = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(raw));
    // Either 0 or 1 is accepted, because the devices and rules on the test machine are unknown.
    EXPECT_LE(WEXITSTATUS(raw), 1) << text;
    // A match of rfind at position 0 means the output begins with this heading.
    EXPECT_EQ(text.rfind("Supported devices present:\n", 0), 0u) << text;
    EXPECT_NE(text.find(std::string("\n  Qt ") + qVersion()), std::string::npos) << text;
}
