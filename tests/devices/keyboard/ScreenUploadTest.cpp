// The screen upload against a simulated keyboard through the real command
// channel: the refusal through the receiver, the reports and their order, the
// one pause, the image in the keyboard's screen memory, the block fields, and
// that the caller's thread is free while the reports go out.
#include "KeyboardDeviceFixture.h"
#include "devices/keyboard/ScreenUpload.h"

#include <condition_variable>

using namespace ScreenFrames;

namespace {

std::vector<SFrame> Frames(int count)
{
    std::vector<SFrame> frames(static_cast<size_t>(count));
    for (int f = 0; f < count; ++f)
        for (int i = 0; i < kPixels; ++i)
            frames[f].pixels[i] = {static_cast<uint8_t>(i + 31 * f), static_cast<uint8_t>(i / 160),
                                   static_cast<uint8_t>(f * 30), 1};
    frames[0].pixels[0] = {255, 0, 0, 1};
    return frames;
}

uint32_t Offset24(const SimReport& r) { return r[5] | r[6] << 8 | r[7] << 16; }

}  // namespace

TEST_F(KeyboardDeviceTest, ScreenUploadThroughTheReceiverIsRefusedAndSendsNothing)
{
    ASSERT_TRUE(m_kb->MoveToReceiver());
    ASSERT_TRUE(Open(ESimRoute::Receiver));
    m_kb->Firmware().ClearLog();
    CScreenUpload upload;
    bool called = false;
    EXPECT_EQ(upload.Start(m_dev.Channel(), Frames(1), [&](int, int) { called = true; }), -1);
    EXPECT_EQ(m_dev.UploadScreenFrames(Frames(2)), -1);
    upload.Wait();
    EXPECT_FALSE(called);
    EXPECT_TRUE(m_kb->Firmware().Log().empty());
}

TEST_F(KeyboardDeviceTest, EightFramesGoOutInOrderWithOnePauseAndLandInScreenMemory)
{
    ASSERT_TRUE(Open());
    std::vector<uint32_t> sleeps;
    m_dev.Channel().SetSleepFunction([&](uint32_t ms) { sleeps.push_back(ms); });
    m_kb->Firmware().ClearLog();
    const std::vector<SFrame> frames = Frames(8);
    CScreenUpload upload;
    int result = 0, count = 0;
    ASSERT_EQ(upload.Start(m_dev.Channel(), frames, [&](int r, int n) { result = r, count = n; }), 0);
    upload.Wait();
    EXPECT_EQ(result, CCommandChannel::kStatusSuccess);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(upload.Total(), 245760u);
    EXPECT_EQ(upload.Sent(), 245760u);
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 500u), 1);

    const std::vector<uint8_t> image = UploadImage(frames);
    EXPECT_EQ(m_kb->Firmware().ScreenBytesWritten(), 245760u);
    EXPECT_TRUE(m_kb->Firmware().ReadMemory(ESimMemory::Screen, 0, image.size()) == image);
    EXPECT_EQ(image[0], 0xF8);
    EXPECT_EQ(image[1], 0x00);

    // 0x01, the image in 56-byte reports at rising offsets, 0x02.
    const std::vector<SSimLogEntry> log = m_kb->Firmware().Log();
    ASSERT_EQ(log.size(), 2 + (245760 + 55) / 56);
    EXPECT_EQ(log.front().request[3], 0x01);
    EXPECT_EQ(log.back().request[3], 0x02);
    for (size_t i = 1; i + 1 < log.size(); ++i) {
        ASSERT_EQ(log[i].request[3], 0x21);
        ASSERT_EQ(Offset24(log[i].request), (i - 1) * 56);
    }
}

TEST_F(KeyboardDeviceTest, AnUploadSetsTheScreenFieldsOfTheBlock)
{
    ASSERT_TRUE(Open());
    m_dev.MarkScreenUploaded(3);
    EXPECT_EQ(Params(At(0, 33), 2), (std::vector<uint8_t>{4, 3}));
    EXPECT_EQ(m_dev.Mirror()[33], 4);
    EXPECT_EQ(m_dev.Mirror()[34], 3);
}

TEST_F(KeyboardDeviceTest, TheCallerIsFreeWhileTheUploadWaitsAndRuns)
{
    ASSERT_TRUE(Open());
    // The pause after the first report is held until the caller lets it go.
    std::mutex m;
    std::condition_variable cv;
    bool paused = false, release = false;
    m_dev.Channel().SetSleepFunction([&](uint32_t) {
        std::unique_lock lock(m);
        paused = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    CScreenUpload upload;
    std::atomic<bool> done{false};
    ASSERT_EQ(upload.Start(m_dev.Channel(), Frames(1), [&](int, int) { done = true; }), 0);
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return paused; }));
    }
    // Back here with the upload under way: one report acknowledged.
    EXPECT_TRUE(upload.IsRunning());
    EXPECT_EQ(upload.Sent(), 56u);
    EXPECT_FALSE(done.load());
    // A second upload meanwhile is refused.
    EXPECT_EQ(upload.Start(m_dev.Channel(), Frames(1), nullptr), -1);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    upload.Wait();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(upload.Sent(), upload.Total());
}
