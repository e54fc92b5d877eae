// CHidDevice on the sim backend: paths, enumeration, opening and sharing,
// report I/O with time-outs, vanishing devices, input filtering, and the
// descriptor parser with report unpacking.
#include "ScriptedDevice.h"
#include "TestDescriptors.h"

#include "devicelink/HidDevice.h"
#include "devicelink/HidReportDescriptor.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <chrono>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// A 64-byte report with report id 4 in byte 0 and the code in byte 3, all other bytes zero.
std::vector<uint8_t> VendorReport(uint8_t code)
{
    std::vector<uint8_t> r(64, 0);
    r[0] = 4;
    r[3] = code;
    return r;
}

} // namespace

TEST(HidPath, MarkersAreReadAsHexInAnyCase)
{
    // vid, pid, mi and col are what each path must yield, with 0 standing for an absent marker.
    struct Case {
        const wchar_t* path;
        uint16_t vid, pid, mi, col;
    };
    // The cases cover lower- and upper-case device paths, hidraw and sim paths with markers
    // appended, a sim path without a col marker, a path with no markers, one with only some
    // markers, and the empty string.
    const Case cases[] = {
        {L"\\\\?\\hid#vid_320f&pid_5055&mi_01&col04#7&1a2b&0&0003#{4d1e55b2}", 0x320F, 0x5055, 1, 4},
        {L"\\\\?\\HID#VID_320F&PID_5055&MI_01&COL04#x", 0x320F, 0x5055, 1, 4},
        {L"/dev/hidraw3#vid_320f&pid_5055&mi_01&col04", 0x320F, 0x5055, 1, 4},
        {L"sim:/dev/hidraw-sim2#vid_0c76&pid_1630&mi_03", 0x0C76, 0x1630, 3, 0},
        {L"/dev/hidraw0", 0, 0, 0, 0},
        {L"pid_5055&mi_01", 0, 0x5055, 1, 0},
        {L"", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The path is narrowed one character at a time, which is enough for these ASCII paths, to
        // label a failing case.
        SCOPED_TRACE(std::string(c.path, c.path + std::wcslen(c.path)));
        EXPECT_EQ(GetVidFromPath(c.path), c.vid);
        EXPECT_EQ(GetPidFromPath(c.path), c.pid);
        EXPECT_EQ(GetInterfaceFromPath(c.path), c.mi);
        EXPECT_EQ(GetCollectionFromPath(c.path), c.col);
    }
}

TEST(HidReportDescriptor, KeyboardInterfaceHasFourCollectionsWithTheirReports)
{
    CHidReportDescriptor d;
    const auto bytes = testdesc::KeyboardInterface1();
    ASSERT_TRUE(d.Parse(bytes.data(), bytes.size()));
    // Collections are indexed from 0 in descriptor order, so index 2 is the third collection and
    // index 3 the fourth.
    ASSERT_EQ(d.Collections().size(), 4u);
    EXPECT_TRUE(d.Numbered());
    const SHidCaps& consumer = d.Collections()[2]->caps;
    EXPECT_EQ(consumer.usagePage, 0x000C);
    EXPECT_EQ(consumer.usage, 0x01);
    EXPECT_EQ(consumer.InputReportByteLength(), 3);
    const SHidCaps& vendor = d.Collections()[3]->caps;
    EXPECT_EQ(vendor.usagePage, 0xFF1C);
    EXPECT_EQ(vendor.usage, 0x92);
    EXPECT_EQ(vendor.InputReportByteLength(), 64);
    EXPECT_EQ(vendor.OutputReportByteLength(), 64);
    EXPECT_EQ(vendor.FeatureReportByteLength(), 0);
    // CollectionOfInputReport maps an input report id to the index of the collection that owns it,
    // or -1 when none does.
    EXPECT_EQ(d.CollectionOfInputReport(4), 3);
    EXPECT_EQ(d.CollectionOfInputReport(3), 2);
    EXPECT_EQ(d.CollectionOfInputReport(9), -1);
    // Modifier bits are one button run; the key selectors one array.
    const auto& keys = d.Collections()[1]->buttonCaps[0];
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_FALSE(keys[0].isArray);
    EXPECT_EQ(keys[0].usageMin, 0xE0);
    EXPECT_EQ(keys[0].usageMax, 0xE7);
    EXPECT_TRUE(keys[1].isArray);
    EXPECT_EQ(keys[1].reportCount, 5);
    // The limit adds up the page's fields: eight modifier usages 0xE0-0xE7 plus five array slots
    // gives 13.
    EXPECT_EQ(HidPMaxUsageListLength(EHidReportType::Input, 0x07, d.Collections()[1].get()), 13u);
}

TEST(HidReportDescriptor, FieldsPastAShortUsageRangeTakeItsLastUsage)
{
    // A vendor feature report of four bytes named by the range 0x21-0x22 only,
    // and four one-bit buttons named by 1-2: the fields past each range take its last usage.
    const std::vector<uint8_t> bytes = {
        0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x05,
        0x19, 0x21, 0x29, 0x22, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x04, 0xB1, 0x02,
        0x19, 0x01, 0x29, 0x02, 0x25, 0x01, 0x75, 0x01, 0x95, 0x04, 0xB1, 0x02,
        0x75, 0x04, 0x95, 0x01, 0xB1, 0x01, 0xC0};
    CHidReportDescriptor d;
    ASSERT_TRUE(d.Parse(bytes.data(), bytes.size()));
    ASSERT_EQ(d.Collections().size(), 1u);
    // The single collection's parsed data, which the HidP functions below take in place of an open
    // device.
    const SHidPreparsedData* p = d.Collections()[0].get();
    const auto& values = p->valueCaps[ReportTypeIndex(EHidReportType::Feature)];
    ASSERT_EQ(values.size(), 2u);
    EXPECT_TRUE(values[0].isRange);
    EXPECT_EQ(values[0].usageMin, 0x21);
    EXPECT_EQ(values[0].usageMax, 0x22);
    // Only two of the four bytes have usages of their own, so the range field covers bits 8-23
    // after the id byte; the other two bytes form a second field, named by the range's last usage,
    // at bit 24.
    EXPECT_EQ(values[0].reportCount, 2);
    EXPECT_EQ(values[0].bitPosition, 8u);
    EXPECT_FALSE(values[1].isRange);
    EXPECT_EQ(values[1].usageMin, 0x22);
    EXPECT_EQ(values[1].reportCount, 2);
    EXPECT_EQ(values[1].bitPosition, 24u);

    // Byte 0 is report id 5, bytes 1-4 are the four value bytes, and the low four bits of the last
    // byte set all four one-bit buttons.
    const uint8_t report[6] = {5, 0x10, 0x20, 0x30, 0x40, 0x0F};
    uint32_t v = 0;
    // Usage 0x22 matches the range field's second slot before the later field, so the value comes
    // from byte 2.
    ASSERT_EQ(HidPGetUsageValue(EHidReportType::Feature, 0xFF00, 0, 0x22, &v, p, report, sizeof report),
              kHidpStatusSuccess);
    EXPECT_EQ(v, 0x20u) << "0x22 names the second byte, not a slot spread over all four";
    EXPECT_EQ(HidPGetUsageValue(EHidReportType::Feature, 0xFF00, 0, 0x23, &v, p, report, sizeof report),
              kHidpStatusUsageNotFound);

    const auto& buttons = p->buttonCaps[ReportTypeIndex(EHidReportType::Feature)];
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].usageMax, 0x02);
    EXPECT_EQ(buttons[0].reportCount, 2);
    EXPECT_EQ(buttons[1].usageMin, 0x02);
    EXPECT_EQ(buttons[1].reportCount, 2);
    uint16_t usages[8] = {};
    uint32_t n = 8;
    // The buttons sit on the 0xFF00 page, so asking for page 0x09 finds no field.
    EXPECT_EQ(HidPGetUsages(EHidReportType::Feature, 0x09, 0, usages, &n, p, report, sizeof report),
              kHidpStatusUsageNotFound);
    // n is an in/out count, so it is set back to the array's room before the second call.
    n = 8;
    ASSERT_EQ(HidPGetUsages(EHidReportType::Feature, 0xFF00, 0, usages, &n, p, report, sizeof report),
              kHidpStatusSuccess);
    ASSERT_EQ(n, 4u);
    // With all four bits set, the first field gives usages 1 and 2, and both buttons of the second
    // field report its single usage, 2.
    EXPECT_EQ(std::vector<uint16_t>(usages, usages + 4), (std::vector<uint16_t>{1, 2, 2, 2}));
}

TEST(HidReportDescriptor, UnnumberedBootKeyboardCountsTheZeroIdByte)
{
    CHidReportDescriptor d;
    const auto bytes = testdesc::KeyboardInterface0();
    ASSERT_TRUE(d.Parse(bytes.data(), bytes.size()));
    ASSERT_EQ(d.Collections().size(), 1u);
    EXPECT_FALSE(d.Numbered());
    // With no report ids the lengths still count a leading zero id byte: 1 plus 8 data bytes gives
    // 9 for input, and 1 plus 1 gives 2 for output.
    EXPECT_EQ(d.Collections()[0]->caps.InputReportByteLength(), 9);
    EXPECT_EQ(d.Collections()[0]->caps.OutputReportByteLength(), 2);
}

TEST(HidReportDescriptor, RefusesTruncatedOversizedAndContradictoryDescriptors)
{
    const auto good = testdesc::KeyboardInterface1();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each case must make Parse fail, and the check below also requires that a failure leaves no
    // collections behind.
    std::vector<Case> cases = {
        {"empty", {}},
        {"item cut inside its data", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x26, 0xFF}},
        {"collection never closed", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}},
        {"end collection without a collection", {0xC0}},
        {"field outside every collection", {0x05, 0x01, 0x09, 0x30, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02}},
        {"report id 0", {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x00, 0xC0}},
        {"numbered and unnumbered reports mixed",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0x85, 0x02,
          0x09, 0x01, 0x81, 0x02, 0xC0}},
        {"one report id in two collections",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0x09, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0,
          0x06, 0x00, 0xFF, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x02, 0x09, 0x01, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0}},
        {"report size above 32 bits",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x01, 0x75, 0x40, 0x95, 0x01, 0x81, 0x02, 0xC0}},
        {"report longer than hidraw carries",
         {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x01, 0x75, 0x08, 0x96, 0x00, 0x20, 0x81, 0x02, 0xC0}},
        {"pop without push", {0xB4}},
        {"long item running past the end", {0xFE, 0x10, 0x00, 0x01}},
        {"usage minimum above maximum",
         {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x19, 0x10, 0x29, 0x01, 0x75, 0x01, 0x95, 0x01, 0x81, 0x02, 0xC0}},
        {"reserved item type", {0x0C}},
        {"truncated keyboard descriptor", std::vector<uint8_t>(good.begin(), good.end() - 3)},
        {"oversized", std::vector<uint8_t>(CHidReportDescriptor::kMaxDescriptorSize + 1, 0x00)},
    };
    std::vector<uint8_t> pushes;
    // 17 pushes are more than the parser's push stack accepts.
    for (int i = 0; i < 17; ++i)
        pushes.push_back(0xA4);
    cases.push_back({"push stack overflow", pushes});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CHidReportDescriptor d;
        EXPECT_FALSE(d.Parse(c.bytes.data(), c.bytes.size()));
        EXPECT_TRUE(d.Collections().empty());
    }
}

TEST(HidDevice, EnumerationWithNothingPresentSucceedsEmpty)
{
    CSimBusInstall sim;
    CHidDevice hid;
    // Before FindDevices the list is empty, so the first call already returns null.
    EXPECT_EQ(hid.GetNextDevicePath(), nullptr);  // never filled
    // Finding nothing still counts as success; only the list stays empty.
    ASSERT_TRUE(hid.FindDevices());
    EXPECT_EQ(hid.GetNextDevicePath(), nullptr);
}

TEST(HidDevice, EnumerationKeepsEveryPathPastTheFirstGrowths)
{
    CSimBusInstall sim;
    std::vector<std::unique_ptr<CScriptedDevice>> devices;
    // Nine interfaces with product ids 0x5000 to 0x5008 give 36 paths for the list to hold.
    for (int i = 0; i < 9; ++i)  // 9 interfaces, 4 collections each: 36 paths
        devices.push_back(std::make_unique<CScriptedDevice>(sim.bus, static_cast<uint16_t>(0x5000 + i)));
    CHidDevice hid;
    ASSERT_TRUE(hid.FindDevices());
    std::vector<std::wstring> seen;
    while (const wchar_t* p = hid.GetNextDevicePath())
        seen.emplace_back(p);
    ASSERT_EQ(seen.size(), 36u);
    for (int i = 0; i < 9; ++i)
        for (int col = 1; col <= 4; ++col)
            EXPECT_NE(std::find(seen.begin(), seen.end(), devices[i]->Path(col)), seen.end());
    // The last path belongs to the last device plugged and to its last collection, so enumeration
    // follows plug order and then collection order.
    EXPECT_EQ(GetPidFromPath(seen[35]), 0x5008);
    EXPECT_EQ(GetCollectionFromPath(seen[35]), 4);
    hid.FreeDeviceList();
    // After FreeDeviceList there is nothing left to iterate, as before FindDevices.
    EXPECT_EQ(hid.GetNextDevicePath(), nullptr);
}

TEST(HidDevice, OpenReadsAttributesCapsAndPathNumbers)
{
    CSimBusInstall sim;
    CScriptedDevice dev(sim.bus);
    CHidDevice hid;
    // Path(4) names the device's fourth collection, the one on usage page 0xFF1C checked below.
    ASSERT_TRUE(hid.Open(dev.Path(4), true, true, true, false));
    EXPECT_EQ(hid.Attributes().vendorId, 0x320F);
    EXPECT_EQ(hid.Attributes().productId, 0x5055);
    EXPECT_EQ(hid.Attributes().versionNumber, 0x0102);
    EXPECT_EQ(hid.Caps().usagePage, 0xFF1C);
    EXPECT_EQ(hid.Caps().usage, 0x92);
    EXPECT_EQ(hid.InterfaceNumber(), 1);
    EXPECT_EQ(hid.CollectionNumber(), 4);
    // The input report buffer is sized by the collection's input report length, 64 here.
    EXPECT_EQ(hid.ReportBuffer(EHidReportType::Input).size(), 64u);
    EXPECT_EQ(hid.Data(EHidReportType::Input).size(), 1u);  // one value usage covering 63 bytes

    // The headset's only collection has no &col marker.
    CScriptedDevice headset(sim.bus, 0x1630, testdesc::HeadsetInterface3(), 3);
    // An interface with a single collection gets one path with no col marker, so CollectionNumber
    // reads 0.
    ASSERT_EQ(sim.bus.Paths(headset.Id()).size(), 1u);
    EXPECT_EQ(sim.bus.Paths(headset.Id())[0].find(L"&col"), std::wstring::npos);
    // Opening an already open CHidDevice closes its earlier handle first, which the first device's
    // handle count of 0 confirms.
    ASSERT_TRUE(hid.Open(headset.Path(0), true, false, true, false));  // closes the first
    EXPECT_EQ(hid.InterfaceNumber(), 3);
    EXPECT_EQ(hid.CollectionNumber(), 0);
    EXPECT_EQ(hid.Caps().usagePage, 0x000C);
    EXPECT_EQ(sim.bus.OpenHandleCount(dev.Id()), 0);
}

TEST(HidDevice, AccessAndSharingFollowTheOpenOptions)
{
    CSimBusInstall sim;
    CScriptedDevice dev(sim.bus);
    const std::wstring path = dev.Path(4);
    const auto request = VendorReport(0x01);

    CHidDevice readOnly;
    // The second flag asks for write access; without it WriteReport fails before anything reaches
    // the device.
    ASSERT_TRUE(readOnly.Open(path, true, false, true, false));
    EXPECT_FALSE(readOnly.WriteReport(request.data(), 64, nullptr, 100));
    EXPECT_EQ(dev.ReceivedCount(), 0u);

    CHidDevice exclusive, writer, reader;
    // The last flag asks for exclusive use: it bars further writers on the same collection, while
    // readers may still open it.
    ASSERT_TRUE(exclusive.Open(path, true, true, true, true));
    EXPECT_FALSE(writer.Open(path, true, true, true, false)) << "exclusive refuses a second writer";
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_TRUE(reader.Open(path, true, false, true, false)) << "readers are still shared";
    // Another collection of the same interface is another device.
    EXPECT_TRUE(writer.Open(dev.Path(3), true, true, true, false));
    exclusive.Close();
    EXPECT_TRUE(writer.Open(path, true, true, true, false));
    // Exclusivity is checked in both directions: while a writer is open, an exclusive open fails.
    EXPECT_FALSE(exclusive.Open(path, true, true, true, true)) << "an open writer refuses an exclusive opener";
}

TEST(HidDevice, ReadTimesOutOnASilentInterfaceWithNothingCopied)
{
    CSimBusInstall sim;
    CScriptedDevice dev(sim.bus);
    CHidDevice hid;
    ASSERT_TRUE(hid.Open(dev.Path(4), true, true, true, false));
    uint8_t buffer[64];
    std::memset(buffer, 0x5A, sizeof buffer);
    // got and the buffer start with sentinel values, so the test can see that a timed-out read
    // sets got to 0 and copies nothing.
    uint32_t got = 99;
    const auto start = Clock::now();
    EXPECT_FALSE(hid.ReadReport(buffer, 64, &got, 150));
    EXPECT_GE(MsSince(start), 150);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(buffer[0], 0x5A);
}

TEST(HidDevice, WriteTimesOutWhenTheDeviceStallsAndStopsWhenUnplugged)
{
    CSimBusInstall sim;
    CScriptedDevice dev(sim.bus);
    CHidDevice hid;
    ASSERT_TRUE(hid.Open(dev.Path(4), true, true, true, false));
    const auto request = VendorReport(0x01);
    // kInfinite makes the bus hold every write, so WriteReport must give up at its own 120 ms
    // time-out with nothing delivered.
    sim.bus.SetWriteDelay(dev.Id(), kInfinite);
    uint32_t written = 7;
    const auto start = Clock::now();
    EXPECT_FALSE(hid.WriteReport(request.data(), 64, &written, 120));
    EXPECT_GE(MsSince(start), 120);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(dev.ReceivedCount(), 0u);

    // A 20 ms delay is well inside the 1000 ms time-out, so this write completes and reports all
    // 64 bytes.
    sim.bus.SetWriteDelay(dev.Id(), 20);  // slow but inside the time-out
    EXPECT_TRUE(hid.WriteReport(request.data(), 64, &written, 1000));
    EXPECT_EQ(written, 64u);
    EXPECT_EQ(dev.ReceivedCount(), 1u);
}

TEST(HidDevice, OpenOfAVanishedPathFailsAndCloseIsHarmless)
{
    CSimBusInstall sim;
    std::wstring path;
    {
        // Destroying the scripted device at the end of the block removes it, so path no longer
        // leads to a device.
        CScriptedDevice gone(sim.bus);
        path = gone.Path(4);
    }
    CHidDevice hid;
    EXPECT_FALSE(hid.Open(path, true, true, true, false));
    EXPECT_FALSE(hid.IsOpen());
    hid.Close();
    hid.Close();
    // Neither an unknown sim node nor a hidraw path outside any device can be opened.
    EXPECT_FALSE(hid.Open(L"sim:/dev/hidraw-sim999#vid_320f&pid_5055&mi_01&col04", true, true, true, false));
    EXPECT_FALSE(hid.Open(L"/nowhere/hidraw0", true, true, true, false));
    uint8_t buffer[64] = {};
    // Reads and writes on a handle that never opened fail at once, even with null count pointers.
    EXPECT_FALSE(hid.ReadReport(buffer, 64, nullptr, 0));
    EXPECT_FALSE(hid.WriteReport(buffer, 64, nullptr, 0));
}

TEST(HidDevice, AVanishedDeviceFailsPendingAndLaterIoAtOnce)
{
    CSimBusInstall sim;
    auto dev = std::make_unique<CScriptedDevice>(sim.bus);
    CHidDevice hid;
    ASSERT_TRUE(hid.Open(dev->Path(4), true, true, true, false));
    // From now on the device accepts each request and then disappears.
    dev->SetDefaultRule({CScriptedDevice::EReply::Vanish, 0});
    const auto request = VendorReport(0x01);
    EXPECT_TRUE(hid.WriteReport(request.data(), 64, nullptr, 1000));  // it vanished after taking it
    uint8_t reply[64];
    const auto start = Clock::now();
    // Both calls use kInfinite, so finishing in under a second shows that removal ends pending and
    // later I/O instead of letting it wait.
    EXPECT_FALSE(hid.ReadReport(reply, 64, nullptr, kInfinite));
    EXPECT_FALSE(hid.WriteReport(request.data(), 64, nullptr, kInfinite));
    EXPECT_LT(MsSince(start), 1000);
}

TEST(HidDevice, ReaderSeesOnlyItsCollectionAndAtMost64QueuedReports)
{
    CSimBusInstall sim;
    CScriptedDevice dev(sim.bus);
    CHidDevice vendor, consumer;
    ASSERT_TRUE(vendor.Open(dev.Path(4), true, true, true, false));
    ASSERT_TRUE(consumer.Open(dev.Path(3), true, false, true, false));
    const uint8_t key[3] = {3, 0xE9, 0x00};
    // 100 reports with id 3 go to the consumer collection before the single id 4 reply; the bus
    // refuses id 9, which no collection owns.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(sim.bus.PushInput(dev.Id(), key, sizeof key));
    auto reply = VendorReport(0x07);
    ASSERT_TRUE(sim.bus.PushInput(dev.Id(), reply.data(), reply.size()));
    EXPECT_FALSE(sim.bus.PushInput(dev.Id(), std::vector<uint8_t>{9, 1}.data(), 2)) << "no collection owns id 9";

    uint8_t buffer[64];
    uint32_t got = 0;
    // Queues are kept per handle and collection, so the reply can be read at once even behind the
    // 100 consumer reports.
    ASSERT_TRUE(vendor.ReadReport(buffer, 64, &got, 0)) << "consumer reports never crowd out a reply";
    EXPECT_EQ(got, 64u);
    EXPECT_EQ(buffer[3], 0x07);
    EXPECT_FALSE(vendor.ReadReport(buffer, 64, &got, 0));

    int consumerReports = 0;
    while (consumer.ReadReport(buffer, 64, &got, 0)) {
        EXPECT_EQ(got, 3u);
        EXPECT_EQ(buffer[0], 3);
        ++consumerReports;
    }
    // The consumer handle keeps the first 64 of the 100 reports and drops the rest.
    EXPECT_EQ(consumerReports, 64) << "a full handle queue drops new reports";
}

TEST(HidDevice, UnpackReportFillsButtonAndValueRecords)
{
    CSimBusInstall sim;
    CScriptedDevice mouse(sim.bus, 0x221C, testdesc::MouseInterface0(), 0);
    CHidDevice hid;
    ASSERT_TRUE(hid.Open(mouse.Path(0), true, false, true, false));
    // 7 bytes: the id byte plus the six data bytes of the report below.
    ASSERT_EQ(hid.Caps().InputReportByteLength(), 7);
    auto& records = hid.Data(EHidReportType::Input);
    ASSERT_EQ(records.size(), 4u);  // buttons 1-5; X; Y; wheel
    ASSERT_TRUE(records[0].isButton);
    EXPECT_EQ(records[0].maxUsageListLength, 5u);

    // Buttons 1 and 3, X = -2, Y = 300, wheel = -1.
    const uint8_t report[7] = {5, 0x05, 0xFE, 0xFF, 0x2C, 0x01, 0xFF};
    ASSERT_TRUE(sim.bus.PushInput(mouse.Id(), report, sizeof report));
    uint8_t buffer[7];
    uint32_t got = 0;
    // The report goes through the bus and ReadReport, so the bytes that get unpacked are the ones
    // a reader actually receives.
    ASSERT_TRUE(hid.ReadReport(buffer, sizeof buffer, &got, 1000));
    // UnpackReport fills each record in place: button usages into usages, values into rawValue and
    // scaledValue, plus status and isSet per record.
    ASSERT_TRUE(hid.UnpackReport(buffer, got, EHidReportType::Input, records.data(),
                                 static_cast<uint32_t>(records.size()), hid.PreparsedData()));
    EXPECT_TRUE(records[0].isSet);
    EXPECT_EQ(records[0].usages[0], 1);
    EXPECT_EQ(records[0].usages[1], 3);
    // Unused slots in a button record's usage list are zero.
    EXPECT_EQ(records[0].usages[2], 0);
    struct Want {
        uint16_t usage;
        uint32_t raw;
        int32_t scaled;
    };
    // raw keeps the field's unsigned bits, 0xFFFE for X, while scaled is the signed value, -2.
    const Want wants[] = {{0x30, 0xFFFE, -2}, {0x31, 300, 300}, {0x38, 0xFF, -1}};
    for (size_t i = 0; i < 3; ++i) {
        const SHidData& d = records[1 + i];
        EXPECT_FALSE(d.isButton);
        EXPECT_EQ(d.usage, wants[i].usage);
        EXPECT_EQ(d.rawValue, wants[i].raw);
        EXPECT_EQ(d.scaledValue, wants[i].scaled);
        EXPECT_EQ(d.status, kHidpStatusSuccess);
        EXPECT_TRUE(d.isSet);
    }

    // A report of the wrong length cannot be read: the value records fail.
    for (auto& d : records)
        d.isSet = false;
    // Five bytes is shorter than the 7-byte report, so the call fails and marks the records with
    // InvalidReportLength.
    EXPECT_FALSE(hid.UnpackReport(report, 5, EHidReportType::Input, records.data(),
                                  static_cast<uint32_t>(records.size()), hid.PreparsedData()));
    EXPECT_EQ(records[0].status, kHidpStatusInvalidReportLength);
    // A report of another id touches nothing.
    const uint8_t other[7] = {6, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (auto& d : records)
        d.isSet = false;
    EXPECT_TRUE(hid.UnpackReport(other, 7, EHidReportType::Input, records.data(),
                                 static_cast<uint32_t>(records.size()), hid.PreparsedData()));
    for (const auto& d : records)
        EXPECT_FALSE(d.isSet);
}

TEST(HidDevice, UnpackReportKeepsArrayUsagesWithinEachRecord)
{
    CSimBusInstall sim;
    CScriptedDevice dev(sim.bus);
    CHidDevice hid;
    // Path(2) is the second collection, whose input report holds the modifier bits and the key
    // array checked below.
    ASSERT_TRUE(hid.Open(dev.Path(2), true, false, true, false));
    auto& records = hid.Data(EHidReportType::Input);
    ASSERT_EQ(records.size(), 2u);  // modifiers 0xE0-0xE7; key array 0x00-0xFF
    // Left shift and right alt held; keys A, B and an empty slot.
    const uint8_t report[8] = {2, 0x42, 0x00, 0x04, 0x05, 0x00, 0x00, 0x00};
    ASSERT_TRUE(hid.UnpackReport(report, sizeof report, EHidReportType::Input, records.data(), 2,
                                 hid.PreparsedData()));
    // records[0] lists only usages within 0xE0-0xE7, so the keys are left out of it.
    EXPECT_EQ(records[0].usages[0], 0xE1);
    EXPECT_EQ(records[0].usages[1], 0xE6);
    EXPECT_EQ(records[0].usages[2], 0) << "keys outside the record's range are left out";
    // The array record's range, 0x00-0xFF, also covers the modifiers, so it holds all four usages
    // in order.
    EXPECT_EQ(records[1].usages[0], 0xE1) << "the array record sees the page's usages in range";
    EXPECT_EQ(records[1].usages[1], 0xE6);
    EXPECT_EQ(records[1].usages[2], 0x04);
    EXPECT_EQ(records[1].usages[3], 0x05);
    EXPECT_EQ(records[1].usages[4], 0);
}

TEST(HidDevice, AShortReportOfTheCollectionIsReadZeroPaddedAndUnpacks)
{
    // The headset's consumer collection: volume keys in report 1 (2 bytes),
    // vendor reports in report 4 (64 bytes).
    CSimBusInstall sim;
    CScriptedDevice headset(sim.bus, 0x1630, testdesc::HeadsetInterface3(), 3);
    CHidDevice hid;
    ASSERT_TRUE(hid.Open(headset.Path(0), true, false, true, false));
    // The collection's input length is that of its longest input report, the 64-byte report 4, so
    // shorter reports are padded to it.
    ASSERT_EQ(hid.Caps().InputReportByteLength(), 64);
    const uint8_t volumeUp[2] = {1, 0x01};
    ASSERT_TRUE(sim.bus.PushInput(headset.Id(), volumeUp, sizeof volumeUp));
    uint8_t buffer[64];
    // The 0xEE fill shows that every byte past the 2 received is written as zero, not left as it
    // was.
    std::memset(buffer, 0xEE, sizeof buffer);
    uint32_t got = 0;
    ASSERT_TRUE(hid.ReadReport(buffer, sizeof buffer, &got, 1000));
    ASSERT_EQ(got, 64u);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[1], 0x01);
    for (size_t i = 2; i < sizeof buffer; ++i)
        ASSERT_EQ(buffer[i], 0) << "byte " << i;
    auto& records = hid.Data(EHidReportType::Input);
    ASSERT_TRUE(hid.UnpackReport(buffer, got, EHidReportType::Input, records.data(),
                                 static_cast<uint32_t>(records.size()), hid.PreparsedData()));
    bool seen = false;
    // Records for the collection's other reports may stay unset; only set button records for
    // report 1 are checked.
    for (const SHidData& d : records)
        if (d.isButton && d.reportId == 1 && d.isSet) {
            EXPECT_EQ(d.status, kHidpStatusSuccess);
            seen = seen || (!d.usages.empty() && d.usages[0] == 0xE9);
        }
    EXPECT_TRUE(seen) << "volume up is the first usage of report 1";

    // A caller's buffer shorter than the collection's length still gets what fits.
    ASSERT_TRUE(sim.bus.PushInput(headset.Id(), volumeUp, sizeof volumeUp));
    // With an 8-byte buffer the read copies 8 bytes, zero padding included, and reports 8.
    uint8_t small[8];
    ASSERT_TRUE(hid.ReadReport(small, sizeof small, &got, 1000));
    EXPECT_EQ(got, 8u);
    EXPECT_EQ(small[1], 0x01);
    EXPECT_EQ(small[7], 0);
}

namespace {

// One 32-bit value in report 1 whose logical and physical ranges are both the
// whole signed 32-bit range: scaling is the identity, but its intermediate
// product needs more than 64 bits.
std::vector<uint8_t> WideValueDescriptor()
{
    return {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x09, 0x02,
            0x17, 0x00, 0x00, 0x00, 0x80, 0x27, 0xFF, 0xFF, 0xFF, 0x7F,
            0x37, 0x00, 0x00, 0x00, 0x80, 0x47, 0xFF, 0xFF, 0xFF, 0x7F,
            0x75, 0x20, 0x95, 0x01, 0x81, 0x02, 0xC0};
}

} // namespace

TEST(HidDevice, ScalingA32BitValueWithTheWidestRangesIsExact)
{
    CSimBusInstall sim;
    CScriptedDevice dev(sim.bus, 0x5055, WideValueDescriptor(), 1);
    CHidDevice hid;
    ASSERT_TRUE(hid.Open(dev.Path(0), true, false, true, false));
    auto& records = hid.Data(EHidReportType::Input);
    ASSERT_EQ(records.size(), 1u);
    // Both ends of the range and the values next to them produce the largest intermediate
    // products.
    for (const int32_t value : {INT32_MIN, INT32_MIN + 1, -1, 0, 1000, INT32_MAX - 1, INT32_MAX}) {
        SCOPED_TRACE(value);
        const uint32_t raw = static_cast<uint32_t>(value);
        // The raw bits are packed little-endian after report id 1.
        const uint8_t report[5] = {1, static_cast<uint8_t>(raw), static_cast<uint8_t>(raw >> 8),
                                   static_cast<uint8_t>(raw >> 16), static_cast<uint8_t>(raw >> 24)};
        ASSERT_TRUE(hid.UnpackReport(report, sizeof report, EHidReportType::Input, records.data(), 1,
                                     hid.PreparsedData()));
        EXPECT_EQ(records[0].status, kHidpStatusSuccess);
        EXPECT_EQ(records[0].rawValue, raw);
        // Identical logical and physical ranges make scaling the identity, so scaled must equal
        // value, although the range width 2^32-1 squared exceeds INT64_MAX.
        EXPECT_EQ(records[0].scaledValue, value);
    }
}
