#pragma once
// Demo mode: with no hardware at hand, VANTOLI_SIMULATE names the simulated
// devices to attach ("keyboard,mouse-receiver,mousepad,headset"). They are
// served on a simulated bus installed as the sim backend, and each keeps its
// memories in a state file of its own under the user data folder, so what
// the program wrote survives a restart as it would on real hardware.
#include "platform/Event.h"
#include "platform/WorkerThread.h"
#include "sim/SimDevice.h"
#include "sim/SimHidBus.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IHidBackend;

class CSimDemo {
public:
    CSimDemo() = default;
    // Saves every device's state, unplugs the devices and uninstalls the bus.
    ~CSimDemo();
    CSimDemo(const CSimDemo&) = delete;
    CSimDemo& operator=(const CSimDemo&) = delete;

    // Names: keyboard, keyboard-receiver, mouse, mouse-receiver, mousepad,
    // headset (any case, blanks ignored). Unknown names are traced and
    // skipped. States live in stateFolder (created when missing). Returns the
    // number of devices attached; with none, nothing is installed.
    int Start(const std::string& list, const std::wstring& stateFolder);
    // VANTOLI_SIMULATE, states in the user data folder's "Simulator/".
    int StartFromEnvironment();

    bool IsActive() const { return m_installed; }
    CSimHidBus& Bus() { return m_bus; }
    CSimDevice* Device(ESimKind kind);

    // The state file of a kind, and saving or loading it now. A file that
    // is missing, unreadable or of the wrong shape loads nothing (factory
    // memories stay); a memory of the wrong size is skipped.
    std::wstring StateFile(ESimKind kind) const;
    bool SaveState(ESimKind kind);
    bool LoadState(ESimKind kind);

    // Waits until a requested save has been written (tests).
    bool WaitForSave(uint32_t timeoutMs);

    static const char* const kEnvironmentVariable;

private:
    CSimDevice& Ensure(ESimKind kind);
    // Saves run on a thread of their own: the host's exchange (often on its
    // UI thread) only asks for one, and requests in a burst are merged.
    void RequestSave(ESimKind kind);
    void SaverLoop(const CEvent& stop);

    CSimHidBus m_bus;
    IHidBackend* m_previous = nullptr;
    bool m_installed = false;
    std::wstring m_stateFolder;
    std::mutex m_saveMutex;
    mutable std::mutex m_devicesMutex;
    std::vector<std::unique_ptr<CSimDevice>> m_devices;
    std::atomic<uint32_t> m_pendingSaves{0};  // one bit per kind
    CEvent m_saveRequested{false};
    CEvent m_saveDone{false};
    CWorkerThread m_saver;
};
