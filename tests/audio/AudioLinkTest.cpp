// The helper link: frames, folders, the instance lock, and the helper's
// server against the main program's end over a real socket.
#include "AudioTestSupport.h"
#include "app/AudioRecorder.h"
#include "audiorecord/AudioLink.h"
#include "audiorecord/AudioRecordServer.h"
#include "audiorecord/LevelAnalyzer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace AudioLink;

namespace {

// One analyzer block of a sine at hz with the given amplitude, sampled at rate.
std::vector<float> Tone(double hz, double amplitude, int rate = 44100)
{
    std::vector<float> s(CLevelAnalyzer::kBlock);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float>(amplitude * std::sin(2 * 3.14159265358979 * hz * static_cast<double>(i) / rate));
    return s;
}

// The band (0..24) whose peak value is the highest.
int LoudestBand(const std::array<int32_t, CLevelAnalyzer::kLevels>& levels)
{
    // Starting at band 0 and comparing with a strict greater-than keeps the lowest band when two
    // bands tie.
    int best = 0;
    for (int b = 1; b < CLevelAnalyzer::kBands; ++b)
        if (levels[static_cast<size_t>(b * 5 + 4)] > levels[static_cast<size_t>(best * 5 + 4)])
            best = b;
    return best;
}

}  // namespace

// Four frames are encoded back to back and fed in chunks of 1, 7 and 20 bytes, then as the whole
// stream. Each way must give back the same frames, unbroken. The 64-bit value 123456789012 and the
// value -1 check that the value field keeps its width and its sign.
TEST(AudioLink, FramesSurviveAnySplit)
{
    const std::vector<SFrame> frames = {
        {SFrame::Control, kCtlHello, 123456789012LL, {}},
        {SFrame::Data, kDataLevels, 0, PackInts(std::vector<int32_t>(500, -5).data(), 500)},
        {SFrame::Control, kCtlBlue, -1, {}},
        {SFrame::Data, kDataSyncColour, 0, {1, 2, 3}},
    };
    std::vector<uint8_t> stream;
    for (const auto& f : frames) {
        const auto b = Encode(f);
        stream.insert(stream.end(), b.begin(), b.end());
    }
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{20}, stream.size()}) {
        CFrameReader r;
        std::vector<SFrame> got;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            r.Feed(stream.data() + at, std::min(chunk, stream.size() - at));
            // Drains every complete frame after each feed; Next yields nothing while a frame is
            // still incomplete.
            while (auto f = r.Next())
                got.push_back(*f);
        }
        EXPECT_FALSE(r.Broken());
        EXPECT_EQ(got, frames) << "chunk " << chunk;
    }
}

TEST(AudioLink, BadHeadersBreakTheStream)
{
    struct Case {
        const char* what;
        uint32_t kind, size;
    };
    for (const Case c : {Case{"unknown kind", 9, 0}, Case{"oversized", SFrame::Data, kMaxFrameData + 1},
                         Case{"control with data", SFrame::Control, 4}}) {
        // A bare header whose kind sits in byte 0 and whose data size sits in bytes 16 to 19,
        // least significant byte first.
        std::vector<uint8_t> h(kHeaderBytes, 0);
        h[0] = static_cast<uint8_t>(c.kind);
        for (int i = 0; i < 4; ++i)
            h[16 + static_cast<size_t>(i)] = static_cast<uint8_t>(c.size >> (8 * i));
        CFrameReader r;
        r.Feed(h.data(), h.size());
        EXPECT_FALSE(r.Next().has_value()) << c.what;
        EXPECT_TRUE(r.Broken()) << c.what;
        // Once broken, the reader stays broken, so even a valid frame fed afterwards yields
        // nothing.
        const auto good = Encode({SFrame::Control, 1, 0, {}});
        r.Feed(good.data(), good.size());
        EXPECT_FALSE(r.Next().has_value()) << c.what;
    }
}

// The runtime folder is used only while others cannot write to it. Once it is made 0777,
// RuntimeFolder moves to a folder under TMPDIR named vantoli-<uid> and created 0700. The rfind
// check proves that this name ends the path, because "/vantoli-" is 9 characters followed by the
// uid digits.
TEST(AudioLink, RuntimeFolderMustBePrivate)
{
    CPrivateRuntime rt;
    EXPECT_EQ(RuntimeFolder(), rt.Path());
    EXPECT_EQ(SocketPath(), rt.Path() + "/VantoliAudioRecord.sock");
    // A folder others can write is not used; the fallback below TMPDIR is.
    chmod(rt.Path().c_str(), 0777);
    const std::string fallback = RuntimeFolder();
    EXPECT_NE(fallback, rt.Path());
    EXPECT_EQ(fallback.rfind("/vantoli-" + std::to_string(getuid())), fallback.size() - 9 - std::to_string(getuid()).size());
    struct stat st{};
    ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    chmod(rt.Path().c_str(), 0700);
}

// A second TakeInstanceLock fails while the first lock is held, and IsHelperRunning follows the
// lock. Closing the lock's descriptor releases it, and the listening socket is created with mode
// 0600.
TEST(AudioLink, InstanceLockAndSocketMode)
{
    CPrivateRuntime rt;
    EXPECT_FALSE(IsHelperRunning());
    const int lock = TakeInstanceLock();
    ASSERT_GE(lock, 0);
    EXPECT_TRUE(IsHelperRunning());
    EXPECT_LT(TakeInstanceLock(), 0);
    const int listenFd = Listen();
    ASSERT_GE(listenFd, 0);
    struct stat st{};
    ASSERT_EQ(stat(SocketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    close(listenFd);
    close(lock);
    EXPECT_FALSE(IsHelperRunning());
}

// Silence analyses to all zeros. Tones at rising frequencies land in strictly rising bands, each
// peaking above 1700.
TEST(AudioAnalyzer, TonesLandInTheirBandAndSilenceIsLow)
{
    CLevelAnalyzer a;
    std::vector<float> silence(CLevelAnalyzer::kBlock, 0.0f);
    const auto quiet = a.Analyse(silence.data());
    for (int32_t v : quiet)
        EXPECT_EQ(v, 0);
    int previousBand = -1;
    for (double hz : {60.0, 250.0, 1000.0, 4000.0, 12000.0}) {
        const auto levels = a.Analyse(Tone(hz, 0.5).data());
        const int band = LoudestBand(levels);
        EXPECT_GT(band, previousBand) << hz;
        EXPECT_GT(levels[static_cast<size_t>(band * 5 + 4)], 1700) << hz;
        previousBand = band;
    }
    // Louder is higher; the colour follows the loudness.
    a.SetStyleColour(255, 0, 128);
    const auto soft = a.Analyse(Tone(1000, 0.01).data());
    const auto softColour = a.SyncColour();
    const auto loud = a.Analyse(Tone(1000, 0.9).data());
    const auto loudColour = a.SyncColour();
    EXPECT_GT(loud[static_cast<size_t>(LoudestBand(loud) * 5 + 4)], soft[static_cast<size_t>(LoudestBand(soft) * 5 + 4)] + 500);
    EXPECT_GT(loudColour[0], softColour[0]);
    EXPECT_EQ(loudColour[1], 0);
    EXPECT_LE(loudColour[0], 255);
}

TEST(AudioLink, ServerAndRecorderTalk)
{
    CPrivateRuntime rt;
    const int listenFd = Listen();
    ASSERT_GE(listenFd, 0);
    CAudioRecordServer server(listenFd);
    std::atomic<bool> stop{false};
    // The server is polled every 20 ms on its own thread until the test stops it or a quit is
    // requested.
    std::thread serverThread([&] {
        while (!stop && !server.QuitRequested())
            server.Poll(20);
    });

    CAudioRecorder recorder;
    std::vector<std::vector<int>> fed;
    std::vector<int> sync;
    recorder.SetFeed([&](const int* v, int n) { fed.emplace_back(v, v + n); });
    recorder.SetSyncColour([&](const int* v, int n) { sync.assign(v, v + n); });
    ASSERT_TRUE(recorder.Connect());
    EXPECT_TRUE(recorder.SendStyleColour(9, 0, 0));
    // Wait until the server has taken the greeting, then feed it tone blocks.
    for (int i = 0; i < 200 && !server.HasClient(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Six blocks alternate between 200 Hz and 1000 Hz, which yields two feeds because the keyboard
    // is fed after every third level packet.
    for (int p = 0; p < 6; ++p) {
        const auto block = Tone(p % 2 ? 1000 : 200, 0.5);
        server.OnBlock(block.data());
    }
    // Reads for up to 200 polls of 20 ms, until both feeds have arrived.
    for (int i = 0; i < 200 && fed.size() < 2; ++i) {
        pollfd pfd{recorder.Fd(), POLLIN, 0};
        poll(&pfd, 1, 20);
        ASSERT_TRUE(recorder.ReadPackets());
    }
    ASSERT_EQ(fed.size(), 2u);
    EXPECT_GT(*std::max_element(fed[1].begin(), fed[1].begin() + 25), 0);
    // The style sent was 9, 0, 0, so the loud tone gives a high first colour value and a third
    // value of 0.
    ASSERT_EQ(sync.size(), 6u);
    EXPECT_GT(sync[0], 150);  // red style at a loud tone
    EXPECT_EQ(sync[2], 0);

    recorder.Stop();
    // After Stop, the server must see a quit request within 200 × 5 ms.
    for (int i = 0; i < 200 && !server.QuitRequested(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(server.QuitRequested());
    stop = true;
    serverThread.join();
    close(listenFd);
}

// The helper's capture state: a main program that connects hears the one in
// force, then each change; an unchanged state is not sent again.
TEST(AudioLink, TheCaptureStateReachesTheRecorderOnConnectAndOnChange)
{
    CPrivateRuntime rt;
    const int listenFd = Listen();
    ASSERT_GE(listenFd, 0);
    CAudioRecordServer server(listenFd);
    // The state is set before any client connects; a recorder that connects later starts from
    // kCaptureUnknown and then hears it.
    server.SetCaptureState(kCaptureNoServer);
    std::atomic<bool> stop{false};
    std::thread serverThread([&] {
        while (!stop && !server.QuitRequested())
            server.Poll(20);
    });

    CAudioRecorder recorder;
    std::vector<int64_t> heard;
    recorder.SetCaptureStateChanged([&](int64_t s) { heard.push_back(s); });
    ASSERT_TRUE(recorder.Connect());
    EXPECT_EQ(recorder.CaptureState(), kCaptureUnknown);
    auto readUntil = [&](size_t count) {
        for (int i = 0; i < 200 && heard.size() < count; ++i) {
            pollfd pfd{recorder.Fd(), POLLIN, 0};
            poll(&pfd, 1, 20);
            ASSERT_TRUE(recorder.ReadPackets());
        }
    };
    readUntil(1);
    ASSERT_EQ(heard, std::vector<int64_t>{kCaptureNoServer});
    EXPECT_EQ(recorder.CaptureState(), kCaptureNoServer);

    // Setting kCaptureNoServer again changes nothing and sends nothing, so only Running and Ended
    // follow.
    server.SetCaptureState(kCaptureNoServer);
    server.SetCaptureState(kCaptureRunning);
    server.SetCaptureState(kCaptureEnded);
    readUntil(3);
    EXPECT_EQ(heard, (std::vector<int64_t>{kCaptureNoServer, kCaptureRunning, kCaptureEnded}));
    EXPECT_EQ(recorder.CaptureState(), kCaptureEnded);

    recorder.Stop();
    stop = true;
    serverThread.join();
    close(listenFd);
}

TEST(AudioLink, RecorderGreetsSendsStyleColourAndSaysGoodbye)
{
    CPrivateRuntime rt;
    const int listenFd = Listen();
    ASSERT_GE(listenFd, 0);
    CAudioRecorder recorder;
    // Before connecting, the recorder sends nothing and returns false.
    EXPECT_FALSE(recorder.SendStyleColour(1, 2, 3));  // nothing known yet: nothing sent
    ASSERT_TRUE(recorder.Connect());
    // The recorder's connection waits in the listen backlog until it is accepted here.
    const int peer = accept(listenFd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    EXPECT_TRUE(PeerIsSameUser(peer));
    ASSERT_TRUE(recorder.SendStyleColour(5, 0, 9));
    recorder.Stop();

    CFrameReader reader;
    std::vector<SFrame> got;
    uint8_t buf[512];
    ssize_t n;
    // Stop has already run, so every frame is buffered in the socket. recv returns 0 once the
    // recorder's end is closed, and that ends the loop.
    while ((n = recv(peer, buf, sizeof buf, 0)) > 0) {
        reader.Feed(buf, static_cast<size_t>(n));
        while (auto f = reader.Next())
            got.push_back(*f);
    }
    close(peer);
    close(listenFd);
    // There are seven frames: hello carrying the pid, start colours, start levels, the style
    // colour as ten int32 values (40 bytes), then stop levels, stop colours and goodbye.
    ASSERT_EQ(got.size(), 7u);
    const std::pair<uint32_t, int64_t> controls[] = {{kCtlHello, getpid()}, {kCtlStartColours, 0}, {kCtlStartLevels, 0}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].kind, SFrame::Control);
        EXPECT_EQ(got[i].code, controls[i].first);
        EXPECT_EQ(got[i].value, controls[i].second);
    }
    EXPECT_EQ(got[3].kind, SFrame::Data);
    EXPECT_EQ(got[3].code, kDataStyleColour);
    ASSERT_EQ(got[3].data.size(), 40u);
    int32_t rgb[10];
    UnpackInts(got[3].data, rgb, 10);
    EXPECT_EQ(std::vector<int32_t>(rgb, rgb + 10), (std::vector<int32_t>{5, 1, 9, 0, 0, 0, 0, 0, 0, 0}));
    const uint32_t stops[] = {kCtlStopLevels, kCtlStopColours, kCtlGoodbye};
    for (size_t i = 4; i < 7; ++i)
        EXPECT_EQ(got[i].code, stops[i - 4]);
}
