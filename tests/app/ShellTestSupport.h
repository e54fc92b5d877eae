#pragma once
// Helpers of the shell tests: the shipped skin, a main window whose device
// side records what the shell asks of it, and driving controls by name.
#include "app/ShellWnd.h"
#include "ui/qt/QtPlatform.h"

#include <string>
#include <vector>

// Runs the Qt event loop for a while (at least ms) or until done.
void Pump(int ms = 0);
bool PumpUntil(const std::function<bool()>& done, int maxMs = 3000);

// Points the resource manager at the skin beside the test program.
void LoadShippedSkin();

// Clicks a control of a window through its paint manager.
bool ClickControl(CPaintManagerUI& pm, const std::wstring& name);

// Every control of a tree whose text is a language key, with the key.
std::vector<std::pair<CControlUI*, std::wstring>> ResourceTextControls(CControlUI* root);

class CRecordingShellWnd : public CShellWnd {
public:
    using CShellWnd::CShellWnd;
    std::vector<bool> hostLighting;
    std::vector<int> arrived;
    std::vector<bool> pollPaused;
    struct SHookSeen {
        std::string name;
        WPARAM keyMsg;
        uint32_t vk, scan, flags;
    };
    std::vector<SHookSeen> hooks;
    bool deviceShown = false;
    std::vector<SDeviceKindReport> kinds;

protected:
    void SetHostLightingAll(bool on) override { hostLighting.push_back(on); }
    void OnInterfaceArrived(int row) override { arrived.push_back(row); }
    void SetPollPaused(bool paused) override { pollPaused.push_back(paused); }
    bool HasShownDevice() const override { return deviceShown; }
    std::vector<SDeviceKindReport> SupportedDeviceKinds() const override { return kinds; }
    void OnHookMessage(const std::string& name, WPARAM wParam, LPARAM lParam) override;
};

// Options that keep a window off the real buses.
SShellOptions NoBusOptions();
