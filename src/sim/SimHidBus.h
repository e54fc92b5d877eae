#pragma once
// The simulated HID bus: the transport the simulated devices plug into, served
// to CHidDevice as "sim:" paths with the same behaviour as hidraw nodes
// (time-outs, stop, per-handle input queues of 64 reports, refused open of a
// path that is gone, sharing).
//
// How a device model uses it:
//
//   CSimHidBus bus;                       // one per process, owned explicitly
//   InstallSimHidBackend(&bus);           // program start-up or a test fixture
//
//   CSimHidBus::SInterface itf;
//   itf.vendorId = 0x320F; itf.productId = 0x5055; itf.interfaceNumber = 1;
//   itf.reportDescriptor = {...};         // parsed like a real device's
//   itf.onOutput = [&](const uint8_t* report, size_t length) {
//       // byte 0 = report id. Runs on the host's writing thread: answer at
//       // once with bus.PushInput(id, ...) or later with PushInputAfter; never
//       // block here (a "no reply" fault is simply not answering).
//   };
//   const int id = bus.Plug(std::move(itf));   // 0: descriptor refused
//   bus.Paths(id);   // e.g. "sim:/dev/hidraw-sim3#vid_320f&pid_5055&mi_01&col04"
//   ...
//   bus.Unplug(id);  // open handles now fail like a vanished hidraw node
//
// Paths carry one "&colNN" per top-level collection (from 01, in descriptor
// order), none when the interface has a single collection. Input reports go to
// every open handle whose collection owns the report id. Faults: PushInputAfter
// delays a reply without blocking anyone; SetWriteDelay makes host writes take
// that long (kInfinite: they never complete and time out); Unplug from inside
// onOutput is a device that vanishes mid-transfer.
//
// The bus and its methods are thread-safe. Unplug waits for an onOutput call
// running on another thread to return, so a model may be destroyed right after
// unplugging it. The bus must outlive its installation (uninstall it first).
#include "devicelink/HidBackend.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CSimHidBus final : public IHidBackend {
public:
    using OutputHandler = std::function<void(const uint8_t* report, size_t length)>;

    struct SInterface {
        uint16_t vendorId = 0;
        uint16_t productId = 0;
        uint16_t version = 0;
        uint16_t interfaceNumber = 0;
        std::vector<uint8_t> reportDescriptor;
        OutputHandler onOutput;
    };

    CSimHidBus();
    ~CSimHidBus() override;
    CSimHidBus(const CSimHidBus&) = delete;
    CSimHidBus& operator=(const CSimHidBus&) = delete;

    // Plugs an interface; its id (> 0), or 0 when the descriptor is refused.
    int Plug(SInterface interface);
    // False when the id is not plugged.
    bool Unplug(int id);
    bool IsPlugged(int id) const;
    // The interface's paths, one per top-level collection; empty when unplugged.
    std::vector<std::wstring> Paths(int id) const;

    // Delivers an input report (byte 0 = report id, 0 for a device without
    // report ids) to the open handles now. False when the interface is gone or
    // no collection owns the report id; a full handle queue drops it silently.
    bool PushInput(int id, const uint8_t* report, size_t length);
    // The same after delayMs, from the bus's timer thread.
    void PushInputAfter(int id, const uint8_t* report, size_t length, uint32_t delayMs);
    // Every host write to the interface takes delayMs before it reaches the
    // device (kInfinite: never). 0 restores immediate writes.
    void SetWriteDelay(int id, uint32_t delayMs);
    // Open handles on the interface's collections (for tests).
    int OpenHandleCount(int id) const;

    // IHidBackend
    bool OwnsPath(std::wstring_view path) const override;
    bool Enumerate(std::vector<std::wstring>& paths) override;
    SHidOpened Open(std::wstring_view path, const SHidOpenOptions& options) override;

    struct SCore;  // shared with open handles, which may outlive the bus

private:
    void TimerLoop();

    std::shared_ptr<SCore> m_core;

    struct SDelayed {
        int id;
        std::vector<uint8_t> report;
    };
    std::mutex m_timerMutex;
    std::condition_variable m_timerCv;
    std::multimap<std::chrono::steady_clock::time_point, SDelayed> m_delayed;
    bool m_timerQuit = false;
    std::thread m_timer;
};
