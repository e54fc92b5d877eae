/*
 * Runs the demo's simulated devices. Start turns a comma-separated name list into device kinds. On
 * its first successful call it installs the simulated bus as the sim HID backend and starts the
 * saver thread, then creates each device through Ensure and plugs its cable or receiver. Ensure
 * loads a device's memories from its own JSON file and attaches a persist handler. That handler
 * only sets a bit in m_pendingSaves and wakes SaverLoop, which writes the flagged kinds and
 * signals m_saveDone. The destructor detaches the handlers, stops the saver, saves each device
 * once more, destroys the devices and reinstalls the previous backend.
 */
#include "sim/SimDemo.h"

#include "devicelink/HidBackend.h"
#include "platform/DebugTrace.h"
#include "platform/FileIo.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

const char* const CSimDemo::kEnvironmentVariable = "VANTOLI_SIMULATE";

namespace {

// What survives a restart: what the host writes and the device stores.
constexpr ESimMemory kStoredMemories[] = {ESimMemory::Parameters, ESimMemory::KeyTable, ESimMemory::LedIndex,
                                          ESimMemory::CustomLighting, ESimMemory::Macros, ESimMemory::Shooting,
                                          ESimMemory::Screen};

struct SName {
    const char* name;
    ESimKind kind;
    bool receiver;
};
constexpr SName kNames[] = {
    {"keyboard", ESimKind::Keyboard, false}, {"keyboard-receiver", ESimKind::Keyboard, true},
    {"mouse", ESimKind::Mouse, false},       {"mouse-receiver", ESimKind::Mouse, true},
    {"mousepad", ESimKind::MousePad, false}, {"headset", ESimKind::Headset, false},
};

// Drops whitespace anywhere and lowercases, so " Mouse - Receiver ,," yields just
// "mouse-receiver"; empty items between commas vanish.
std::vector<std::string> SplitNames(const std::string& list)
{
    std::vector<std::string> names;
    std::string current;
    // The appended comma flushes the last name, so no extra check is needed after the loop.
    for (char c : list + ",") {
        if (c == ',') {
            if (!current.empty())
                names.push_back(current);
            current.clear();
        } else if (!std::isspace(static_cast<unsigned char>(c))) {
            current += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return names;
}

}  // namespace

// Handlers are cleared first so exchanges during shutdown stop requesting saves. Once the saver is
// joined (at most 5000 ms), each device is saved synchronously on this thread.
CSimDemo::~CSimDemo()
{
    for (const auto& device : m_devices)
        device->SetPersistHandler(nullptr);
    m_saver.RequestStop();
    m_saver.Join(5000);
    for (const auto& device : m_devices)
        SaveState(device->Kind());
    // Destroying the devices unplugs their interfaces while the simulated bus is still the
    // installed backend.
    m_devices.clear();
    if (m_installed)
        InstallSimHidBackend(m_previous);
}

// Devices are only added until the destructor, and each sits in a unique_ptr, so a returned
// pointer stays valid until then.
CSimDevice* CSimDemo::Device(ESimKind kind)
{
    std::lock_guard lock(m_devicesMutex);
    for (const auto& device : m_devices)
        if (device->Kind() == kind)
            return device.get();
    return nullptr;
}

CSimDevice& CSimDemo::Ensure(ESimKind kind)
{
    if (CSimDevice* device = Device(kind))
        return *device;
    CSimDevice* added;
    {
        std::lock_guard lock(m_devicesMutex);
        m_devices.push_back(std::make_unique<CSimDevice>(m_bus, kind));
        added = m_devices.back().get();
    }
    CSimDevice& device = *added;
    LoadState(kind);
    device.SetPersistHandler([this, kind] { RequestSave(kind); });
    return device;
}

void CSimDemo::RequestSave(ESimKind kind)
{
    // Each kind owns bit 1 << kind, so several requests for one kind before the saver wakes leave
    // a single bit and cause one write.
    m_pendingSaves.fetch_or(1u << static_cast<unsigned>(kind));
    m_saveRequested.Set();
}

void CSimDemo::SaverLoop(const CEvent& stop)
{
    // Index 1 is m_saveRequested; any other result, including the stop event, ends the loop.
    while (WaitAny({&stop, &m_saveRequested}, kInfinite) == 1) {
        // exchange(0) takes and clears the bits in one step, so a request made during the writes
        // below leaves a bit for the next pass.
        const uint32_t pending = m_pendingSaves.exchange(0);
        for (const auto kind : {ESimKind::Keyboard, ESimKind::Mouse, ESimKind::MousePad, ESimKind::Headset})
            if (pending & (1u << static_cast<unsigned>(kind)))
                SaveState(kind);
        m_saveDone.Set();
    }
}

bool CSimDemo::WaitForSave(uint32_t timeoutMs) { return m_saveDone.Wait(timeoutMs) == EWaitResult::Signalled; }

// Start can be called again: Ensure reuses existing devices, so a later list only adds kinds or
// plugs further routes. The return counts every device held, not only those attached by this call.
int CSimDemo::Start(const std::string& list, const std::wstring& stateFolder)
{
    m_stateFolder = stateFolder;
    // The separator lets StateFile simply append, e.g. "states" becomes "states/" and files land
    // in "states/<kind name>.json".
    if (!m_stateFolder.empty() && m_stateFolder.back() != L'/')
        m_stateFolder += L'/';
    if (!m_stateFolder.empty())
        CreateFolderPath(m_stateFolder);

    std::vector<const SName*> wanted;
    for (const auto& name : SplitNames(list)) {
        auto it = std::find_if(std::begin(kNames), std::end(kNames), [&](const SName& n) { return name == n.name; });
        if (it == std::end(kNames)) {
            DebugTraceF("simulator: unknown device \"%s\" skipped", name.c_str());
            continue;
        }
        wanted.push_back(&*it);
    }
    if (wanted.empty())
        return 0;
    if (!m_installed) {
        m_previous = InstallSimHidBackend(&m_bus);
        m_installed = true;
        m_saver.Start("", [this](const CEvent& stop) { SaverLoop(stop); }, "sim-saver");
    }
    for (const SName* n : wanted) {
        CSimDevice& device = Ensure(n->kind);
        // A failed plug is only traced; the device stays in m_devices and still counts in the
        // return.
        const bool ok = n->receiver ? device.PlugReceiver() : device.PlugCable();
        DebugTraceF("simulator: %s %s", n->name, ok ? "attached" : "could not be attached");
    }
    return static_cast<int>(m_devices.size());
}

int CSimDemo::StartFromEnvironment()
{
    const char* list = std::getenv(kEnvironmentVariable);
    if (!list || !*list)
        return 0;
    return Start(list, GetUserDataPath() + L"Simulator/");
}

// An empty result, when Start got no folder, makes SaveState and LoadState return false without
// touching files.
std::wstring CSimDemo::StateFile(ESimKind kind) const
{
    if (m_stateFolder.empty())
        return {};
    return m_stateFolder + FromUtf8(SimKindName(kind)) + L".json";
}

bool CSimDemo::SaveState(ESimKind kind)
{
    CSimDevice* device = Device(kind);
    const std::wstring path = StateFile(kind);
    if (!device || path.empty())
        return false;
    // Serialises the saver thread with direct callers, so one file is never written twice at once.
    std::lock_guard lock(m_saveMutex);
    device->Firmware().TakeDirty();
    Json::Value root;
    root["Kind"] = SimKindName(kind);
    Json::Value& memories = root["Memories"];
    for (ESimMemory m : kStoredMemories) {
        // A memory of size zero for this kind is left out, so each file holds only the memories
        // its firmware has.
        CSimMemory memory(device->Firmware().MemorySize(m));
        if (memory.Size() == 0)
            continue;
        memory.Assign(device->Firmware().ReadMemory(m));
        memories[SimMemoryName(m)] = memory.ToHex();
    }
    // Success is judged by the file existing afterwards, not by a result from the write.
    CJsonFile().WriteJsonValue(path, root);
    return FileExists(path);
}

bool CSimDemo::LoadState(ESimKind kind)
{
    CSimDevice* device = Device(kind);
    const std::wstring path = StateFile(kind);
    if (!device || path.empty() || !FileExists(path))
        return false;
    const Json::Value root = CJsonFile().ReadJsonValue(path);
    // Kind must match this device, so a file for another kind is also set aside and factory
    // memories stay.
    if (!root.isObject() || !root["Kind"].isString() || root["Kind"].asString() != SimKindName(kind)
        || !root["Memories"].isObject()) {
        // The next save would replace it: keep what was there for a look.
        DebugTraceF("simulator: state of the %s ignored", SimKindName(kind));
        SetFileAside(path);
        return false;
    }
    const Json::Value& memories = root["Memories"];
    for (ESimMemory m : kStoredMemories) {
        const Json::Value& text = memories[SimMemoryName(m)];
        CSimMemory memory(device->Firmware().MemorySize(m));
        // Missing or non-string entries are skipped silently; only hex text that FromHex rejects
        // is traced.
        if (memory.Size() == 0 || !text.isString())
            continue;
        if (!memory.FromHex(text.asString())) {
            DebugTraceF("simulator: %s memory of the %s ignored", SimMemoryName(m), SimKindName(kind));
            continue;
        }
        device->Firmware().PresetMemory(m, 0, memory.Bytes());
    }
    device->Firmware().TakeDirty();
    return true;
}
