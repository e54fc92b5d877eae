// Key capture: key events reaching the program's windows become the hook
// message of the capture mode and are swallowed; the lock keys pass. In the
// macro modes mouse buttons and the wheel are reported too and go on.
#include "ShellTestSupport.h"

#include "TestSupport.h"
#include "app/AppMessages.h"
#include "app/DeviceHook.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Counts the key presses and releases that reach the widget: both stay 0 when the capture swallows
// a key, and they rise when a key passes.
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

// Sends a down edge and then an up edge. The native scan code goes in the fourth constructor
// argument, so A (Linux 30) arrives as 38; the native virtual key and native modifiers stay 0.
void Press(QWidget& target, uint16_t linuxCode, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // X11 and Wayland report the kernel's code plus 8.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_unknown, mods, linuxCode + 8u, 0, 0);
    QApplication::sendEvent(&target, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_unknown, mods, linuxCode + 8u, 0, 0);
    QApplication::sendEvent(&target, &up);
}

// A window of the program that notes the mouse messages of the capture.
class CMouseRecordingWnd : public CRecordingShellWnd {
public:
    using CRecordingShellWnd::CRecordingShellWnd;
    // One record per mouse hook message: the message name, the wParam as the mouse message, and
    // the mouseData and screen position copied from the SHookMouse at lParam.
    struct SSeen {
        std::string name;
        WPARAM message;
        uint32_t mouseData;
        int x, y;
    };
    std::vector<SSeen> mice;

protected:
    void OnHookMessage(const std::string& name, WPARAM wParam, LPARAM lParam) override
    {
        // Every mouse message name contains "MSMACRO", including "WM_HOOK_MOU_MSMACRO_MSG". Any
        // other name goes to the base recorder and lands in hooks, which this override leaves
        // empty for mouse messages.
        if (name.find("MSMACRO") != std::string::npos) {
            const auto* m = reinterpret_cast<const SHookMouse*>(lParam);
            mice.push_back({name, wParam, m->mouseData, m->x, m->y});
            return;
        }
        CRecordingShellWnd::OnHookMessage(name, wParam, lParam);
    }
};

// Counts every press, release and wheel turn that reaches the widget, so a test can tell whether
// the capture let mouse input through.
class CMouseProbe : public QWidget {
public:
    int events = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++events; }
    void mouseReleaseEvent(QMouseEvent*) override { ++events; }
    void wheelEvent(QWheelEvent*) override { ++events; }
};

void Button(QWidget& target, Qt::MouseButton button, bool down, QPoint global)
{
    // The local position is fixed at (3, 4), so the x and y the hook reports must come from the
    // global point. On a press the held buttons include the button; on a release they are empty.
    QMouseEvent e(down ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, QPointF(3, 4), QPointF(global), button,
                  down ? Qt::MouseButtons(button) : Qt::MouseButtons(), Qt::NoModifier);
    QApplication::sendEvent(&target, &e);
}

void Wheel(QWidget& target, int turn, QPoint global)
{
    // The turn is the vertical angle delta, where 120 is one notch. The pixel delta is empty, and
    // the last argument marks the direction as not inverted.
    QWheelEvent e(QPointF(3, 4), QPointF(global), QPoint(), QPoint(0, turn), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(&target, &e);
}

// The shipped skin is loaded before each test and the resource manager is reset after it, so every
// test starts from the same resources.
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

    // A wParam of 1 installs the capture in mode 1, and the hook reports through
    // "WM_HOOK_KEY_SINGLEKEY_MSG".
    wnd.SendMessage(kMsgKeyHook, 1, 0);
    ASSERT_TRUE(CDeviceHook::IsInstalled());
    EXPECT_EQ(CDeviceHook::Mode(), 1u);

    Press(probe, kKeyA);
    ASSERT_EQ(wnd.hooks.size(), 2u);
    EXPECT_EQ(wnd.hooks[0].name, "WM_HOOK_KEY_SINGLEKEY_MSG");
    EXPECT_EQ(wnd.hooks[0].keyMsg, WM_KEYDOWN);
    EXPECT_EQ(wnd.hooks[1].keyMsg, WM_KEYUP);
    // The hook turns the native code back into Windows values: A gives the virtual key 0x41 and
    // the scan code 0x1E, which is Linux 30.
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
    // Two lock keys with two edges each give 4 messages. The probe still counts 2 presses and 2
    // releases because lock keys pass.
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
    // 3 presses: the two lock keys from before plus this A, now that nothing is captured.
    EXPECT_EQ(probe.presses, 3);
}

TEST_F(KeyCapture, AModeWithoutAMessageSwallowsSilentlyAndOtherModesUseTheirMessage)
{
    CRecordingShellWnd wnd(NoBusOptions());
    ASSERT_TRUE(wnd.CreateMainWindow());
    Pump();
    CKeyProbe probe;

    // Mode 64 has no message (see the check of MessageForMode below), so A is swallowed with no
    // report at all.
    ASSERT_TRUE(wnd.Hook().Install(64, &wnd, true, false));
    Press(probe, kKeyA);
    Press(probe, kKeyCapsLock);
    EXPECT_TRUE(wnd.hooks.empty());
    EXPECT_EQ(probe.presses, 1) << "only Caps Lock passes";

    // The second Install switches the mode directly, with no Uninstall in between.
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

TEST_F(KeyCapture, MacroModesReportMouseButtonsAndTheWheelAndLetThemThrough)
{
    CMouseRecordingWnd wnd(NoBusOptions());
    ASSERT_TRUE(wnd.CreateMainWindow());
    Pump();
    CMouseProbe probe;

    ASSERT_TRUE(wnd.Hook().Install(CDeviceHook::kModeKbMacro, &wnd, true, false));
    const QPoint at(120, 80);
    struct SCase {
        Qt::MouseButton button;
        WPARAM down, up;
        uint32_t mouseData;
    };
    // The wParam pairs are the Windows mouse messages. Back and forward share the X-button pair
    // and differ only in the high word of mouseData: 1 << 16 for back, 2 << 16 for forward.
    for (const SCase& c : {SCase{Qt::LeftButton, 0x201, 0x202, 0}, SCase{Qt::RightButton, 0x204, 0x205, 0},
                           SCase{Qt::MiddleButton, 0x207, 0x208, 0}, SCase{Qt::BackButton, 0x20B, 0x20C, 1u << 16},
                           SCase{Qt::ForwardButton, 0x20B, 0x20C, 2u << 16}}) {
        wnd.mice.clear();
        Button(probe, c.button, true, at);
        Button(probe, c.button, false, at);
        // A failed ASSERT here ends the whole test, and the down message printed with it names the
        // case that failed.
        ASSERT_EQ(wnd.mice.size(), 2u) << c.down;
        EXPECT_EQ(wnd.mice[0].name, "WM_HOOK_KEY_MSMACRO_MSG");
        EXPECT_EQ(wnd.mice[0].message, c.down);
        EXPECT_EQ(wnd.mice[1].message, c.up);
        EXPECT_EQ(wnd.mice[0].mouseData, c.mouseData);
        EXPECT_EQ(wnd.mice[1].mouseData, c.mouseData);
        EXPECT_EQ(wnd.mice[0].x, at.x());
        EXPECT_EQ(wnd.mice[0].y, at.y());
    }
    // One notch towards the user: a negative turn in the high word.
    wnd.mice.clear();
    Wheel(probe, -120, at);
    ASSERT_EQ(wnd.mice.size(), 1u);
    // 0x20A is the wheel message. The signed turn sits in the high word of mouseData, so it is
    // read back through int16_t.
    EXPECT_EQ(wnd.mice[0].message, 0x20Au);
    EXPECT_EQ(static_cast<int16_t>(wnd.mice[0].mouseData >> 16), -120);
    // 11 = five buttons × two edges + one wheel turn. Every one of them reached the probe.
    EXPECT_EQ(probe.events, 11) << "mouse events are reported, not swallowed";

    // Each recording form has its mouse message; key assignment takes no mouse.
    const std::pair<uint32_t, const char*> kForms[] = {
        {CDeviceHook::kModeKbMacroPrevious, "WM_HOOK_KEY_MSMACROPREVIOUS_MSG"},
        {CDeviceHook::kModeKbMacroLater, "WM_HOOK_KEY_MSMACROLATER_MSG"},
        {CDeviceHook::kModeKbMacroSingle, "WM_HOOK_KEY_MSMACROSINGLE_MSG"},
        {CDeviceHook::kModeMouKbMacro, "WM_HOOK_MOU_MSMACRO_MSG"},
        {CDeviceHook::kModeSingleKey, nullptr},
    };
    // Each Install replaces the previous mode. Only a press is sent, so exactly one record is
    // expected when the form has a mouse message, and none for key assignment.
    for (const auto& [mode, name] : kForms) {
        ASSERT_TRUE(wnd.Hook().Install(mode, &wnd, true, false));
        wnd.mice.clear();
        Button(probe, Qt::LeftButton, true, at);
        if (name) {
            ASSERT_EQ(wnd.mice.size(), 1u) << mode;
            EXPECT_EQ(wnd.mice[0].name, name);
        } else {
            EXPECT_TRUE(wnd.mice.empty()) << mode;
        }
    }
    // After the capture is uninstalled, neither a button nor the wheel is reported.
    wnd.Hook().Uninstall();
    wnd.mice.clear();
    Button(probe, Qt::LeftButton, true, at);
    Wheel(probe, 120, at);
    EXPECT_TRUE(wnd.mice.empty());
}
