/*
 * Implements a scripted device that answers output reports on the simulated HID bus. The
 * constructor plugs in one interface with a fixed vendor id and version, plus a callback that
 * routes each output report to OnOutput. OnOutput records the request under the mutex and uses its
 * 0-based count to choose a per-request rule or the default. It then pushes a reply built from the
 * request, or a stale copy, nothing, an unplug, or a reply held until ReleaseHeld. The mutex
 * guards the records, rules, link byte and held replies shared by the test's setters and the
 * callback.
 */
#include "ScriptedDevice.h"

#include "TestDescriptors.h"

#include <cstring>

CScriptedDevice::CScriptedDevice(CSimHidBus& bus, uint16_t productId, std::vector<uint8_t> descriptor,
                                 uint16_t interfaceNumber)
    : m_bus(bus)
{
    CSimHidBus::SInterface itf;
    itf.vendorId = 0x320F;
    itf.productId = productId;
    itf.version = 0x0102;
    itf.interfaceNumber = interfaceNumber;
    // With no descriptor given, the device uses the keyboard's interface-1 layout.
    itf.reportDescriptor = descriptor.empty() ? testdesc::KeyboardInterface1() : std::move(descriptor);
    itf.onOutput = [this](const uint8_t* report, size_t length) { OnOutput(report, length); };
    // Every later bus call refers to the device by this id.
    m_id = m_bus.Plug(std::move(itf));
}

CScriptedDevice::~CScriptedDevice()
{
    m_bus.Unplug(m_id);
}

// Collections are 1-based, and 0 or any negative value selects the first path. An index past the
// end gives an empty string; for example, Path(4) on a single-path device is empty.
std::wstring CScriptedDevice::Path(int collection) const
{
    const auto paths = m_bus.Paths(m_id);
    const size_t index = collection > 0 ? static_cast<size_t>(collection - 1) : 0;
    return index < paths.size() ? paths[index] : std::wstring();
}

// Setting a rule again for the same index replaces the earlier one.
void CScriptedDevice::SetRule(size_t requestIndex, SRule rule)
{
    std::lock_guard lock(m_mutex);
    m_rules[requestIndex] = rule;
}

void CScriptedDevice::SetDefaultRule(SRule rule)
{
    std::lock_guard lock(m_mutex);
    m_default = rule;
}

void CScriptedDevice::SetLinkByte(uint8_t value)
{
    std::lock_guard lock(m_mutex);
    m_linkByte = value;
}

// The held replies are swapped out under the lock and pushed after it is released. Any reply held
// during the push waits for the next release.
void CScriptedDevice::ReleaseHeld()
{
    std::vector<Report> held;
    {
        std::lock_guard lock(m_mutex);
        held.swap(m_held);
    }
    for (const Report& r : held)
        m_bus.PushInput(m_id, r.data(), r.size());
}

std::vector<CScriptedDevice::Report> CScriptedDevice::Received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

size_t CScriptedDevice::ReceivedCount() const
{
    std::lock_guard lock(m_mutex);
    return m_received.size();
}

void CScriptedDevice::OnOutput(const uint8_t* report, size_t length)
{
    // Shorter reports are zero-padded to 64 bytes, and longer ones are cut at 64.
    Report request{};
    std::memcpy(request.data(), report, std::min(length, request.size()));
    SRule rule;
    uint8_t linkByte;
    {
        std::lock_guard lock(m_mutex);
        // The count is taken before the push, so the first request is index 0, as SetRule expects.
        const size_t index = m_received.size();
        m_received.push_back(request);
        auto it = m_rules.find(index);
        rule = it != m_rules.end() ? it->second : m_default;
        linkByte = m_linkByte;
    }
    // Only report id 4 gets a reply; all other reports are just recorded.
    if (request[0] != 4)
        return;

    Report reply = request;
    reply[7] = rule.status;
    const uint8_t code = request[3];
    const bool wide = code == 0x21;
    // The offset is read from the request, not from the reply whose byte 7 now holds the status.
    // For code 0x21, bytes 5..7 of 10 02 01 give 0x010210; other codes use only bytes 5 and 6.
    const uint32_t offset = request[5] | (request[6] << 8) | (wide ? request[7] << 16 : 0);
    switch (code) {
    case 0x03: case 0x05: case 0x07: case 0x1A: case 0x1B:
        // The 56 pattern bytes fill reply bytes 8..63.
        for (uint32_t i = 0; i < 56; ++i)
            reply[8 + i] = Pattern(code, offset + i);
        break;
    case 0xAA:
        reply[8] = linkByte;
        break;
    default:
        break;
    }

    Report stale = reply;
    // XOR with 0x40 always changes the code; for example, 0x03 becomes 0x43.
    stale[3] = static_cast<uint8_t>(code ^ 0x40);
    switch (rule.reply) {
    case EReply::Echo:
        m_bus.PushInput(m_id, reply.data(), reply.size());
        break;
    case EReply::Silent:
        break;
    case EReply::WrongCodeFirst:
        m_bus.PushInput(m_id, stale.data(), stale.size());
        m_bus.PushInput(m_id, reply.data(), reply.size());
        break;
    case EReply::WrongCodeTwice:
        m_bus.PushInput(m_id, stale.data(), stale.size());
        // The second stale reply differs from the first in byte 8.
        stale[8] ^= 0xFF;
        m_bus.PushInput(m_id, stale.data(), stale.size());
        break;
    case EReply::NotLinked:
        reply[3] = 0xAA;
        m_bus.PushInput(m_id, reply.data(), reply.size());
        break;
    case EReply::Vanish:
        m_bus.Unplug(m_id);
        break;
    case EReply::Held: {
        // The lock is taken again because it was released after the rule lookup.
        std::lock_guard lock(m_mutex);
        m_held.push_back(reply);
        break;
    }
    }
}
