// The demo of audio-reactive lighting, as scripts/run.sh shows it: the main
// window on the simulated bus with the real helper program. Choosing an audio
// light mode starts the helper, a killed helper comes back, leaving the mode
// lets it go, and with a private PulseAudio daemon playing a tone into its
// null sink the simulated keyboard receives frames that follow the tone.
#include "../audio/AudioTestSupport.h"
#include "DemoWindowFixture.h"
#include "app/MainWnd.h"
#include "audiorecord/AudioLink.h"
#include "devices/PelluxUSBDevice.h"
#include "devices/keyboard/PelluxKeyboardDevice.h"
#include "panels/LightControlUI.h"
#include "sim/SimFirmware.h"
#include "ui/Combo.h"
#include "platform/StringConv.h"
#include "ui/qt/QtPlatform.h"
#include "ui/ResourceManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

pid_t Spawn(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void Finish(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// The helper this process started, or -1: a child named vantoli-audiorecord.
pid_t HelperChild()
{
    DIR* proc = opendir("/proc");
    pid_t found = -1;
    while (dirent* e = proc ? readdir(proc) : nullptr) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(vantoli-audiore") == std::string::npos)
            continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == getpid() && state != 'Z')
            found = pid;
    }
    if (proc)
        closedir(proc);
    return found;
}

// A tone that beeps: 1 kHz, 80 ms on, 80 ms off.
void WriteBeepsWav(const std::string& path, double seconds)
{
    const int rate = 44100;
    const auto n = static_cast<uint32_t>(rate * seconds);
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4), u32(36 + n * 2), f.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(rate), u32(rate * 2),
        u16(2), u16(16), f.write("data", 4), u32(n * 2);
    for (uint32_t i = 0; i < n; ++i) {
        const bool on = (i * 1000 / rate / 80) % 2 == 0;
        const double s = on ? 16000 * std::sin(2 * 3.14159265358979 * 1000 * i / rate) : 0;
        u16(static_cast<uint16_t>(static_cast<int16_t>(s)));
    }
}

// Environment values put back when the test ends.
class CEnvironment {
public:
    void Set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~CEnvironment()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

class AudioDemo : public CDemoWindowTest<CMainWnd> {
protected:
    void TearDown() override
    {
        // The window says goodbye to its helper when it goes.
        m_wnd.reset();
        for (int i = 0; i < 300 && HelperChild() > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (const pid_t left = HelperChild(); left > 0) {
            ADD_FAILURE() << "the helper outlived the window";
            kill(left, SIGKILL);
        }
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        CDemoWindowTest<CMainWnd>::TearDown();
    }
    CPelluxUSBDevice& StartWithKeyboard()
    {
        m_wnd = std::make_unique<CMainWnd>(NoBusOptions());
        m_wnd->SetUseUdev(false);
        EXPECT_TRUE(m_wnd->CreateMainWindow());
        m_wnd->AudioRoutes().SetFailureNotice([this] { ++m_failures; });
        m_sim = &Add(ESimKind::Keyboard);
        EXPECT_TRUE(m_sim->PlugCable());
        EXPECT_TRUE(PumpUntil([&] { return m_wnd->FindSelectedDevice() != nullptr; }, 5000));
        CPelluxUSBDevice* kb = m_wnd->FindSelectedDevice();
        m_panel = CLightControlUI::Of(kb);
        EXPECT_TRUE(PumpUntil([&] { return m_panel->ModeCount() > 30; }, 5000));
        m_wnd->AudioRoutes().Start(VANTOLI_BIN_DIR);
        return *kb;
    }
    void ChooseMode(int mode)
    {
        auto* combo = static_cast<CComboUI*>(m_panel->Child(L"light_combo_modeSelect")->GetInterface(L"Combo"));
        combo->SelectItem(mode);
        Pump();
    }
    bool HelperLinked() { return HelperChild() > 0 && m_wnd->AudioRoutes().IsConnected(); }

    CPrivateRuntime m_runtime;
    CSimDevice* m_sim = nullptr;
    CLightControlUI* m_panel = nullptr;
    int m_failures = 0;
};

}  // namespace

TEST_F(AudioDemo, AnAudioModeStartsTheHelperAKilledOneComesBackAndLeavingTheModeEndsIt)
{
    CEnvironment env;
    // No sound server for this one: the helper runs and waits for one.
    env.Set("PULSE_SERVER", ("unix:" + m_runtime.Path() + "/no-sound-server").c_str());
    StartWithKeyboard();
    ChooseMode(1);
    Pump(1200);
    EXPECT_EQ(HelperChild(), -1) << "no audio mode: no helper";

    ChooseMode(29);
    ASSERT_TRUE(PumpUntil([&] { return HelperLinked(); }, 5000)) << "an audio mode starts the helper";
    const pid_t first = HelperChild();

    kill(first, SIGKILL);
    // The window learns of the loss from its packet watcher; until then the
    // old link still counts, and a replacement may already be running.
    ASSERT_TRUE(PumpUntil([&] { return !m_wnd->AudioRoutes().IsConnected(); }, 3000)) << "the lost link is noticed";
    ASSERT_TRUE(PumpUntil([&] { return HelperLinked() && HelperChild() != first; }, 6000))
        << "a killed helper is started again and linked";
    const pid_t second = HelperChild();

    ChooseMode(30);  // the other audio mode keeps it
    Pump(300);
    EXPECT_TRUE(HelperLinked());
    EXPECT_EQ(HelperChild(), second);
    ChooseMode(5);
    EXPECT_TRUE(PumpUntil([&] { return HelperChild() == -1; }, 3000)) << "no audio mode: the helper goes";
    Pump(1200);
    EXPECT_EQ(HelperChild(), -1) << "and is not started again";
    EXPECT_EQ(m_failures, 0);
}

// Without a sound server the audio mode's keys stay still: the lighting
// panel says why while the mode is chosen, and nothing once it is left.
TEST_F(AudioDemo, WithoutASoundServerTheLightingPanelSaysWhy)
{
    CEnvironment env;
    env.Set("PULSE_SERVER", ("unix:" + m_runtime.Path() + "/no-sound-server").c_str());
    StartWithKeyboard();
    CControlUI* reason = m_panel->Child(L"audio_capture_state_text");
    ASSERT_NE(reason, nullptr);
    EXPECT_FALSE(reason->IsVisible());

    ChooseMode(29);
    ASSERT_TRUE(PumpUntil([&] { return HelperLinked(); }, 5000));
    ASSERT_TRUE(PumpUntil([&] { return reason->IsVisible(); }, 4000)) << "the helper's word reaches the panel";
    EXPECT_EQ(m_wnd->AudioRoutes().Recorder().CaptureState(), AudioLink::kCaptureNoServer);
    EXPECT_EQ(reason->GetText(), CResourceManager::Instance().GetText(L"audio_no_sound_server"));
    EXPECT_NE(reason->GetText(), L"audio_no_sound_server") << "a text of the language file";
    const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR");
    const std::string folder = dir && *dir ? std::string(dir) : m_runtime.Path();
    for (int index : {0, 1}) {
        m_wnd->SendMessage(0xC11, static_cast<WPARAM>(index), 0);
        Pump(1200);  // the daemon's next look shows the text of the new language
        EXPECT_EQ(reason->GetText(), CResourceManager::Instance().GetText(L"audio_no_sound_server"));
        const std::string path = folder + "/audio_no_server_" + (index == 0 ? "cn" : "en") + ".png";
        EXPECT_TRUE(CQtPlatform::SaveWindowToPng(m_wnd.get(), FromUtf8(path)));
    }

    ChooseMode(5);
    EXPECT_FALSE(reason->IsVisible());
    ChooseMode(30);  // the helper's colour needs the capture too
    EXPECT_TRUE(PumpUntil([&] { return reason->IsVisible(); }, 4000));
    EXPECT_EQ(m_failures, 0);
}

// A program folder without the helper: the failure message once, and the
// panel says the capture program could not be started.
TEST_F(AudioDemo, WithoutTheHelperProgramThePanelSaysItCouldNotBeStarted)
{
    m_wnd = std::make_unique<CMainWnd>(NoBusOptions());
    m_wnd->SetUseUdev(false);
    ASSERT_TRUE(m_wnd->CreateMainWindow());
    m_wnd->AudioRoutes().SetFailureNotice([this] { ++m_failures; });
    m_sim = &Add(ESimKind::Keyboard);
    ASSERT_TRUE(m_sim->PlugCable());
    ASSERT_TRUE(PumpUntil([&] { return m_wnd->FindSelectedDevice() != nullptr; }, 5000));
    m_panel = CLightControlUI::Of(m_wnd->FindSelectedDevice());
    ASSERT_TRUE(PumpUntil([&] { return m_panel->ModeCount() > 30; }, 5000));
    m_wnd->AudioRoutes().Start(m_runtime.Path());  // no helper in there
    CControlUI* reason = m_panel->Child(L"audio_capture_state_text");
    ChooseMode(29);
    ASSERT_TRUE(PumpUntil([&] { return reason->IsVisible(); }, 3000));
    EXPECT_EQ(reason->GetText(), CResourceManager::Instance().GetText(L"audio_helper_not_started"));
    EXPECT_EQ(m_failures, 1);
    const char* dir = std::getenv("VANTOLI_SCREENSHOT_DIR");
    for (int index : {0, 1}) {
        m_wnd->SendMessage(0xC11, static_cast<WPARAM>(index), 0);
        Pump(1200);
        EXPECT_EQ(reason->GetText(), CResourceManager::Instance().GetText(L"audio_helper_not_started"));
        if (dir && *dir)
            EXPECT_TRUE(CQtPlatform::SaveWindowToPng(
                m_wnd.get(), FromUtf8(std::string(dir) + "/audio_no_helper_" + (index == 0 ? "cn" : "en") + ".png")));
    }
    ChooseMode(5);
    EXPECT_FALSE(reason->IsVisible());
}

TEST_F(AudioDemo, TheSimulatedKeyboardReceivesFramesThatFollowATone)
{
    CEnvironment env;
    const std::string home = m_runtime.Path() + "/home";
    mkdir(home.c_str(), 0700);
    env.Set("HOME", home.c_str());
    env.Set("PULSE_SERVER", nullptr);
    const pid_t daemon = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                "--disable-shm=yes", "-L", "module-native-protocol-unix", "-L",
                                "module-null-sink sink_name=vantoli_demo"});
    bool up = false;
    for (int i = 0; i < 100 && daemon > 0 && !up; ++i) {
        const pid_t info = Spawn({"pactl", "info"});
        int status = -1;
        if (info > 0)
            waitpid(info, &status, 0);
        up = info > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!up)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    struct SDaemon {
        pid_t pid;
        ~SDaemon() { Finish(pid); }
    } stopDaemon{daemon};
    if (!up)
        GTEST_SKIP() << "no private PulseAudio daemon could start here (pulseaudio and pactl from pulseaudio-utils "
                        "are needed); the helper's analysis is covered by AudioAnalyzer on generated tones";

    CPelluxUSBDevice& kb = StartWithKeyboard();
    // Bars in red on black, no colour cycling: only sound moves the picture.
    auto& keyboard = dynamic_cast<CPelluxKeyboardDevice&>(kb);
    AudioLightRecord bars;
    bars.FgColorR = 255;
    bars.ColorTypeFlags = 1;
    const auto words = bars.ToWords();
    keyboard.SetAudioLightInfo(words[0], words[1], bars.ColorTypeFlags);
    keyboard.Profile().StoreAudioLightInfo(words[0], words[1], bars.ColorTypeFlags);
    keyboard.SaveProfile();
    ChooseMode(29);
    ASSERT_TRUE(PumpUntil([&] { return HelperLinked(); }, 5000));
    ASSERT_EQ(kb.LightRecord().SelectItem, 29);
    // The helper captures: the panel has nothing to explain.
    EXPECT_TRUE(PumpUntil([&] { return m_wnd->AudioRoutes().Recorder().CaptureState() == AudioLink::kCaptureRunning; },
                          3000));
    EXPECT_FALSE(m_panel->Child(L"audio_capture_state_text")->IsVisible());
    auto picture = [&] { return m_sim->Firmware().ReadMemory(ESimMemory::StreamFrame); };

    // Silence: the picture settles and stays.
    Pump(1000);
    const std::vector<uint8_t> quiet = picture();
    const uint32_t framesBefore = m_sim->Firmware().StreamFrameCount();
    Pump(700);
    const uint32_t quietFrames = m_sim->Firmware().StreamFrameCount() - framesBefore;
    EXPECT_EQ(picture(), quiet);

    // Beeps: the frames change with them.
    WriteBeepsWav(m_runtime.Path() + "/beeps.wav", 2.5);
    const pid_t player = Spawn({"paplay", "--latency-msec=30", m_runtime.Path() + "/beeps.wav"});
    ASSERT_GT(player, 0);
    const uint32_t toneStart = m_sim->Firmware().StreamFrameCount();
    int differing = 0;
    size_t mostLit = 0;
    auto lit = [](const std::vector<uint8_t>& p) {
        return static_cast<size_t>(std::count_if(p.begin(), p.end(), [](uint8_t b) { return b != 0; }));
    };
    const size_t quietLit = lit(quiet);
    for (int i = 0; i < 100; ++i) {
        Pump(20);
        const auto p = picture();
        differing += p != quiet ? 1 : 0;
        mostLit = std::max(mostLit, lit(p));
    }
    const uint32_t toneFrames = m_sim->Firmware().StreamFrameCount() - toneStart;
    Finish(player);

    EXPECT_LE(quietFrames, 3u) << "silence sends (almost) nothing new";
    EXPECT_GT(toneFrames, quietFrames + 20) << "the tone moves the picture";
    EXPECT_GT(differing, 20);
    EXPECT_GT(mostLit, quietLit + 30) << "louder sound lights more keys";
    // After the tone the picture goes back to the quiet one.
    EXPECT_TRUE(PumpUntil([&] { return picture() == quiet; }, 3000));
    EXPECT_EQ(m_failures, 0);
}
