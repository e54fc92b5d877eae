/*
 * Runs one screen upload at a time on a worker thread. Start builds the 5-6-5 image on the
 * caller's thread. The worker then brackets WriteScreenData with BeginConfig (only when the
 * channel is open) and EndConfig, and copies progress into m_sent. m_mutex guards only the thread
 * object, while m_running marks a live upload.
 */
#include "devices/keyboard/ScreenUpload.h"

#include <algorithm>

CScreenUpload::~CScreenUpload()
{
    Wait();
}

void CScreenUpload::Wait()
{
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable())
        m_thread.join();
}

int CScreenUpload::Start(CCommandChannel& channel, const std::vector<ScreenFrames::SFrame>& frames, Finished finished)
{
    if (channel.IsReceiverMode() || frames.empty())
        return -1;
    std::lock_guard lock(m_mutex);
    if (m_running.load())
        return -1;
    if (m_thread.joinable())
        m_thread.join();  // the last one has ended; its thread object remains
    const int count = static_cast<int>(std::min<size_t>(frames.size(), ScreenFrames::kMaxFrames));
    std::vector<uint8_t> image = ScreenFrames::UploadImage(frames);
    m_sent = 0;
    m_total = static_cast<uint32_t>(image.size());
    m_running = true;
    // The lambda holds channel by reference, so the channel must outlive the upload; Wait or the
    // destructor joins the thread.
    m_thread = std::thread([this, &channel, image = std::move(image), count, finished = std::move(finished)] {
        if (channel.IsOpen())
            channel.BeginConfig();
        const int result = channel.WriteScreenData(image.data(), static_cast<uint32_t>(image.size()),
                                                   [this](uint32_t sent, uint32_t) { m_sent = sent; });
        channel.EndConfig();
        m_running = false;
        if (finished)
            finished(result, count);
    });
    return 0;
}
