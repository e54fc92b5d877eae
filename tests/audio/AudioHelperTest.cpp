// The helper program itself against a private PulseAudio daemon with a
// null sink: level packets follow a tone played into the sink.
#include "AudioTestSupport.h"
#include "app/AudioRecorder.h"
#include "audiorecord/AudioLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// The process environment, handed to posix_spawnp so that children see the HOME and PULSE_SERVER
// changes the test makes.
extern char** environ;

namespace {

// Starts a program found through PATH with its stdout and stderr sent to /dev/null. It returns the
// pid, or -1 when spawning fails. The argument strings must outlive the call, which they do
// because args is held by the caller.
pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Runs a program to its end and returns its exit status. It returns -1 when the program could not
// be spawned or ended by a signal.
int RunProgram(const std::vector<std::string>& args)
{
    const pid_t pid = Spawn(args);
    int status = -1;
    if (pid > 0)
        waitpid(pid, &status, 0);
    return pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sends SIGTERM and then waits, so the child is reaped; a pid of zero or less is ignored.
void Finish(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Writes a 16-bit mono PCM WAV at 44100 Hz. The header carries the RIFF size (36 + data bytes), a
// 16-byte fmt chunk, format 1, one channel, a byte rate of rate * 2, a block align of 2 and 16
// bits. For 3 s that is n = 132300 samples, or 264600 data bytes.
void WriteToneWav(const std::string& path, double hz, double seconds)
{
    const int rate = 44100;
    const auto n = static_cast<uint32_t>(rate * seconds);
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4), u32(36 + n * 2), f.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(rate), u32(rate * 2),
        u16(2), u16(16), f.write("data", 4), u32(n * 2);
    for (uint32_t i = 0; i < n; ++i)
        u16(static_cast<uint16_t>(static_cast<int16_t>(16000 * std::sin(2 * 3.14159265358979 * hz * i / rate))));
}

// The loudest band level (0..2000) of the level packets read within ms,
// or sooner once it passes enough.
int PeakOver(CAudioRecorder& recorder, int ms, int enough = 2001)
{
    int peak = -1;
    // With no feed set, the packets read here only update the recorder's levels.
    recorder.SetFeed(nullptr);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && peak < enough) {
        // Waits up to 20 ms for data before each read, so the loop does not spin while nothing
        // arrives.
        pollfd p{recorder.Fd(), POLLIN, 0};
        poll(&p, 1, 20);
        // A failed read returns -2 at once, which sets it apart from any level value.
        if (!recorder.ReadPackets())
            return -2;
        // Entry b * 5 + 4 is the peak value of band b among the 500 levels.
        for (int b = 0; b < 25; ++b)
            peak = std::max(peak, static_cast<int>(recorder.Levels()[static_cast<size_t>(b * 5 + 4)]));
    }
    return peak;
}

}  // namespace

TEST(AudioHelper, LevelsFollowAToneOnAPrivateSoundServer)
{
    CPrivateRuntime rt;
    const std::string home = rt.Path() + "/home";
    mkdir(home.c_str(), 0700);
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";
    // HOME moves to a private folder and PULSE_SERVER is removed, so the daemon and the helper
    // both use the private runtime. RestoreHome puts HOME back when the test leaves, even on a
    // failed assertion; a HOME that was unset comes back as an empty string.
    setenv("HOME", home.c_str(), 1);
    unsetenv("PULSE_SERVER");
    struct RestoreHome {
        std::string h;
        ~RestoreHome() { setenv("HOME", h.c_str(), 1); }
    } restore{savedHome};

    // The daemon starts without a default configuration and is not daemonized, so the pid is the
    // server itself. It never exits when idle, writes no pid file and uses no shared memory. It
    // loads the native protocol and a null sink named vantoli_test.
    const pid_t daemon = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                "--disable-shm=yes", "-L", "module-native-protocol-unix", "-L",
                                "module-null-sink sink_name=vantoli_test"});
    bool up = false;
    // Waits up to 100 × 50 ms = 5 s for pactl info to succeed against the new daemon.
    for (int i = 0; i < 100 && daemon > 0 && !up; ++i) {
        up = RunProgram({"pactl", "info"}) == 0;
        if (!up)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!up) {
        Finish(daemon);
        GTEST_SKIP() << "no private PulseAudio daemon could start here (pulseaudio and pactl from pulseaudio-utils "
                        "are needed); the band analysis is covered by AudioAnalyzer on generated tones";
    }

    CAudioRecorder recorder;
    const std::string exe = VANTOLI_AUDIORECORD;
    // The helper's folder is the build-time path of its executable, cut at the last slash.
    recorder.SetProgramFolder(exe.substr(0, exe.rfind('/')));
    ASSERT_TRUE(recorder.Launch());
    // Retries the connection for up to 200 × 10 ms = 2 s while the helper sets up its socket.
    for (int i = 0; i < 200 && !recorder.Connect(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(recorder.IsConnected());
    EXPECT_TRUE(CAudioRecorder::IsRunning());

    // First 600 ms of silence are measured, then a 3 s tone at 1000 Hz. The loud reading stops
    // early once the peak passes 1500.
    const int silent = PeakOver(recorder, 600);
    WriteToneWav(rt.Path() + "/tone.wav", 1000, 3);
    const pid_t player = Spawn({"paplay", "--latency-msec=30", rt.Path() + "/tone.wav"});
    const int loud = PeakOver(recorder, 2500, 1500);
    Finish(player);

    EXPECT_GE(silent, 0) << "no level packets in silence";
    EXPECT_LT(silent, 400);
    EXPECT_GT(loud, 1400);

    // After Stop the helper must end. Reap is called every 10 ms for up to 10 s until IsRunning
    // turns false.
    recorder.Stop();
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
        recorder.Reap();
        ended = !CAudioRecorder::IsRunning();
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ended) << "the helper did not end on goodbye";
    Finish(daemon);
}

// Launch fails both for a folder without the program and for a recorder whose folder was never
// set.
TEST(AudioHelper, LaunchFailsWithoutTheProgram)
{
    CAudioRecorder recorder;
    recorder.SetProgramFolder("/nonexistent-folder");
    EXPECT_FALSE(recorder.Launch());
    CAudioRecorder noFolder;
    EXPECT_FALSE(noFolder.Launch());
}
