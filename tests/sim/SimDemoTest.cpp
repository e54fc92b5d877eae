// Demo mode: devices named in VANTOLI_SIMULATE appear to discovery, and what
// the host stored in them survives a restart.
#include "SimBusFixture.h"
#include "TestSupport.h"

#include "platform/FileIo.h"
#include "profiles/DataFolders.h"
#include "sim/SimDemo.h"
#include "sim/SimProtocol.h"

#include <cstdlib>
#include <filesystem>

namespace {

// Sets an environment variable for one scope and restores its earlier value on destruction, or
// removes it if it had none, so VANTOLI_SIMULATE does not leak into other tests. Only the name
// pointer is kept, so the name must outlive the object.
class CScopedEnv {
public:
    CScopedEnv(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old, m_had = true;
        setenv(name, value, 1);
    }
    ~CScopedEnv()
    {
        if (m_had)
            setenv(m_name, m_old.c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

// One request and reply on an open handle, each with a 1000 ms limit. It checks that the reply
// echoes the code at byte 3 and carries 0 at byte 7. An ASSERT failure ends only this helper, not
// the calling test.
void Exchange(CHidDevice& dev, const SimReport& request)
{
    uint32_t n = 0;
    ASSERT_TRUE(dev.WriteReport(request.data(), 64, &n, 1000));
    SimReport reply{};
    ASSERT_TRUE(dev.ReadReport(reply.data(), 64, &n, 1000));
    EXPECT_EQ(reply[3], request[3]);
    EXPECT_EQ(reply[7], 0);
}

}  // namespace

TEST(SimDemo, SimulateKeyboardShowsRowsZeroAndOneToFindDevices)
{
    CTempHome home;
    CScopedEnv env("VANTOLI_SIMULATE", "keyboard");
    IHidBackend* before = SimHidBackend();
    {
        CSimDemo demo;
        // StartFromEnvironment returns the number of devices started. While the demo is alive, its
        // bus is the installed backend; the old backend returns once it is destroyed.
        EXPECT_EQ(demo.StartFromEnvironment(), 1);
        EXPECT_TRUE(demo.IsActive());
        EXPECT_EQ(SimHidBackend(), &demo.Bus());
        std::vector<std::wstring> paths;
        EXPECT_EQ(ScanRows(&paths), (std::multiset<size_t>{0, 1}));
        ASSERT_EQ(paths.size(), 2u);
        for (const auto& p : paths)
            EXPECT_EQ(p.rfind(L"sim:", 0), 0u);
    }
    EXPECT_EQ(SimHidBackend(), before);
    // The state lives under the user data folder.
    EXPECT_TRUE(FileExists(GetUserDataPath() + L"Simulator/keyboard.json"));
}

TEST(SimDemo, NamesPickConnectionsAndUnknownOnesAreSkipped)
{
    CTempHome home;
    CTraceCapture trace;
    {
        CSimDemo demo;
        // "Keyboard-Receiver" yields rows 2 and 3, "mouse" rows 4 and 5 (the mouse's cable rows),
        // and "headset" row 10. "trackball" is only traced, and the empty name after the last
        // comma adds nothing, so 3 devices start.
        EXPECT_EQ(demo.Start(" Keyboard-Receiver , mouse,trackball,headset,", home.WPath() + L"sim"), 3);
        EXPECT_TRUE(trace.Contains("trackball"));
        EXPECT_EQ(ScanRows(), (std::multiset<size_t>{2, 3, 4, 5, 10}));
        ASSERT_NE(demo.Device(ESimKind::Mouse), nullptr);
        EXPECT_EQ(demo.Device(ESimKind::MousePad), nullptr);
    }
    CSimDemo none;
    IHidBackend* before = SimHidBackend();
    // An empty or unknown-only list starts nothing, leaves the demo inactive and keeps the
    // previous backend.
    EXPECT_EQ(none.Start("", home.WPath() + L"sim"), 0);
    EXPECT_EQ(none.Start("nothing", home.WPath() + L"sim"), 0);
    EXPECT_FALSE(none.IsActive());
    EXPECT_EQ(SimHidBackend(), before);
}

TEST(SimDemo, StoredMemoriesSurviveARestart)
{
    CTempHome home;
    const std::wstring folder = home.WPath() + L"state/";
    std::vector<uint8_t> block(46);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(0xC0 + i);
    {
        CSimDemo demo;
        ASSERT_EQ(demo.Start("keyboard", folder), 1);
        CHidDevice dev;
        ASSERT_TRUE(dev.Open(demo.Device(ESimKind::Keyboard)->CommandPath(ESimRoute::Cable), true, true, true, false));
        // 46 bytes are written with 0x06 between the 0x01 and 0x02 exchanges. Those 0x01 and 0x02
        // exchanges are the calls the channel makes in BeginConfig and EndConfig.
        Exchange(dev, MakeSimRequest(0x01, 0, 0));
        Exchange(dev, MakeSimRequest(0x06, 46, 0, block.data()));
        Exchange(dev, MakeSimRequest(0x02, 0, 0));
        // Saved when the configuration exchange ended, not only at exit.
        EXPECT_TRUE(demo.WaitForSave(5000));
        EXPECT_TRUE(FileExists(demo.StateFile(ESimKind::Keyboard)));
    }
    {
        CSimDemo demo;
        ASSERT_EQ(demo.Start("keyboard", folder), 1);
        // A second demo over the same folder reloads the parameters saved by the first.
        EXPECT_EQ(demo.Device(ESimKind::Keyboard)->Firmware().ReadMemory(ESimMemory::Parameters, 0, 46), block);
    }
    // A damaged state file leaves the factory memories.
    WriteFileBytes(home.Path() + "/state/keyboard.json", "{\"Kind\":\"keyboard\",\"Memories\":{\"Parameters\":\"zz\"}}");
    {
        CTraceCapture trace;
        CSimDemo demo;
        ASSERT_EQ(demo.Start("keyboard", folder), 1);
        EXPECT_TRUE(trace.Contains("Parameters memory of the keyboard ignored"));
        // "zz" cannot be read as that memory, so it is traced and the factory parameters remain.
        EXPECT_EQ(demo.Device(ESimKind::Keyboard)->Firmware().ReadMemory(ESimMemory::Parameters),
                  CSimFirmware(ESimKind::Keyboard).ReadMemory(ESimMemory::Parameters));
    }
    WriteFileBytes(home.Path() + "/state/keyboard.json", "not json");
    CSimDemo demo;
    ASSERT_EQ(demo.Start("keyboard", folder), 1);
    EXPECT_EQ(demo.Device(ESimKind::Keyboard)->Firmware().ReadMemory(ESimMemory::Parameters),
              CSimFirmware(ESimKind::Keyboard).ReadMemory(ESimMemory::Parameters));
}

TEST(SimDemo, AStateFileThatCannotBeUsedIsSetAsideAndTheDeviceStarts)
{
    struct Case { const char* what; std::string text; };
    // Each case gets its own home, so one case's .corrupt file cannot satisfy another.
    for (const Case& c : std::initializer_list<Case>{
             {"not JSON", "not json"},
             {"a kind of the wrong type", R"({"Kind":["keyboard"],"Memories":{}})"},
             {"memories of the wrong type", R"({"Kind":"keyboard","Memories":[1]})"},
             {"nested thousands deep", std::string(4000, '[') + std::string(4000, ']')}}) {
        CTempHome home;
        const std::wstring folder = home.WPath() + L"state/";
        std::filesystem::create_directories(home.Path() + "/state");
        const std::string file = home.Path() + "/state/keyboard.json";
        WriteFileBytes(file, c.text);
        CSimDemo demo;
        ASSERT_EQ(demo.Start("keyboard", folder), 1) << c.what;
        EXPECT_EQ(demo.Device(ESimKind::Keyboard)->Firmware().ReadMemory(ESimMemory::Parameters),
                  CSimFirmware(ESimKind::Keyboard).ReadMemory(ESimMemory::Parameters)) << c.what;
        // The unusable file is set aside as .corrupt with its text unchanged.
        EXPECT_EQ(ReadFileBytes(file + ".corrupt"), c.text) << c.what;
    }
}
