#pragma once
// The upload of screen frames to the keyboard on a thread of its own: eight
// frames are ~4 400 reports (about 9 s on a real bus), far too long for the
// UI thread. The reports are those of a direct upload, in the same order:
// 0x01 (when the channel is open), the image with 0x21, 0x02.
#include "devicelink/CommandChannel.h"
#include "devices/keyboard/ScreenFrames.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class CScreenUpload {
public:
    // Called on the upload thread when it ends: the 0x21 result and the
    // number of frames sent.
    using Finished = std::function<void(int result, int frames)>;

    CScreenUpload() = default;
    ~CScreenUpload();  // waits for a running upload
    CScreenUpload(const CScreenUpload&) = delete;
    CScreenUpload& operator=(const CScreenUpload&) = delete;

    // 0 when started; -1, with nothing sent, through the receiver (the screen
    // is only written by cable), with no frames, or while an upload runs.
    int Start(CCommandChannel& channel, const std::vector<ScreenFrames::SFrame>& frames, Finished finished);
    bool IsRunning() const { return m_running.load(); }
    // Image bytes acknowledged so far, and of the whole upload.
    uint32_t Sent() const { return m_sent.load(); }
    uint32_t Total() const { return m_total.load(); }
    // Blocks until a running upload has ended.
    void Wait();

private:
    std::mutex m_mutex;  // the thread object
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<uint32_t> m_sent{0};
    std::atomic<uint32_t> m_total{0};
};
