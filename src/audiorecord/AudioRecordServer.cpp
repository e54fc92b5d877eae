/*
 * Runs the helper's end of one connection. The main thread calls Poll, which accepts a same-user
 * peer (replacing any earlier one), reads frames and turns control codes into the level and colour
 * switches and the style colour. The capture thread calls OnBlock and SetCaptureState, which
 * analyse samples and send frames. m_mutex guards the switches, the style steps and the analyser,
 * while m_sendMutex keeps sends and the closing of the socket apart. A failed send only sets
 * m_sendFailed, and the next Poll drops the client, so only the polling thread closes sockets.
 */
#include "audiorecord/AudioRecordServer.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace AudioLink;

CAudioRecordServer::CAudioRecordServer(int listenFd, int sampleRate) : m_listen(listenFd), m_analyzer(sampleRate) {}

// Closes any client. The listening socket is not closed here.
CAudioRecordServer::~CAudioRecordServer() { DropClient(); }

bool CAudioRecordServer::HasClient() const { return m_client.load() >= 0; }

void CAudioRecordServer::Poll(int timeoutMs)
{
    // exchange reads and clears the flag in one step, so a failure reported meanwhile by the
    // capture thread is not lost.
    if (m_sendFailed.exchange(false))
        DropClient();  // a peer that stops reading loses the link rather than getting a torn frame
    const int client = m_client.load();
    pollfd fds[2] = {{m_listen, POLLIN, 0}, {client, POLLIN, 0}};
    // With no client, only the listening socket is polled. A timeout or a poll error simply
    // returns.
    if (poll(fds, client >= 0 ? 2 : 1, timeoutMs) <= 0)
        return;
    // Hangup and error go to ReadClient, where recv returns 0 or fails and the client is dropped.
    // The old client is read before Accept, so its last frames are handled before a new connection
    // replaces it.
    if (client >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
        ReadClient();
    if (fds[0].revents & POLLIN)
        Accept();
}

void CAudioRecordServer::Accept()
{
    const int fd = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    if (!PeerIsSameUser(fd)) {
        close(fd);
        return;
    }
    // Called before taking m_sendMutex, because DropClient takes that mutex itself and std::mutex
    // is not recursive.
    DropClient();
    std::lock_guard send(m_sendMutex);
    m_sendFailed = false;
    m_client = fd;
    // A new peer hears the current capture state at once, unless it is still kCaptureUnknown.
    SendCaptureState(fd);
}

void CAudioRecordServer::SetCaptureState(int64_t state)
{
    std::lock_guard send(m_sendMutex);
    // Only a change is sent, so repeated reports of the same state cost nothing. The state is
    // stored even with no client, so Accept can pass it on later.
    if (m_captureState.exchange(state) == state)
        return;
    const int client = m_client.load();
    if (client >= 0 && !m_sendFailed)
        SendCaptureState(client);
}

void CAudioRecordServer::SendCaptureState(int client)
{
    const int64_t state = m_captureState.load();
    if (state == kCaptureUnknown)
        return;
    if (!SendFrame(client, {SFrame::Control, kCtlCaptureState, state, {}}, 500))
        m_sendFailed = true;
}

void CAudioRecordServer::ReadClient()
{
    const int client = m_client.load();
    if (client < 0)
        return;
    uint8_t buf[4096];
    // There is at most one recv per Poll. EAGAIN and EINTR just wait for the next Poll, while end
    // of stream or any other error drops the client.
    const ssize_t n = recv(client, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        DropClient();
        return;
    }
    if (n < 0)
        return;
    m_reader.Feed(buf, static_cast<size_t>(n));
    // Every complete frame in the buffer is handled before returning.
    while (auto f = m_reader.Next())
        Handle(*f);
    if (m_reader.Broken())
        DropClient();
}

void CAudioRecordServer::Handle(const SFrame& f)
{
    if (f.kind == SFrame::Control) {
        // Goodbye does not touch m_mutex. It only sets m_quit, which both the main loop and the
        // capture loop watch.
        if (f.code == kCtlGoodbye) {
            m_quit = true;
            return;
        }
        std::lock_guard lock(m_mutex);
        switch (f.code) {
        // Hello turns both switches off, so a fresh main program receives nothing until it asks.
        case kCtlHello: m_levels = m_colours = false; break;
        case kCtlStartLevels: m_levels = true; break;
        case kCtlStopLevels: m_levels = false; break;
        case kCtlStartColours: m_colours = true; break;
        case kCtlStopColours: m_colours = false; break;
        // The codes 6, 7 and 8 map to indexes 0..2, and the value is clamped before narrowing, so
        // 42 becomes 9 and -3 becomes 0.
        case kCtlRed:
        case kCtlGreen:
        case kCtlBlue:
            // The lighting panel's live sliders: one component of the style colour.
            m_styleSteps[f.code - kCtlRed] = static_cast<int>(std::clamp<int64_t>(f.value, 0, 9));
            ApplyStyle();
            break;
        default: break;
        }
        return;
    }
    // Other data frames are ignored. At least 12 bytes are needed for three integers, and any
    // extra bytes are ignored.
    if (f.code == kDataStyleColour && f.data.size() >= 12) {
        int32_t rgb[3];
        UnpackInts(f.data, rgb, 3);
        // Style colours come in slider steps 0..9.
        std::lock_guard lock(m_mutex);
        for (size_t c = 0; c < 3; ++c)
            m_styleSteps[c] = std::clamp(rgb[c], 0, 9);
        ApplyStyle();
    }
}

void CAudioRecordServer::ApplyStyle()
{
    // Integer steps 0..9 map to 0..255: 9 gives 255, 5 gives 141, 1 gives 28.
    auto level = [](int step) { return step * 255 / 9; };
    m_analyzer.SetStyleColour(level(m_styleSteps[0]), level(m_styleSteps[1]), level(m_styleSteps[2]));
}

void CAudioRecordServer::OnBlock(const float* samples)
{
    std::vector<SFrame> out;
    {
        std::lock_guard lock(m_mutex);
        // Analysis runs even with both switches off, so SyncColour always reflects the latest
        // block.
        const auto levels = m_analyzer.Analyse(samples);
        if (m_levels)
            out.push_back({SFrame::Data, kDataLevels, 0, PackInts(levels.data(), levels.size())});
        if (m_colours) {
            const auto c = m_analyzer.SyncColour();
            out.push_back({SFrame::Data, kDataSyncColour, 0, PackInts(c.data(), c.size())});
        }
    }
    // m_mutex is released before sending, so a slow peer never holds up Handle on the polling
    // thread.
    std::lock_guard send(m_sendMutex);
    const int client = m_client.load();
    if (client < 0 || m_sendFailed)
        return;
    for (const auto& f : out)
        if (!SendFrame(client, f, 500)) {
            m_sendFailed = true;
            return;
        }
}

// Closing under m_sendMutex means the capture thread never sends on a closed or reused descriptor.
// The reader is reset so leftover bytes of the old stream cannot reach a new peer, and both
// switches are turned off.
void CAudioRecordServer::DropClient()
{
    std::lock_guard send(m_sendMutex);
    if (m_client >= 0)
        close(m_client);
    m_client = -1;
    m_reader = {};
    std::lock_guard lock(m_mutex);
    m_levels = m_colours = false;
}
