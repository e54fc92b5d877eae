// Key capture: key events reaching the program's windows become the hook
// message of the capture mode and are swallowed; the lock keys pass.
#include "ShellTestSupport.h"

#include "TestSupport.h"
#include "app/AppMessages.h"
#include "app/DeviceHook.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class CKeyProbe : public QWidget {
public:
    int presses = 0;
    int releases = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++presses; }
    void keyReleaseEvent(QKeyEvent*) override { ++releases; }
};

// Linux key codes.
constexpr uint16_t kKeyA = 30;
constexpr uint16_t kKeyCapsLock = 58;
constexpr uint16_t kKeyRightCtrl = 97;
constexpr uint16_t kKeyNumLock = 69;

void Press(QWidget& target, uint16_t linuxCode, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // X11 and Wayland report the kernel's code plus 8.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, mods, linuxCode + 8u, 0, 0);
    QApplication::sendEvent(&target, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, mods, linuxCode + 8u, 0, 0);
    QApplication::sendEvent(&target, &up);
}

class KeyCapture : public ::testing::Test {
protected:
    void SetUp() override { LoadShippedSkin(); }
    void TearDown() override { CResourceManager::Instance().Reset(); }
    CTempHome home;
    CQtPlatform platform;
};

}  // namespace

TEST_F(KeyCapture, ModeOneSendsOneMessagePerEdgeAndSwallowsAllButTheLockKeys)
{
    CRecordingShellWnd wnd(NoBusOptions());
    ASSERT_TRUE(wnd.CreateMainWindow());
    Pump();
    CKeyProbe probe;

    wnd.SendMessage(kMsgKeyHook, 1, 0);
    ASSERT_TRUE(CDeviceHook::IsInstalled());
    EXPECT_EQ(CDeviceHook::Mode(), 1u);

    Press(probe, kKeyA);
    ASSERT_EQ(wnd.hooks.size(), 2u);
    EXPECT_EQ(wnd.hooks[0].name, "WM_HOOK_KEY_SINGLEKEY_MSG");
    EXPECT_EQ(wnd.hooks[0].keyMsg, WM_KEYDOWN);
    EXPECT_EQ(wnd.hooks[1].keyMsg, WM_KEYUP);
    EXPECT_EQ(wnd.hooks[0].vk, 0x41u);
    EXPECT_EQ(wnd.hooks[0].scan, 0x1Eu);
    EXPECT_EQ(wnd.hooks[0].flags & kHookFlagExtended, 0u);
    EXPECT_NE(wnd.hooks[1].flags & kHookFlagUp, 0u);
    EXPECT_EQ(probe.presses + probe.releases, 0) << "a captured key is swallowed";

    // Extended keys carry the flag; Alt makes it a system key.
    wnd.hooks.clear();
    Press(probe, kKeyRightCtrl);
    ASSERT_EQ(wnd.hooks.size(), 2u);
    EXPECT_NE(wnd.hooks[0].flags & kHookFlagExtended, 0u);
    wnd.hooks.clear();
    Press(probe, kKeyA, Qt::AltModifier);
    ASSERT_EQ(wnd.hooks.size(), 2u);
    EXPECT_EQ(wnd.hooks[0].keyMsg, WM_SYSKEYDOWN);
    EXPECT_EQ(wnd.hooks[1].keyMsg, WM_SYSKEYUP);

    // Caps Lock and Num Lock are reported and still reach the window.
    wnd.hooks.clear();
    Press(probe, kKeyCapsLock);
    Press(probe, kKeyNumLock);
    EXPECT_EQ(wnd.hooks.size(), 4u);
    EXPECT_EQ(wnd.hooks[0].vk, 0x14u);
    EXPECT_EQ(probe.presses, 2);
    EXPECT_EQ(probe.releases, 2);

    // Uninstalled: keys reach the window again; a second uninstall is harmless.
    wnd.SendMessage(kMsgKeyHook, 0, 0);
    EXPECT_FALSE(CDeviceHook::IsInstalled());
    wnd.Hook().Uninstall();
    wnd.hooks.clear();
    Press(probe, kKeyA);
    EXPECT_TRUE(wnd.hooks.empty());
    EXPECT_EQ(probe.presses, 3);
}

TEST_F(KeyCapture, AModeWithoutAMessageSwallowsSilentlyAndOtherModesUseTheirMessage)
{
    CRecordingShellWnd wnd(NoBusOptions());
    ASSERT_TRUE(wnd.CreateMainWindow());
    Pump();
    CKeyProbe probe;

    ASSERT_TRUE(wnd.Hook().Install(64, &wnd, true, false));
    Press(probe, kKeyA);
    Press(probe, kKeyCapsLock);
    EXPECT_TRUE(wnd.hooks.empty());
    EXPECT_EQ(probe.presses, 1) << "only Caps Lock passes";

    ASSERT_TRUE(wnd.Hook().Install(CDeviceHook::kModeKbMacro, &wnd, true, false));
    Press(probe, kKeyA);
    ASSERT_EQ(wnd.hooks.size(), 2u);
    EXPECT_EQ(wnd.hooks[0].name, "WM_HOOK_KEY_KBMACRO_MSG");
    wnd.Hook().Uninstall();

    // Every mode of the table has its own message.
    for (uint32_t mode : {1u, 2u, 4u, 8u, 16u, 32u, 256u, 512u, 1024u})
        EXPECT_NE(CDeviceHook::MessageForMode(mode), 0u) << mode;
    EXPECT_EQ(CDeviceHook::MessageForMode(64), 0u);
}
