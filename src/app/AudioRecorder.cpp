/*
 * Runs the main program's side of the audio helper: it starts the helper executable as a child
 * process and talks to it over the AudioLink socket in control and data frames. Connect greets the
 * helper and starts its colour and level streams, and Stop ends them. ReadPackets drains what has
 * arrived and passes each frame to OnPacket or OnCaptureState. The ids of launched processes are
 * shared between threads under m_pidMutex, while the socket, frame reader and level arrays are
 * used by the UI-thread methods only. Level packets become band levels, and every third packet
 * hands them to the feed callback.
 */
#include "app/AudioRecorder.h"

#include "platform/DebugTrace.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so that the helper inherits this process's environment.
extern char** environ;

using namespace AudioLink;

CAudioRecorder::~CAudioRecorder()
{
    // Only closes the link and collects helpers that already ended; running helpers are not
    // signalled here.
    Disconnect();
    Reap();
}

bool CAudioRecorder::Launch()
{
    // An empty folder gives no path to start from.
    if (m_folder.empty())
        return false;
    std::string path = m_folder;
    // For example "/opt/app" becomes "/opt/app/vantoli-audiorecord", and "/opt/app/" only gets the
    // name appended.
    if (path.back() != '/')
        path += '/';
    path += kProgramName;
    if (access(path.c_str(), X_OK) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper's standard input is reopened on /dev/null, and its other descriptors are
    // inherited.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    char* argv[] = {const_cast<char*>(kProgramName), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    // Only a pid that was really spawned is recorded, so Reap and Stop never see -1.
    std::lock_guard lock(m_pidMutex);
    m_children.push_back(pid);
    return true;
}

void CAudioRecorder::Reap()
{
    std::lock_guard lock(m_pidMutex);
    // waitpid returns the pid for an ended child and -1 on error, and both drop the entry; 0 means
    // it is still running, so it is kept.
    std::erase_if(m_children, [](int pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

bool CAudioRecorder::Connect()
{
    // The old socket and any half-read frame are dropped before the new connection.
    Disconnect();
    m_captureState = kCaptureUnknown;  // a helper tells its own as it accepts
    m_fd = AudioLink::Connect();
    if (m_fd < 0)
        return false;
    const bool ok = SendControl(kCtlHello, static_cast<int64_t>(getpid())) && SendControl(kCtlStartColours, 0) &&
                    SendControl(kCtlStartLevels, 0);
    if (!ok)
        Disconnect();
    return ok;
}

void CAudioRecorder::Stop()
{
    // Works even when this side never connected: a fresh connection reaches whatever helper is
    // listening.
    if (m_fd < 0)
        m_fd = AudioLink::Connect();
    // The && chain stops at the first send that fails, and that send has already disconnected.
    const bool told = SendControl(kCtlStopLevels, 0) && SendControl(kCtlStopColours, 0) && SendControl(kCtlGoodbye, 0);
    Disconnect();
    if (told)
        return;
    // A helper started moments ago may not listen yet and would wait for a
    // client for ever: the ones this program started are ended directly.
    Reap();
    std::lock_guard lock(m_pidMutex);
    for (const int pid : m_children)
        kill(pid, SIGTERM);
}

void CAudioRecorder::Disconnect()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    // The reader is reset so that bytes of a partial frame from this link cannot prefix the next
    // link's stream.
    m_reader = {};
}

bool CAudioRecorder::SendControl(uint32_t code, int64_t value)
{
    if (m_fd < 0)
        return false;
    if (!SendFrame(m_fd, {SFrame::Control, code, value, {}})) {
        Disconnect();  // a torn frame would break the stream
        return false;
    }
    return true;
}

bool CAudioRecorder::SendStyleColour(int red, int green, int blue)
{
    if (m_fd < 0)
        return false;
    // Zero-filled block of kStyleColourBytes / 4 ints; only the first three carry the colour.
    std::array<int32_t, kStyleColourBytes / 4> block{};
    block[0] = red;
    block[1] = green == 0 ? 1 : green;
    block[2] = blue;
    const bool ok = SendFrame(m_fd, {SFrame::Data, kDataStyleColour, 0, PackInts(block.data(), block.size())});
    DebugTrace("2222222222");
    if (!ok)
        Disconnect();
    return ok;
}

bool CAudioRecorder::ReadPackets()
{
    if (m_fd < 0)
        return false;
    uint8_t buf[8192];
    for (;;) {
        // MSG_DONTWAIT lets the loop drain everything queued without ever blocking the UI thread.
        const ssize_t n = recv(m_fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            m_reader.Feed(buf, static_cast<size_t>(n));
            // Control frames other than the capture state are ignored.
            while (auto f = m_reader.Next())
                if (f->kind == SFrame::Data)
                    OnPacket(f->code, f->data);
                else if (f->code == kCtlCaptureState)
                    OnCaptureState(f->value);
            if (m_reader.Broken()) {
                Disconnect();
                return false;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        // n == 0 means the helper closed its end; this and any other error end the link.
        Disconnect();
        return false;
    }
}

void CAudioRecorder::OnCaptureState(int64_t state)
{
    // A value outside the known range is ignored, so the previous state stays.
    if (state < kCaptureRunning || state > kCaptureEnded)
        return;
    m_captureState = state;
    if (m_captureStateChanged)
        m_captureStateChanged(state);
}

void CAudioRecorder::OnPacket(uint32_t tag, const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return;
    if (tag == kDataLevels) {
        // A short packet overwrites only the leading levels; bytes beyond
        // the 500 levels are dropped.
        UnpackInts(bytes, m_levels.data(), m_levels.size());
        OnAudioLevels();
    } else if (tag == kDataSyncColour) {
        UnpackInts(bytes, m_syncBuffer.data(), m_syncBuffer.size());
        // The callback always gets the whole buffer, so entries that a short packet did not cover
        // keep their earlier values.
        if (m_sync)
            m_sync(m_syncBuffer.data(), static_cast<int>(m_syncBuffer.size()));
    }
}

void CAudioRecorder::OnAudioLevels()
{
    ++m_counter;
    // Each band becomes its old value plus four differences, divided by four; for example old 8
    // with differences 2, 4, 6, 8 gives 28 / 4 = 7.
    std::array<uint32_t, kLevelCount> d{};
    for (size_t i = 0; i < d.size(); ++i) {
        // The subtraction is done in 64 bits so that two extreme int32 levels cannot overflow; for
        // example 10 against 14 gives 4.
        const int64_t diff = static_cast<int64_t>(m_levels[i]) - m_previous[i];
        d[i] = static_cast<uint32_t>(diff < 0 ? -diff : diff);
    }
    m_previous = m_levels;
    // Four of every five values take part, and only the first 125.
    for (size_t j = 0; j < kBands; ++j)
        m_bands[j] = (m_bands[j] + d[5 * j] + d[5 * j + 1] + d[5 * j + 2] + d[5 * j + 3]) / 4u;
    // Bands are updated on every packet but sent on every third, after which the count restarts.
    if (m_counter >= 3) {
        m_counter = 0;
        std::array<int, kLevelCount> block{};
        for (size_t j = 0; j < kBands; ++j)
            block[j] = static_cast<int>(m_bands[j]);
        if (m_feed)
            m_feed(block.data(), static_cast<int>(block.size()));
    }
}
