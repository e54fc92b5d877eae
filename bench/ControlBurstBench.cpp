// A script flooding the control interface of the running program: 1000
// mixed Set calls a second (keyboard brightness, mode and colour, mouse DPI
// stage) for VANTOLI_BURST_SECONDS (default 30) against the real program on
// simulated devices, on a private session bus. Reported: the answer times
// (median, 99th percentile, worst), the calls left unanswered, how long the
// last answers came after the burst, and the program's resident memory
// before, at the end of the burst and ten seconds later. A second case sends
// one 20 MB argument and reports the error's size and the memory after.
//
//   build/bin/vantoli_bench --benchmark_filter=ControlBurst
#include "platform/ControlInterface.h"

#include "BenchApp.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Scans the status file word by word until the VmRSS field and reads the kB figure after it, so
// 51200 kB gives 50.0 MiB. Returns 0 when the file cannot be opened or has no such field, as
// happens once the process has exited or when the pid is 0.
double ResidentMiBOf(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib / 1024.0;
        }
    return 0;
}

// The program on simulated devices, alone on a private bus in a temporary home.
class CProgramOnPrivateBus {
public:
    // The order matters: the daemon has to print its address before the program's environment can
    // point at it, and the bench's own connection is only made once the program has started.
    // Returns true only when the control service name shows up on the private bus within 20 s.
    bool Start()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        // With --print-address=1 the daemon writes its address to its standard output, and that is
        // the first line read here.
        if (!m_daemon.waitForReadyRead(5000))
            return false;
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = m_home.path();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        // The system bus address points at a path that does not exist, so the program cannot reach
        // the machine's system bus.
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/vantoli-bench-system-bus"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VANTOLI_SIMULATE"), QStringLiteral("keyboard,mouse"));
        // Drops any VANTOLI_TRACE from the bench's own environment, so the program does not
        // inherit it.
        env.remove(QStringLiteral("VANTOLI_TRACE"));
        m_program.setProcessEnvironment(env);
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start(QStringLiteral(VANTOLI_PROGRAM), {});
        if (!m_program.waitForStarted(5000))
            return false;
        // The connection name has to match the one the destructor passes to disconnectFromBus.
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, QStringLiteral("burst-bench")));
        // Each poll makes a blocking call to the bus daemon, and a failed call counts as not
        // registered.
        return PumpUntil([this] { return m_bus->interface()->isServiceRegistered(QString::fromLatin1(IControlHandler::kServiceName)).value(); },
                    20000);
    }
    // The private connection is released first, and the program gets 10 s to exit before it is
    // killed. The daemon goes last, so the program still has its bus while it shuts down. The
    // temporary home is removed after this body runs, once both processes are gone.
    ~CProgramOnPrivateBus()
    {
        m_bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("burst-bench"));
        m_program.terminate();
        if (!m_program.waitForFinished(10000))
            m_program.kill();
        m_daemon.kill();
        m_daemon.waitForFinished(2000);
    }
    // Only builds the call to the program's control object; sending it is left to the caller.
    QDBusMessage Message(const char* method, const QVariantList& args) const
    {
        QDBusMessage m = QDBusMessage::createMethodCall(QString::fromLatin1(IControlHandler::kServiceName),
                                                        QString::fromLatin1(IControlHandler::kObjectPath),
                                                        QString::fromLatin1(IControlHandler::kInterface), QString::fromLatin1(method));
        m.setArguments(args);
        return m;
    }
    // The device list's index of a kind, -1 without one.
    int IndexOf(const QString& kind)
    {
        // If the call fails or times out, the reply has no arguments and the list is empty, so the
        // result is -1. The cast needs the metatype registered by the benchmark. The first device
        // of the kind wins.
        const QDBusMessage reply = m_bus->call(Message("ListDevices", {}), QDBus::Block, 20000);
        for (const QVariantMap& d : qdbus_cast<QList<QVariantMap>>(reply.arguments().value(0)))
            if (d.value(QStringLiteral("kind")).toString() == kind)
                return d.value(QStringLiteral("index")).toInt();
        return -1;
    }
    // This is 0 when the program is not running, and ResidentMiBOf then reports 0.
    qint64 Pid() const { return m_program.processId(); }
    QDBusConnection& Bus() { return *m_bus; }

private:
    QTemporaryDir m_home;
    QProcess m_daemon;
    QProcess m_program;
    QString m_address;
    std::unique_ptr<QDBusConnection> m_bus;
};

// A value that is not a number converts to 0 and is raised to 1, so "abc" gives a one-second
// burst, not 30.
int BurstSeconds()
{
    const QByteArray v = qgetenv("VANTOLI_BURST_SECONDS");
    return v.isEmpty() ? 30 : std::max(1, v.toInt());
}

void BM_ControlBurst(benchmark::State& state)
{
    EnsureBenchApp();
    // Needed before IndexOf can cast the ListDevices reply.
    qDBusRegisterMetaType<QList<QVariantMap>>();
    for (auto _ : state) {
        // Each iteration gets a fresh daemon, program and home, which are torn down when it ends.
        CProgramOnPrivateBus program;
        if (!program.Start()) {
            state.SkipWithError("the program did not come up on its private bus");
            return;
        }
        const int keyboard = program.IndexOf(QStringLiteral("keyboard"));
        const int mouse = program.IndexOf(QStringLiteral("mouse"));
        if (keyboard < 0 || mouse < 0) {
            state.SkipWithError("the simulated keyboard and mouse are not listed");
            return;
        }
        // Runs the event loop for a full 2 s, because the condition is never true, so the program
        // settles before the first memory reading.
        PumpUntil([] { return false; }, 2000);
        const double before = ResidentMiBOf(program.Pid());

        const int seconds = BurstSeconds();
        // One call a millisecond: 30 s gives 30000 calls.
        const int total = seconds * 1000;
        std::vector<double> answerMs;
        answerMs.reserve(static_cast<size_t>(total));
        int errors = 0;
        QElapsedTimer clock;
        clock.start();
        qint64 lastAnswer = 0;
        // Each pass sends every call that is due, then handles events for at most 1 ms, so answers
        // are recorded while the burst goes on.
        for (int sent = 0; sent < total;) {
            // Every call due by now: one a millisecond.
            for (; sent < total && sent <= clock.elapsed(); ++sent) {
                QDBusMessage call;
                const uint kb = static_cast<uint>(keyboard);
                // The four calls take turns, so each kind is sent 250 times a second.
                switch (sent % 4) {
                case 0: call = program.Message("SetLighting", {kb, QVariantMap{{"brightness", sent % 5}}}); break;
                case 1: call = program.Message("SetLighting", {kb, QVariantMap{{"mode", 5 + sent % 2}}}); break;
                case 2:
                    // The colour is the low 24 bits as #RRGGBB: sent 2 gives 81006, which is
                    // 0x013C6E, so "#013C6E".
                    call = program.Message("SetLighting", {kb, QVariantMap{{"colour", QString::asprintf("#%06X", (sent * 40503) & 0xFFFFFF)}}});
                    break;
                // The stage alternates every four calls: (3/4)%2 is 0 and (7/4)%2 is 1.
                default: call = program.Message("SetDpiStage", {static_cast<uint>(mouse), (sent / 4) % 2, 0}); break;
                }
                // Taken before the call is queued, so the answer time includes the send.
                const qint64 at = clock.nsecsElapsed();
                auto* watcher = new QDBusPendingCallWatcher(program.Bus().asyncCall(call, 120000));
                // The slot writes to this iteration's locals by reference. It only runs inside
                // this function's event processing, and it is tied to the watcher, which deletes
                // itself after recording.
                QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [&, at, watcher] {
                    // Nanoseconds to milliseconds: 2500000 ns gives 2.5.
                    answerMs.push_back(static_cast<double>(clock.nsecsElapsed() - at) / 1e6);
                    errors += watcher->isError() ? 1 : 0;
                    lastAnswer = clock.elapsed();
                    watcher->deleteLater();
                });
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        const qint64 burstEnd = clock.elapsed();
        const double atEnd = ResidentMiBOf(program.Pid());
        // Error answers, including the 120 s call time-outs, also end this wait because they are
        // recorded too.
        PumpUntil([&] { return answerMs.size() >= static_cast<size_t>(total); }, 120000);
        // Clamped at zero: a last answer at 30400 ms after a burst that ended at 30000 ms gives
        // 0.4 s, and answers that all came during the burst give 0.
        const double drainS = static_cast<double>(std::max<qint64>(0, lastAnswer - burstEnd)) / 1000.0;
        PumpUntil([] { return false; }, 10000);
        const double after = ResidentMiBOf(program.Pid());

        std::vector<double> sorted = answerMs;
        std::sort(sorted.begin(), sorted.end());
        // The index is floor(q·n), capped at the last element: with 30000 answers p99 takes index
        // 29700 and p50 takes index 15000, and a single answer serves every quantile.
        auto at = [&](double q) { return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * sorted.size()))]; };
        state.counters["calls"] = total;
        // Calls whose answer did not arrive within the 120 s drain.
        state.counters["unanswered"] = total - static_cast<double>(answerMs.size());
        state.counters["errors"] = errors;
        state.counters["p50_ms"] = at(0.50);
        state.counters["p99_ms"] = at(0.99);
        state.counters["max_ms"] = sorted.empty() ? 0.0 : sorted.back();
        state.counters["drain_s"] = drainS;
        state.counters["rss_before_MiB"] = before;
        state.counters["rss_end_MiB"] = atEnd;
        state.counters["rss_10s_after_MiB"] = after;
    }
}
BENCHMARK(BM_ControlBurst)->Iterations(1)->Unit(benchmark::kSecond);

void BM_ControlHugeArgument(benchmark::State& state)
{
    EnsureBenchApp();
    qDBusRegisterMetaType<QList<QVariantMap>>();
    for (auto _ : state) {
        CProgramOnPrivateBus program;
        if (!program.Start() || program.IndexOf(QStringLiteral("keyboard")) < 0) {
            state.SkipWithError("the program did not come up with its keyboard");
            return;
        }
        const uint keyboard = static_cast<uint>(program.IndexOf(QStringLiteral("keyboard")));
        PumpUntil([] { return false; }, 2000);
        const double before = ResidentMiBOf(program.Pid());
        // One slash followed by 20 << 20 = 20971520 'x' characters.
        const QString path = QStringLiteral("/") + QString(20 << 20, QLatin1Char('x'));
        const QDBusMessage reply =
            program.Bus().call(program.Message("ExportProfile", {keyboard, QStringLiteral("profile1"), path}), QDBus::Block, 60000);
        PumpUntil([] { return false; }, 3000);
        // The UTF-8 size of the error text, which is 0 when the reply is not an error.
        state.counters["error_bytes"] = static_cast<double>(reply.errorMessage().toUtf8().size());
        state.counters["rss_before_MiB"] = before;
        state.counters["rss_after_MiB"] = ResidentMiBOf(program.Pid());
    }
}
BENCHMARK(BM_ControlHugeArgument)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
