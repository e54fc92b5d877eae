// The screen upload from a keyboard in an offscreen main window: the window
// keeps answering while the reports go out, and afterwards the image is in
// the simulated keyboard's screen memory and its block says 4 and the frame
// count.
#include "../../app/DemoWindowFixture.h"
#include "../../app/ShellTestSupport.h"
#include "app/MainWnd.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "sim/SimDevice.h"

#include <gtest/gtest.h>

#include <QTimer>

using namespace ScreenFrames;

class ScreenUploadPage : public CDemoWindowTest<CMainWnd> {};

TEST_F(ScreenUploadPage, TheWindowAnswersWhileFramesUploadAndTheKeyboardHoldsThem)
{
    CMainWnd& wnd = Open();
    CSimDevice& sim = Add(ESimKind::Keyboard);
    ASSERT_TRUE(sim.PlugCable());
    ASSERT_TRUE(PumpUntil([&] { return wnd.HasShownDevice(); }, 5000));
    auto* kb = static_cast<CPelluxKeyboardDevice*>(wnd.Devices(DeviceTables::kKindKeyboard).at(0));
    ASSERT_TRUE(PumpUntil([&] { return sim.Firmware().CommandCount(0x06) > 0; }, 5000));
    Pump(100);

    std::vector<SFrame> frames(2);
    frames[1].pixels[5] = {8, 4, 8, 1};
    int result = 0;
    bool finished = false;
    ASSERT_EQ(kb->UploadScreenFrames(frames, [&](int r) { result = r, finished = true; }), 0);
    // The keyboard's 500 ms pause after the first report: the UI thread runs
    // a timer meanwhile, and sees the upload under way.
    bool ticked = false;
    bool runningAtTick = false;
    QTimer::singleShot(50, [&] {
        ticked = true;
        runningAtTick = kb->ScreenUpload().IsRunning();
    });
    ASSERT_TRUE(PumpUntil([&] { return ticked; }, 2000));
    EXPECT_TRUE(runningAtTick);
    EXPECT_FALSE(finished);
    ASSERT_TRUE(PumpUntil([&] { return finished; }, 20000));
    EXPECT_EQ(result, CCommandChannel::kStatusSuccess);
    EXPECT_EQ(kb->ScreenUpload().Sent(), 2 * kFrameBytes);

    const std::vector<uint8_t> screen = sim.Firmware().ReadMemory(ESimMemory::Screen, 0, 2 * kFrameBytes);
    EXPECT_TRUE(screen == UploadImage(frames));
    EXPECT_EQ(screen[kFrameBytes + 10], 0x08);
    EXPECT_EQ(screen[kFrameBytes + 11], 0x21);
    const std::vector<uint8_t> block = sim.Firmware().ReadMemory(ESimMemory::Parameters, 33, 2);
    EXPECT_EQ(block, (std::vector<uint8_t>{4, 2}));
}
