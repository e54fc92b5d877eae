#pragma once
// A minimal scripted device on the sim bus for the device-link tests: it
// answers each vendor request (report id 4) by echoing it with a status byte
// and, for reads, data derived from the command code and wire offset, unless
// a rule for that request says otherwise.
#include "devicelink/HidDevice.h"
#include "sim/SimHidBus.h"

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// A sim bus installed as the only HID backend while it lives.
class CSimBusInstall {
public:
    CSimBusInstall() : m_prevSim(InstallSimHidBackend(&bus)), m_prevRaw(InstallHidrawBackend(nullptr)) {}
    ~CSimBusInstall()
    {
        InstallSimHidBackend(m_prevSim);
        InstallHidrawBackend(m_prevRaw);
    }
    CSimHidBus bus;

private:
    IHidBackend* m_prevSim;
    IHidBackend* m_prevRaw;
};

class CScriptedDevice {
public:
    enum class EReply {
        Echo,            // echo with the rule's status byte
        Silent,          // no reply at all
        WrongCodeFirst,  // a stale reply with another code, then the right one
        WrongCodeTwice,  // two stale replies
        NotLinked,       // the receiver's 0xAA in byte 3
        Vanish,          // unplugs while the request is in flight
        Held,            // reply kept until ReleaseHeld()
    };
    struct SRule {
        EReply reply = EReply::Echo;
        uint8_t status = 0;
    };
    using Report = std::array<uint8_t, 64>;

    CScriptedDevice(CSimHidBus& bus, uint16_t productId = 0x5055, std::vector<uint8_t> descriptor = {},
                    uint16_t interfaceNumber = 1);
    ~CScriptedDevice();

    // The path of collection n (1-based), or the only one for 0.
    std::wstring Path(int collection = 4) const;
    int Id() const { return m_id; }

    void SetRule(size_t requestIndex, SRule rule);  // 0-based count of output reports
    void SetDefaultRule(SRule rule);
    // Byte 8 of the reply to 0xAA (0xFF = linked).
    void SetLinkByte(uint8_t value);
    void ReleaseHeld();

    std::vector<Report> Received() const;
    size_t ReceivedCount() const;

    // The data byte the device returns at a wire offset for a read command.
    static uint8_t Pattern(uint8_t code, uint32_t offset) { return static_cast<uint8_t>(code * 31 + offset * 7 + 1); }

private:
    void OnOutput(const uint8_t* report, size_t length);

    CSimHidBus& m_bus;
    int m_id = 0;
    mutable std::mutex m_mutex;
    std::vector<Report> m_received;
    std::map<size_t, SRule> m_rules;
    SRule m_default;
    uint8_t m_linkByte = 0xFF;
    std::vector<Report> m_held;
};
