#pragma once
// The main program's end of the audio helper: starting it from the
// program's own folder, the link (connect, stop, control codes, the style
// colour) and the level packets turned into 25 band levels. Packets are
// read and handled on the UI thread only; the daemon thread only launches
// the helper and asks the UI thread to connect.
#include "audiorecord/AudioLink.h"

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CAudioRecorder {
public:
    static constexpr const char* kProgramName = "vantoli-audiorecord";
    static constexpr int kBands = 25;

    CAudioRecorder() = default;
    ~CAudioRecorder();
    CAudioRecorder(const CAudioRecorder&) = delete;
    CAudioRecorder& operator=(const CAudioRecorder&) = delete;

    // The folder the helper program is taken from (the main program's own).
    void SetProgramFolder(std::string folder) { m_folder = std::move(folder); }
    // Starts the helper; false when it cannot be started. Any thread.
    bool Launch();
    // Reaps launched helpers that ended. Any thread.
    void Reap();
    static bool IsRunning() { return AudioLink::IsHelperRunning(); }
    // The outcome of a launch; true when the failure message is due: once at
    // the first failure of a burst, again only after a launch worked.
    bool NoteLaunch(bool ok)
    {
        const bool show = !ok && !m_failing;
        m_failing = !ok;
        return show;
    }

    // UI thread from here on.
    // Connects and greets (0 with the process id, 3, 1); false when no helper answers.
    bool Connect();
    bool IsConnected() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    // Looks the helper up again and says goodbye (2, 4, 5).
    void Stop();
    bool SendControl(uint32_t code, int64_t value);
    // Red, green, blue in slider steps; a green of 0 goes out as 1.
    bool SendStyleColour(int red, int green, int blue);
    // Reads what the socket holds and handles each packet; false when the link ended.
    bool ReadPackets();
    void Disconnect();

    // A WM_COPYDATA-like packet: 1 levels, 2 external colour, others ignored.
    void OnPacket(uint32_t tag, const std::vector<uint8_t>& bytes);
    // Where the band levels (25, then 475 zeros) and the sync colour go.
    void SetFeed(std::function<void(const int*, int)> feed) { m_feed = std::move(feed); }
    void SetSyncColour(std::function<void(const int*, int)> sync) { m_sync = std::move(sync); }

    // The helper's word on its capture (AudioLink::kCapture*), kept until
    // the next one; unknown until the helper says.
    void OnCaptureState(int64_t state);
    int64_t CaptureState() const { return m_captureState; }
    void SetCaptureStateChanged(std::function<void(int64_t)> changed) { m_captureStateChanged = std::move(changed); }

    const std::array<uint32_t, kBands>& Bands() const { return m_bands; }
    const std::array<int32_t, AudioLink::kLevelCount>& Levels() const { return m_levels; }
    int PacketCounter() const { return m_counter; }

private:
    void OnAudioLevels();

    std::string m_folder;
    std::mutex m_pidMutex;
    std::vector<int> m_children;
    int m_fd = -1;
    AudioLink::CFrameReader m_reader;
    std::array<int32_t, AudioLink::kLevelCount> m_levels{};
    std::array<int32_t, AudioLink::kLevelCount> m_previous{};
    std::array<uint32_t, kBands> m_bands{};
    std::array<int32_t, AudioLink::kSyncCount> m_syncBuffer{};
    int m_counter = 0;
    bool m_failing = false;
    std::function<void(const int*, int)> m_feed;
    std::function<void(const int*, int)> m_sync;
    int64_t m_captureState = AudioLink::kCaptureUnknown;
    std::function<void(int64_t)> m_captureStateChanged;
};
