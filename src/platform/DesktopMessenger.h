#pragma once
// Messages between this program and other programs of the same desktop
// session, the stand-in of registered window messages broadcast or sent to
// another program's window: a D-Bus signal carrying the message name, two
// numbers and an optional block of bytes. A send to a named program carries
// that name; everyone else ignores it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SDesktopMessage {
    std::string name;     // e.g. "Game_Start" or a GUID message name
    std::string target;   // empty for a broadcast, else the receiving program's name
    int64_t wParam = 0;
    int64_t lParam = 0;
    std::vector<uint8_t> data;
};

class CDesktopMessenger {
public:
    static constexpr const char* kInterface = "org.vantoli.DesktopMessage";

    // ownName: the name this program answers to for targeted messages.
    // busAddress empty: the session bus.
    explicit CDesktopMessenger(std::string ownName, std::string busAddress = {});
    ~CDesktopMessenger();
    CDesktopMessenger(const CDesktopMessenger&) = delete;
    CDesktopMessenger& operator=(const CDesktopMessenger&) = delete;

    // Messages from other programs (never this one's own), on the event loop
    // thread: broadcasts and those targeted at ownName. False without a bus.
    bool Start(std::function<void(const SDesktopMessage&)> onMessage);
    bool Send(const SDesktopMessage& message);

private:
    struct SImpl;
    std::unique_ptr<SImpl> m_impl;
};
