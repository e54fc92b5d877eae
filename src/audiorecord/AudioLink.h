#pragma once
// The link between the main program and vantoli-audiorecord: a Unix stream
// socket in the user's runtime folder (mode 0600, the peer's uid checked on
// both ends) carrying small frames, and a lock file held while the helper
// runs. A frame is either a control code (0..8 with a value) or a block of
// bytes tagged like a WM_COPYDATA (dwData 1 levels, 2 external colour,
// 10 style colour).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace AudioLink {

// Control codes from the main program.
enum : uint32_t {
    kCtlHello = 0,         // value: the main program's process id
    kCtlStartLevels = 1,
    kCtlStopLevels = 2,
    kCtlStartColours = 3,
    kCtlStopColours = 4,
    kCtlGoodbye = 5,       // the helper ends
    kCtlRed = 6,           // value: slider value
    kCtlGreen = 7,
    kCtlBlue = 8,
};
// Control code from the helper: the state of its capture (value below), sent
// when it changes and to a main program as soon as it connects.
enum : uint32_t { kCtlCaptureState = 20 };
enum : int64_t {
    kCaptureUnknown = -1,   // not tried yet (never sent)
    kCaptureRunning = 0,
    kCaptureNoServer = 1,   // no sound server answered
    kCaptureEnded = 2,      // the server stopped the capture; trying again
};
// Data tags.
enum : uint32_t { kDataLevels = 1, kDataSyncColour = 2, kDataStyleColour = 10 };

constexpr int kLevelCount = 500;
constexpr int kSyncCount = 6;
constexpr size_t kStyleColourBytes = 40;
constexpr size_t kMaxFrameData = 4096;
constexpr size_t kHeaderBytes = 20;

struct SFrame {
    enum Kind : uint32_t { Control = 1, Data = 2 } kind = Control;
    uint32_t code = 0;   // control code or data tag
    int64_t value = 0;   // control value
    std::vector<uint8_t> data;

    bool operator==(const SFrame&) const = default;
};

std::vector<uint8_t> Encode(const SFrame& frame);
// 32-bit little-endian integers as a data frame's bytes, and back (a short
// block gives only the integers it holds).
std::vector<uint8_t> PackInts(const int32_t* values, size_t count);
size_t UnpackInts(const std::vector<uint8_t>& bytes, int32_t* out, size_t max);

// Splits a byte stream into frames. A header with an unknown kind or a size
// above kMaxFrameData breaks the stream for good: the connection is dropped.
class CFrameReader {
public:
    void Feed(const uint8_t* bytes, size_t n);
    std::optional<SFrame> Next();
    bool Broken() const { return m_broken; }

private:
    std::vector<uint8_t> m_buffer;
    size_t m_start = 0;
    bool m_broken = false;
};

// The folder of the socket and the lock: $XDG_RUNTIME_DIR when it is an
// absolute path to a folder of ours that nobody else can write, else
// $TMPDIR (or /tmp)/vantoli-<uid>, created 0700 and checked the same way.
// Empty when neither is usable.
std::string RuntimeFolder();
std::string SocketPath();
std::string LockPath();

// The running-instance lock. Take: the helper holds it while it runs (an fd,
// -1 when another instance holds it). IsHelperRunning: someone holds it.
int TakeInstanceLock();
bool IsHelperRunning();

// Server side: a listening socket at SocketPath() with mode 0600; -1 on failure.
int Listen();
// Client side: connected socket or -1. Both sides refuse a peer of another user.
int Connect();
bool PeerIsSameUser(int fd);

// Blocking send of a whole frame, giving up after timeoutMs.
bool SendFrame(int fd, const SFrame& frame, int timeoutMs = 1500);

}  // namespace AudioLink
