// The hidraw backend on a fake sysfs tree with socket pairs for the nodes:
// enumeration into per-collection paths, opening by path, report I/O with the
// collection filter, unnumbered reports, time-outs, vanishing nodes, sharing.
#include "FakeHidraw.h"
#include "TestDescriptors.h"

#include "devicelink/HidDevice.h"
#include "devices/DeviceTables.h"
#include "platform/StringConv.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;

// The fake tree installed as the only backend while it lives.
class HidrawTest : public ::testing::Test {
protected:
    // The fixture makes the fake tree the only backend: the fake's backend replaces the hidraw one
    // and the sim backend is cleared. Both previous pointers are kept for the destructor. `fake`
    // is declared before the two saved pointers, so it is built before this initializer list takes
    // its address.
    HidrawTest()
        : m_prevRaw(InstallHidrawBackend(&fake.Backend()))
        , m_prevSim(InstallSimHidBackend(nullptr))
    {
        // Nodes 0 and 1 are two interfaces of one product, and node 2 is a different vendor on
        // interface 3. Node 10 leaves a gap in the numbering. The fourth argument shows up as the
        // mi_ marker in the paths the enumeration test expects.
        fake.AddNode(0, 0x320F, 0x5055, 0, testdesc::KeyboardInterface0());
        fake.AddNode(1, 0x320F, 0x5055, 1, testdesc::KeyboardInterface1());
        fake.AddNode(2, 0x0C76, 0x1630, 3, testdesc::HeadsetInterface3());
        fake.AddNode(10, 0x320F, 0x221C, 0, testdesc::MouseInterface0());
    }
    // Puts back both saved backends so later tests find them as they were.
    ~HidrawTest() override
    {
        InstallHidrawBackend(m_prevRaw);
        InstallSimHidBackend(m_prevSim);
    }

    // Builds a 64-byte vendor request: report id 4 in byte 0, the command code in byte 3, and
    // `fill` everywhere else. For example, Vendor(0x01, 0x33) gives 04 33 33 01 33 … 33.
    std::vector<uint8_t> Vendor(uint8_t code, uint8_t fill = 0)
    {
        std::vector<uint8_t> r(64, fill);
        r[0] = 4;
        r[3] = code;
        return r;
    }

    CFakeHidraw fake;

private:
    IHidBackend* m_prevRaw;
    IHidBackend* m_prevSim;
};

} // namespace

// Two nodes must be left out of enumeration. Node 3 has a complete uevent but a descriptor that
// stops after three bytes. Node 4 has a usable descriptor but no HID_ID line.
TEST_F(HidrawTest, EnumerationGivesOnePathPerCollectionAndSkipsBrokenNodes)
{
    fake.AddRawNode(3, "HID_ID=0003:0000320F:00005055\nHID_PHYS=usb-1/input2\n", {0x05, 0x01, 0xA1});
    fake.AddRawNode(4, "HID_NAME=no id\n", testdesc::KeyboardInterface1());
    CHidDevice hid;
    ASSERT_TRUE(hid.FindDevices());
    std::vector<std::wstring> paths;
    while (const wchar_t* p = hid.GetNextDevicePath())
        paths.emplace_back(p);
    // An interface with several top-level collections gets one path per collection, marked &col01
    // to &col04. An interface with a single collection gets no col marker. The order is exact:
    // nodes ascend numerically, so node 10 comes after node 2.
    const std::vector<std::wstring> expected = {
        fake.Path(0, "#vid_320f&pid_5055&mi_00"),
        fake.Path(1, "#vid_320f&pid_5055&mi_01&col01"),
        fake.Path(1, "#vid_320f&pid_5055&mi_01&col02"),
        fake.Path(1, "#vid_320f&pid_5055&mi_01&col03"),
        fake.Path(1, "#vid_320f&pid_5055&mi_01&col04"),
        fake.Path(2, "#vid_0c76&pid_1630&mi_03"),
        fake.Path(10, "#vid_320f&pid_221c&mi_00"),
    };
    EXPECT_EQ(paths, expected);
}

// Each distinct vendor/product pair in the table becomes its own node. Rows sharing a pair must
// then each find exactly one matching path.
TEST(HidrawInterfaceTable, EveryRowIsFoundAsOnePathWithItsUsages)
{
    // Every supported product laid out as the interface table describes it:
    // vendor interface 1 of the keyboard, mouse, receivers and mousepad with
    // consumer control at &col03 and commands at &col04; the headset's interface 3.
    CFakeHidraw fake;
    IHidBackend* prevRaw = InstallHidrawBackend(&fake.Backend());
    IHidBackend* prevSim = InstallSimHidBackend(nullptr);
    std::set<std::pair<uint16_t, uint16_t>> products;
    for (const SInterfaceRow& row : DeviceTables::InterfaceTable)
        if (products.insert({row.vendorId, row.productId}).second) {
            // This is read after the insert, so the first pair gets node 1, the next node 2, and
            // so on.
            const int node = static_cast<int>(products.size());
            if (row.vendorId == 0x0C76)
                fake.AddNode(node, row.vendorId, row.productId, 3, testdesc::HeadsetInterface3());
            else
                fake.AddNode(node, row.vendorId, row.productId, 1, testdesc::KeyboardInterface1());
        }
    CHidDevice scan, probe;
    ASSERT_TRUE(scan.FindDevices());
    std::vector<std::wstring> paths;
    while (const wchar_t* p = scan.GetNextDevicePath())
        paths.emplace_back(p);
    for (const SInterfaceRow& row : DeviceTables::InterfaceTable) {
        SCOPED_TRACE(testing::Message() << std::hex << row.productId << " col " << row.collection);
        int matches = 0;
        for (const std::wstring& path : paths) {
            if (GetVidFromPath(path) != row.vendorId || GetPidFromPath(path) != row.productId
                || GetInterfaceFromPath(path) != row.interfaceNumber || GetCollectionFromPath(path) != row.collection)
                continue;
            ++matches;
            // The probe is opened with read access but no write access, just to read attributes
            // and caps.
            ASSERT_TRUE(probe.Open(path, true, false, true, false));
            EXPECT_EQ(probe.Attributes().vendorId, row.vendorId);
            EXPECT_EQ(probe.Attributes().productId, row.productId);
            EXPECT_EQ(probe.Caps().usagePage, row.usagePage);
            EXPECT_EQ(probe.Caps().usage, row.usage);
            // Vendor rows must take 64-byte output reports, the size the vendor requests use.
            if (row.role == DeviceTables::kRoleVendor)
                EXPECT_EQ(probe.Caps().OutputReportByteLength(), 64);
            probe.Close();
        }
        // Zero matches means the collection is missing; two means it was listed twice.
        EXPECT_EQ(matches, 1);
    }
    InstallHidrawBackend(prevRaw);
    InstallSimHidBackend(prevSim);
}

TEST_F(HidrawTest, MissingSysfsRootIsAnEmptyListNotAFailure)
{
    // The sysfs root points at a path that does not exist, while the dev root stays valid.
    CHidrawBackend::SConfig config;
    config.sysfsRoot = fake.SysfsRoot() + "/nothing-here";
    config.devRoot = fake.DevRoot();
    CHidrawBackend empty(config);
    InstallHidrawBackend(&empty);
    CHidDevice hid;
    EXPECT_TRUE(hid.FindDevices());
    EXPECT_EQ(hid.GetNextDevicePath(), nullptr);
    // `empty` is destroyed when the test body ends, before the fixture destructor runs.
    // Reinstalling the fake's backend keeps a dangling backend from staying installed in between.
    InstallHidrawBackend(&fake.Backend());
}

TEST_F(HidrawTest, OpenRefusesPathsThatDoNotNameThisDevice)
{
    CHidDevice hid;
    const char* bad[] = {
        "#vid_320f&pid_9999&mi_01&col04",  // the node now belongs to another device
        "#vid_320f&pid_5055&mi_01&col05",  // no fifth collection
        "#vid_320f&pid_5055&mi_01",        // several collections, none named
    };
    for (const char* markers : bad)
        EXPECT_FALSE(hid.Open(fake.Path(1, markers), true, true, true, false)) << markers;
    // Node 2 has a single collection, so a &col01 marker names nothing there.
    EXPECT_FALSE(hid.Open(fake.Path(2, "#vid_0c76&pid_1630&mi_03&col01"), true, true, true, false));
    // A path that climbs from hidraw1 to hidraw2 through ".." is refused.
    EXPECT_FALSE(hid.Open(FromUtf8(fake.DevRoot() + "/hidraw1/../hidraw2#vid_0c76&pid_1630&mi_03"), true, true, true,
                          false));
    // Node 7 was never added.
    EXPECT_FALSE(hid.Open(fake.Path(7, "#vid_320f&pid_5055&mi_01&col04"), true, true, true, false));
    // Every refusal involving node 1 must be decided without opening the node.
    EXPECT_EQ(fake.OpenCount(1), 0);
}

TEST_F(HidrawTest, ReportsTravelWholeAndEachReaderKeepsItsCollection)
{
    // Both handles share node 1. The col04 handle reads and writes vendor reports; the col03
    // handle only reads.
    CHidDevice vendor, consumer;
    ASSERT_TRUE(vendor.Open(fake.Path(1, "#vid_320f&pid_5055&mi_01&col04"), true, true, true, false));
    ASSERT_TRUE(consumer.Open(fake.Path(1, "#vid_320f&pid_5055&mi_01&col03"), true, false, true, false));

    const auto request = Vendor(0x01, 0x33);
    uint32_t written = 0;
    ASSERT_TRUE(vendor.WriteReport(request.data(), 64, &written, 1000));
    EXPECT_EQ(written, 64u);
    EXPECT_EQ(fake.ReceiveOutput(1, 1000), request) << "the device sees the report id as byte 0";

    // 100 consumer reports would fill a hidraw queue; the vendor reader still gets its reply.
    for (int i = 0; i < 100; ++i)
        fake.SendInput(1, {3, 0xE9, 0x00});
    // The vendor reply is queued after the 100 consumer reports (id 3). The vendor read must skip
    // past them to reach it.
    fake.SendInput(1, Vendor(0x01, 0x44));
    uint8_t reply[64] = {};
    uint32_t got = 0;
    ASSERT_TRUE(vendor.ReadReport(reply, 64, &got, 1000));
    EXPECT_EQ(got, 64u);
    EXPECT_EQ(reply[3], 0x01);
    // Byte 8 carries the reply's fill value, so this confirms the whole report arrived.
    EXPECT_EQ(reply[8], 0x44);
    // No second vendor report is queued, so the 50 ms wait ends in failure.
    EXPECT_FALSE(vendor.ReadReport(reply, 64, &got, 50));

    int consumerReports = 0;
    // Drains the consumer handle until a 200 ms wait finds nothing. Of the 100 sent, 36 are not
    // kept.
    while (consumer.ReadReport(reply, 64, &got, 200)) {
        EXPECT_EQ(reply[0], 3);
        EXPECT_EQ(got, 3u);
        ++consumerReports;
    }
    EXPECT_EQ(consumerReports, 64) << "its own queue holds 64 like the kernel's";
}

TEST_F(HidrawTest, UnnumberedReportsGetAZeroReportIdByte)
{
    CHidDevice boot;
    ASSERT_TRUE(boot.Open(fake.Path(0, "#vid_320f&pid_5055&mi_00"), true, false, true, false));
    // The 9 bytes are the device's 8 bytes plus a leading report-id byte.
    EXPECT_EQ(boot.Caps().InputReportByteLength(), 9);
    fake.SendInput(0, {0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00});
    uint8_t report[9] = {};
    uint32_t got = 0;
    // The device's bytes arrive shifted by one: its byte 0 (0x02) lands at report[1], and its byte
    // 2 (0x04) at report[3].
    ASSERT_TRUE(boot.ReadReport(report, sizeof report, &got, 1000));
    ASSERT_EQ(got, 9u);
    EXPECT_EQ(report[0], 0);
    EXPECT_EQ(report[1], 0x02);
    EXPECT_EQ(report[3], 0x04);
    auto& records = boot.Data(EHidReportType::Input);
    ASSERT_TRUE(boot.UnpackReport(report, got, EHidReportType::Input, records.data(),
                                  static_cast<uint32_t>(records.size()), boot.PreparsedData()));
    // Modifier bit 1 of 0x02 maps to usage 0xE0 + 1 = 0xE1.
    EXPECT_EQ(records[0].usages[0], 0xE1);  // left shift
    EXPECT_EQ(records[1].usages[1], 0x04);  // A, after the shift the array record also sees
}

TEST_F(HidrawTest, BlockedWriteTimesOutAndCloseDoesNotWaitForTheKernel)
{
    CHidDevice hid;
    ASSERT_TRUE(hid.Open(fake.Path(1, "#vid_320f&pid_5055&mi_01&col04"), true, true, true, false));
    // Fills node 1's output queue so the next write cannot complete.
    fake.FillOutputQueue(1);
    const auto request = Vendor(0x01);
    auto start = Clock::now();
    EXPECT_FALSE(hid.WriteReport(request.data(), 64, nullptr, 150));
    // The failed write must not return before its 150 ms time-out has passed.
    EXPECT_GE(MsSince(start), 150);
    // The write is still in the kernel: the next one waits for it, then times out too.
    EXPECT_FALSE(hid.WriteReport(request.data(), 64, nullptr, 50));
    start = Clock::now();
    // Close has to return promptly even though a write is still pending in the kernel.
    hid.Close();
    EXPECT_LT(MsSince(start), 1000);
    fake.DrainOutput(1);  // lets the stuck write end
}

TEST_F(HidrawTest, VanishedNodeFailsWaitingAndLaterIo)
{
    CHidDevice hid;
    const std::wstring path = fake.Path(1, "#vid_320f&pid_5055&mi_01&col04");
    ASSERT_TRUE(hid.Open(path, true, true, true, false));
    CHidDevice probe;  // the discovery's presence check: no access at all
    // An open with no access succeeds alongside a full open of the same path.
    EXPECT_TRUE(probe.Open(path, false, false, false, false));
    probe.Close();
    fake.Vanish(1);
    uint8_t reply[64];
    const auto start = Clock::now();
    // Even with kInfinite, the read must fail once the node is gone. The time check below bounds
    // this read and the write together.
    EXPECT_FALSE(hid.ReadReport(reply, 64, nullptr, kInfinite));
    const auto request = Vendor(0x01);
    EXPECT_FALSE(hid.WriteReport(request.data(), 64, nullptr, kInfinite));
    EXPECT_LT(MsSince(start), 1000);
    hid.Close();
    // After the node vanishes, both a full open and a no-access open of the path fail.
    EXPECT_FALSE(hid.Open(path, true, true, true, false));
    EXPECT_FALSE(probe.Open(path, false, false, false, false));
}

TEST_F(HidrawTest, ExclusiveOpenRefusesASecondWriter)
{
    const std::wstring path = fake.Path(1, "#vid_320f&pid_5055&mi_01&col04");
    CHidDevice exclusive, writer, reader;
    // The last argument makes this open exclusive.
    ASSERT_TRUE(exclusive.Open(path, true, true, true, true));
    EXPECT_FALSE(writer.Open(path, true, true, true, false));
    // The exclusive holder blocks a second writer but not a reader.
    EXPECT_TRUE(reader.Open(path, true, false, true, false));
    exclusive.Close();
    EXPECT_TRUE(writer.Open(path, true, true, true, false));
    // While another writer holds the path, an exclusive open is refused, even one without read
    // access.
    EXPECT_FALSE(exclusive.Open(path, false, true, true, true));
}

TEST_F(HidrawTest, AShortReportOfTheCollectionIsReadZeroPaddedAndUnpacks)
{
    CHidDevice headset;
    ASSERT_TRUE(headset.Open(fake.Path(2, "#vid_0c76&pid_1630&mi_03"), true, false, true, false));
    // The collection reports 64 input bytes, even though report 1 itself is 2 bytes long.
    ASSERT_EQ(headset.Caps().InputReportByteLength(), 64);
    fake.SendInput(2, {1, 0x02});  // volume down, report 1 is 2 bytes long
    uint8_t report[64];
    // Starting from 0xEE proves the zero padding was written by the read.
    std::fill(std::begin(report), std::end(report), 0xEE);
    uint32_t got = 0;
    ASSERT_TRUE(headset.ReadReport(report, sizeof report, &got, 1000));
    // The read returns the collection's full length, not the 2 bytes that were sent.
    ASSERT_EQ(got, 64u);
    EXPECT_EQ(report[0], 1);
    EXPECT_EQ(report[1], 0x02);
    for (size_t i = 2; i < sizeof report; ++i)
        ASSERT_EQ(report[i], 0) << "byte " << i;
    auto& records = headset.Data(EHidReportType::Input);
    ASSERT_TRUE(headset.UnpackReport(report, got, EHidReportType::Input, records.data(),
                                     static_cast<uint32_t>(records.size()), headset.PreparsedData()));
    bool seen = false;
    // Every set button record of report 1 must unpack with success, and one of them must list 0xEA
    // first.
    for (const SHidData& d : records)
        if (d.isButton && d.reportId == 1 && d.isSet) {
            EXPECT_EQ(d.status, kHidpStatusSuccess);
            seen = seen || (!d.usages.empty() && d.usages[0] == 0xEA);
        }
    EXPECT_TRUE(seen) << "volume down is the first usage of report 1";
}
