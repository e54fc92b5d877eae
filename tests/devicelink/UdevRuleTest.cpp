// The udev rule grants exactly the vendor and product ids of the interface
// table, through uaccess only, and sorts before the rule that applies uaccess.
#include "TestSupport.h"

#include "devices/DeviceTables.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>


// The test reads the packaged rules file and compares every vendor/product pair it grants with the
// interface table.
TEST(UdevRule, GrantsExactlyTheInterfaceTableThroughUaccess)
{
    const std::string name = "70-vantoli.rules";
    EXPECT_LT(std::stoi(name.substr(0, 2)), 73) << "uaccess is applied by 73-seat-late.rules";
    const std::string text = ReadFileBytes(std::string(VANTOLI_SOURCE_DIR) + "/packaging/" + name);
    ASSERT_FALSE(text.empty());

    // Each rule line must match this exact form: hidraw only, lowercase four-digit hex ids, and
    // nothing added besides the uaccess tag.
    const std::regex rule(R"re(^SUBSYSTEM=="hidraw", ATTRS\{idVendor\}=="([0-9a-f]{4})", )re"
                          R"re(ATTRS\{idProduct\}=="([0-9a-f]{4})", TAG\+="uaccess"$)re");
    std::set<std::pair<uint16_t, uint16_t>> granted;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Blank lines and comment lines are skipped.
        if (line.empty() || line[0] == '#')
            continue;
        SCOPED_TRACE(line);
        EXPECT_EQ(line.find("MODE"), std::string::npos);
        EXPECT_EQ(line.find("GROUP"), std::string::npos);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, rule)) << "every rule names one vendor and product and only tags uaccess";
        // The two captured ids are parsed as hex into a vendor/product pair.
        granted.insert({static_cast<uint16_t>(std::stoul(m[1], nullptr, 16)),
                        static_cast<uint16_t>(std::stoul(m[2], nullptr, 16))});
    }
    std::set<std::pair<uint16_t, uint16_t>> table;
    for (const SInterfaceRow& row : DeviceTables::InterfaceTable)
        table.insert({row.vendorId, row.productId});
    // The two sets must be equal, so every table pair is granted and nothing else is. Duplicates
    // on either side collapse.
    EXPECT_EQ(granted, table);
}
