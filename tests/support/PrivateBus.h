#pragma once
// A private D-Bus daemon for one test: its address stands in for the
// session or system bus.
#include <QProcess>
#include <string>

class CPrivateBus {
public:
    CPrivateBus();
    ~CPrivateBus();
    // Empty when dbus-daemon could not be started.
    const std::string& Address() const { return m_address; }

private:
    QProcess m_daemon;
    std::string m_address;
};
