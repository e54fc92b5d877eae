// vantoli-audiorecord: captures what the desktop plays (the default sink's
// monitor through libpulse, which PipeWire's PulseAudio server speaks too)
// and sends level and colour packets to the main program.
#include "audiorecord/AudioLink.h"
#include "audiorecord/AudioRecordServer.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop = true; }

constexpr int kRate = 44100;
// Without a main program for this long the helper ends: nobody would read it.
constexpr auto kAloneLimit = std::chrono::seconds(30);

void CaptureLoop(CAudioRecordServer& server)
{
    pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 1};
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = CLevelAnalyzer::kBlock * sizeof(float);
    std::vector<float> block(CLevelAnalyzer::kBlock);
    bool told = false;
    while (!g_stop && !server.QuitRequested()) {
        int err = 0;
        pa_simple* s = pa_simple_new(nullptr, "Vantoli", PA_STREAM_RECORD, "@DEFAULT_MONITOR@", "lighting", &spec,
                                     nullptr, &attr, &err);
        if (!s) {
            server.SetCaptureState(AudioLink::kCaptureNoServer);
            if (!told)
                std::fprintf(stderr, "vantoli-audiorecord: no sound server: %s\n", pa_strerror(err));
            told = true;
            for (int i = 0; i < 20 && !g_stop && !server.QuitRequested(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        told = false;
        server.SetCaptureState(AudioLink::kCaptureRunning);
        while (!g_stop && !server.QuitRequested()) {
            if (pa_simple_read(s, block.data(), block.size() * sizeof(float), &err) < 0) {
                std::fprintf(stderr, "vantoli-audiorecord: capture ended: %s\n", pa_strerror(err));
                server.SetCaptureState(AudioLink::kCaptureEnded);
                break;
            }
            server.OnBlock(block.data());
        }
        pa_simple_free(s);
    }
}

}  // namespace

int main()
{
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);

    const int lock = AudioLink::TakeInstanceLock();
    if (lock < 0) {
        std::fprintf(stderr, "vantoli-audiorecord: already running or no runtime folder\n");
        return 1;
    }
    const int listenFd = AudioLink::Listen();
    if (listenFd < 0) {
        std::fprintf(stderr, "vantoli-audiorecord: cannot listen at %s\n", AudioLink::SocketPath().c_str());
        return 1;
    }
    CAudioRecordServer server(listenFd, kRate);
    std::atomic<bool> captureDone{false};
    std::thread capture([&] {
        CaptureLoop(server);
        captureDone = true;
    });

    auto lastSeen = std::chrono::steady_clock::now();
    while (!g_stop && !server.QuitRequested()) {
        server.Poll(200);
        if (server.HasClient())
            lastSeen = std::chrono::steady_clock::now();
        else if (std::chrono::steady_clock::now() - lastSeen > kAloneLimit)
            break;
    }
    g_stop = true;
    unlink(AudioLink::SocketPath().c_str());
    close(listenFd);
    // A read from a sink that went quiet can block for a long time: give the
    // capture a moment, then end without it (the sound server cleans up).
    for (int i = 0; i < 30 && !captureDone; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!captureDone)
        _exit(0);
    capture.join();
    close(lock);
    return 0;
}
