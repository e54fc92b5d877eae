#pragma once
// Suspend and resume, from logind's PrepareForSleep signal on the system bus
// (the stand-in of the power broadcast message). Only the bus name that
// logind owns is listened to, so no other peer can fake a suspend.
#include <functional>
#include <memory>
#include <string>

class CSleepWatcher {
public:
    // suspending: true before the system sleeps, false after it woke up.
    using Handler = std::function<void(bool suspending)>;

    // busAddress empty: the system bus.
    explicit CSleepWatcher(std::string busAddress = {});
    ~CSleepWatcher();
    CSleepWatcher(const CSleepWatcher&) = delete;
    CSleepWatcher& operator=(const CSleepWatcher&) = delete;

    // Handler runs on the event loop's thread. False without a bus.
    bool Start(Handler handler);

private:
    struct SImpl;
    std::unique_ptr<SImpl> m_impl;
};
