/*
 * Runs a session dbus-daemon in the foreground, takes the bus address it prints on its first
 * output line, and kills the daemon when the object is destroyed.
 */
#include "PrivateBus.h"

CPrivateBus::CPrivateBus()
{
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    // The address stays empty if no line arrives within 5 s.
    if (m_daemon.waitForReadyRead(5000))
        m_address = m_daemon.readLine().trimmed().toStdString();
}

CPrivateBus::~CPrivateBus()
{
    m_daemon.kill();
    m_daemon.waitForFinished(2000);
}
