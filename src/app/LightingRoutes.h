#pragma once
// The main window's handlers of the lighting panel (feature Lighting). Every change reads the device's light record, changes
// one field, stores it (SetLightInfo), saves the profile, applies it and
// writes the device's configuration; "deng_same_mode" gives every
// connected device the same effect. Audio-light changes (keyboard) store
// the audio record, save and apply the profile.
#include "profiles/ProfileRecords.h"
#include "ui/UiTypes.h"

#include <functional>
#include <string>

class CMainWnd;
class CPelluxUSBDevice;
class CLightControlUI;

class CLightingRoutes {
public:
    explicit CLightingRoutes(CMainWnd& wnd) : m_wnd(wnd) {}

    void Register();
    // True when the notification was one of the panel's.
    bool OnNotify(TNotifyUI& msg);

    // A changed light record into a device: store, save, apply, write.
    static void Commit(CPelluxUSBDevice& device, const LightRecord& light);
    // The source device's effect onto every connected lit device; the
    // number of devices changed (0 when the source's mode has no common effect).
    int ApplySameMode(CPelluxUSBDevice& source);
    // The common effect (0 breathing, 1 steady, 2 blinking, 3 colour cycle,
    // 4 off) of a mode of a panel kind, or -1; and the mode of an effect.
    static int CommonEffectOf(int kind, int mode);
    static int ModeOfCommonEffect(int kind, int effect);

    // The same-mode flag of every device's panel follows the number of
    // devices shown; the panels re-apply their groups.
    void RefreshPanels();
    // Called after every stored light change (e.g. for synchronised lighting).
    void SetLightChangedHook(std::function<void(CPelluxUSBDevice&)> hook) { m_changed = std::move(hook); }

private:
    // The device whose page holds the control, else the selected device.
    CPelluxUSBDevice* DeviceOf(CControlUI* sender);
    bool OnLightControl(const std::wstring& name, TNotifyUI& msg, CPelluxUSBDevice& device, CLightControlUI& panel);
    bool OnAudioControl(const std::wstring& name, TNotifyUI& msg, CPelluxUSBDevice& device, CLightControlUI& panel);
    bool OnCustomColours(bool on, CPelluxUSBDevice& device);
    bool ChangeAudio(CPelluxUSBDevice& device, CLightControlUI& panel, bool updateColour,
                     const std::function<void(AudioLightRecord&)>& change);
    void Changed(CPelluxUSBDevice& device);

    CMainWnd& m_wnd;
    std::function<void(CPelluxUSBDevice&)> m_changed;
};
