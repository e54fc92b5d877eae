#pragma once
// One program per user session, on the D-Bus session bus: the first start
// owns the bus name; a later start asks the owner to come to the front and
// leaves. Without a session bus the program runs alone.
#include <functional>
#include <memory>
#include <string>

class CSingleInstance {
public:
    enum class EResult {
        Primary,        // this process owns the name
        OtherNotified,  // another process owns it and was asked to come forward
        NoBus,          // no session bus: run alone
    };

    static constexpr const char* kServiceName = "org.vantoli.Vantoli";

    // busAddress empty: the session bus of the environment.
    explicit CSingleInstance(std::string serviceName = kServiceName, std::string busAddress = {});
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // Called on the thread of the event loop when a later start asks this
    // (primary) process to show itself. Set before Claim.
    void SetActivateHandler(std::function<void()> handler);

    EResult Claim();

private:
    struct SImpl;
    std::unique_ptr<SImpl> m_impl;
};
