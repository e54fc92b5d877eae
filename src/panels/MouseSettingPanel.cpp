/*
 * Shows a mouse's DPI stages, polling rate and pointer options in controls found by name under the
 * mouse object, and turns each user action into a device change. Each stage edit copies the
 * device's stage vector, changes one entry, sets the vector back, re-shows the stage and calls
 * Commit. Commit saves the profile and, for stage and polling changes, writes the configuration to
 * the mouse. SDpiScale converts slider positions to DPI and back. The static helpers look for the
 * desktop's own mouse settings program on the search path and start it detached.
 */
#include "panels/MouseSettingPanel.h"

#include "devices/mouse/PelluxMouseDevice.h"
#include "panels/ColorSelectWnd.h"
#include "panels/DeviceProfileUI.h"
#include "platform/DebugTrace.h"
#include "ui/CheckBox.h"
#include "ui/Edit.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/Progress.h"
#include "ui/TabLayout.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwctype>
#include <mutex>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::wstring Numbered(const wchar_t* prefix, int n) { return prefix + std::to_wstring(n); }

// Each helper replaces one 16-bit half and keeps the other, so WithHigh(0x12345678, 9) gives
// 0x00095678.
uint32_t WithLow(uint32_t word, int v) { return (word & 0xFFFF0000u) | (static_cast<uint32_t>(v) & 0xFFFF); }
uint32_t WithHigh(uint32_t word, int v) { return (word & 0x0000FFFFu) | (static_cast<uint32_t>(v) & 0xFFFF) << 16; }

std::mutex g_pickerMutex;
// The picker is shared by every panel. OnNotify copies it under the mutex and calls the copy
// unlocked, so SetColourPicker can replace it in the meantime.
CMouseSettingPanel::ColourPicker g_picker;

}  // namespace

// ---- DPI scale --------------------------------------------------------------------

int SDpiScale::DpiOf(int p) const
{
    // With step 50, lowest 100 and the two-slope sensor, position 50 gives 100 + 48*50 + 2*200 =
    // 2900. Any other sensor gives 100 + 50*50 = 2600.
    if (sensor == kTwoSlopeSensor && p > kKnee)
        return lowest + kKnee * step + (p - kKnee) * kUpperStep;
    return lowest + p * step;
}

int SDpiScale::PositionOf(int v) const
{
    if (v < lowest)
        v = lowest;
    int p = 0;
    // The knee's DPI is where the upper slope starts. A value exactly at the knee takes the lower
    // branch and still gives kKnee.
    const int knee = lowest + kKnee * step;
    // With the scale above, 2950 gives 48 + 450/200 = 50, which shows as 2900. Integer division
    // rounds down to the position below. A step of 0 maps every value to position 0.
    if (sensor == kTwoSlopeSensor && v > knee)
        p = kKnee + (v - knee) / kUpperStep;
    else
        p = step > 0 ? (v - lowest) / step : 0;
    // A negative highest is treated as 0, so the result never leaves 0..highest.
    return std::clamp(p, 0, std::max(highest, 0));
}

// ---- the panel -----------------------------------------------------------------------

SDpiScale CMouseSettingPanel::Scale() const
{
    // The brace order follows SDpiScale's fields: step, lowest, highest, sensor.
    return {m_mouse.DpiStep(), m_mouse.LowestDpi(), m_mouse.HighestPosition(), m_mouse.SensorId()};
}

CControlUI* CMouseSettingPanel::Find(const std::wstring& name) const
{
    CPaintManagerUI* pm = m_mouse.GetManager();
    // Returns null when the mouse has no manager, so every caller below checks the result.
    return pm ? pm->FindSubControlByName(&m_mouse, name) : nullptr;
}

int CMouseSettingPanel::SliderValue(const wchar_t* name) const
{
    auto* s = ControlAs<CProgressUI>(Find(name), L"Progress");
    // A missing slider reads as 0.
    return s ? s->GetValue() : 0;
}

void CMouseSettingPanel::ShowStage(int n)
{
    const std::vector<DpiStage>& stages = m_mouse.DpiStages();
    // A stage past the end of the device's vector is shown as a default-constructed stage.
    const DpiStage stage = n < static_cast<int>(stages.size()) ? stages[static_cast<size_t>(n)] : DpiStage{};
    const bool active = n == m_mouse.ActiveDpiStage();
    const SDpiScale scale = Scale();
    if (auto* s = ControlAs<CProgressUI>(Find(Numbered(L"DPI_slider_", n)), L"Progress")) {
        s->SetMaxValue(std::max(scale.highest, 0));
        s->SetValue(stage.StageDPIX);
        // The active stage's slider gets its own thumb image. The slider holds the position, not
        // the DPI.
        s->SetAttribute(L"thumbimage", active ? kActiveThumb : kThumb);
    }
    // The edit shows the DPI that the stored position maps to.
    if (CControlUI* e = Find(Numbered(L"DPI_edit_", n)))
        e->SetText(std::to_wstring(scale.DpiOf(stage.StageDPIX)));
    // The overview's second set shows the same stages.
    if (auto* s = ControlAs<CProgressUI>(Find(Numbered(L"halvo_DPI_slider_", n)), L"Progress")) {
        s->SetMaxValue(std::max(scale.highest, 0));
        s->SetValue(stage.StageDPIX);
    }
    if (CControlUI* e = Find(Numbered(L"halvo_DPI_edit_", n))) {
        e->SetText(std::to_wstring(scale.DpiOf(stage.StageDPIX)));
        // The second set's edit and slider are disabled while the stage is off, so only active
        // stages can be changed there.
        e->SetEnabled(stage.StageActive != 0);
    }
    if (CControlUI* s = Find(Numbered(L"halvo_DPI_slider_", n)))
        s->SetEnabled(stage.StageActive != 0);
    auto* enable = ControlAs<CCheckBoxUI>(Find(Numbered(L"DPI_enable_check_", n)), L"CheckBox");
    if (enable) {
        enable->SetCheck(stage.StageActive != 0, false);
        // The active stage's enable check is disabled, so the stage in use cannot be switched off.
        enable->SetEnabled(!active);
    }
    if (auto* select = ControlAs<COptionUI>(Find(Numbered(L"DPI_select_check_", n)), L"Option"))
        select->Selected(active, false);
    // The swatch is painted opaque, as 0xFFRRGGBB built from the stage's colour bytes.
    if (CControlUI* swatch = Find(Numbered(L"DPI_color_option_", n)))
        swatch->SetBkColor(0xFF000000u | uint32_t(stage.Red) << 16 | uint32_t(stage.Green) << 8 | stage.Blue);
    if (CControlUI* row = Find(Numbered(L"DPI_layout_", n)))
        row->SetEnabled(stage.StageActive != 0);
}

void CMouseSettingPanel::Show()
{
    const SDpiScale scale = Scale();
    for (int n = 0; n < kStages; ++n) {
        if (auto* e = ControlAs<CEditUI>(Find(Numbered(L"DPI_edit_", n)), L"Edit")) {
            e->SetNumberOnly(true);
            // Typed values are limited to digits and to 0 up to the DPI of the highest position.
            e->SetMinMaxValue(0, std::max(scale.HighestDpi(), 0));
        }
        ShowStage(n);
    }
    // The last enabled check stays unclickable after a refresh too.
    int enabled = 0, last = -1;
    for (int n = 0; n < kStages; ++n)
        if (auto* c = ControlAs<CCheckBoxUI>(Find(Numbered(L"DPI_enable_check_", n)), L"CheckBox"); c && c->GetCheck()) {
            ++enabled;
            last = n;
        }
    // If exactly one stage is on, its check is disabled so that at least one stays enabled.
    if (enabled == 1)
        if (auto* c = ControlAs<CCheckBoxUI>(Find(Numbered(L"DPI_enable_check_", last)), L"CheckBox"))
            c->SetEnabled(false);
    int polling = m_mouse.PollingRateIndex();
    // A polling index outside 0..kPollingRates-1 is shown as option 0.
    if (polling < 0 || polling >= kPollingRates)
        polling = 0;
    for (int n = 0; n < kPollingRates; ++n)
        if (auto* o = ControlAs<COptionUI>(Find(Numbered(L"polling_rate_option_", n)), L"Option"))
            o->Selected(n == polling, false);
    const auto w = m_mouse.SystemWords();
    auto slider = [this](const wchar_t* name, int v) {
        if (auto* s = ControlAs<CProgressUI>(Find(name), L"Progress"))
            s->SetValue(v);
    };
    auto check = [this](const wchar_t* name, bool on) {
        if (auto* c = ControlAs<COptionUI>(Find(name), L"Option"))
            c->Selected(on, false);
    };
    // Word 0 holds double-click speed (low half) and pointer speed (high half). Word 1 holds the
    // precision flag (low) and the page-scroll flag (high). The low half of word 2 holds scroll
    // speed.
    slider(L"double_click_slider", static_cast<int>(w[0] & 0xFFFF));
    slider(L"pointer_speed_slider", static_cast<int>(w[0] >> 16));
    check(L"pointer_precision_check", (w[1] & 0xFFFF) != 0);
    check(L"scrolls_page_check", (w[1] >> 16) != 0);
    slider(L"scroll_speed_slider", static_cast<int>(w[2] & 0xFFFF));
}

void CMouseSettingPanel::EnableStage(int n, bool on)
{
    if (CControlUI* row = Find(Numbered(L"DPI_layout_", n)))
        row->SetEnabled(on);
    auto* check = ControlAs<CCheckBoxUI>(Find(Numbered(L"DPI_enable_check_", n)), L"CheckBox");
    if (check)
        check->SetCheck(on, false);
    // The count runs after this check has been set, so it includes the change just made.
    int enabled = 0, last = -1;
    for (int i = 0; i < kStages; ++i)
        if (auto* c = ControlAs<CCheckBoxUI>(Find(Numbered(L"DPI_enable_check_", i)), L"CheckBox"); c && c->GetCheck()) {
            ++enabled;
            last = i;
        }
    for (int i = 0; i < kStages; ++i)
        if (auto* c = ControlAs<CCheckBoxUI>(Find(Numbered(L"DPI_enable_check_", i)), L"CheckBox"))
            c->SetEnabled(i != m_mouse.ActiveDpiStage() && !(enabled == 1 && i == last));
    std::vector<DpiStage> stages = m_mouse.DpiStages();
    // A stage beyond the vector's end is added as a default entry before its flag is set.
    if (stages.size() <= static_cast<size_t>(n))
        stages.resize(static_cast<size_t>(n) + 1);
    stages[static_cast<size_t>(n)].StageActive = on ? 1 : 0;
    m_mouse.SetDpiStages(stages);
}

void CMouseSettingPanel::StoreStagePosition(int n, int position)
{
    std::vector<DpiStage> stages = m_mouse.DpiStages();
    if (stages.size() <= static_cast<size_t>(n))
        stages.resize(static_cast<size_t>(n) + 1);
    // The position is stored truncated to 16 bits.
    stages[static_cast<size_t>(n)].StageDPIX = static_cast<uint16_t>(position);
    m_mouse.SetDpiStages(stages);
}

void CMouseSettingPanel::Commit(bool toMouse)
{
    // The profile is always saved; the mouse itself is written only when toMouse is set.
    m_mouse.SaveProfile();
    if (toMouse)
        m_mouse.WriteCurrentConfig();
}

bool CMouseSettingPanel::OnNotify(const std::wstring& type, const std::wstring& name, uintptr_t wParam)
{
    const SDpiScale scale = Scale();
    // The overview's second set of sliders and edits acts on the same stages.
    const bool second = NameStartsWith(name, L"halvo_");
    // Removing the six-character prefix lets both sets share the name parsing. The original name
    // is still used to find the control that sent the message.
    const std::wstring own = second ? name.substr(6) : name;
    if (int n = NumberAfter(own, L"DPI_slider_"); n >= 0 && n < kStages) {
        const int p = SliderValue(name.c_str());
        if (CControlUI* e = Find(Numbered(second ? L"halvo_DPI_edit_" : L"DPI_edit_", n)))
            e->SetText(std::to_wstring(scale.DpiOf(p)));
        // While the thumb is dragged, only the edit follows the slider, and nothing is stored.
        if (type == L"movevaluechanged")
            return true;
        // Other message types return false, but the edit text has already been updated.
        if (type != L"valuechanged")
            return false;
        StoreStagePosition(n, p);
        ShowStage(n);
        Commit(true);
        return true;
    }
    if (int n = NumberAfter(own, L"DPI_edit_"); n >= 0 && n < kStages && type == L"killfocus") {
        CControlUI* e = Find(name);
        const std::wstring text = e ? e->GetText() : std::wstring();
        long v = 0;
        // An empty edit counts as 0, which PositionOf raises to the lowest DPI, so the stage goes
        // to position 0.
        if (!text.empty()) {
            wchar_t* end = nullptr;
            v = std::wcstol(text.c_str(), &end, 10);
        }
        // The value is clamped before the cast to int. Text after the digits is ignored by wcstol.
        // With the scale above, typing 2950 stores position 50, and ShowStage rewrites the edit as
        // 2900.
        const int p = scale.PositionOf(static_cast<int>(std::clamp<long>(v, 0, 1000000)));
        StoreStagePosition(n, p);
        ShowStage(n);
        Commit(true);
        return true;
    }
    if (int n = NumberAfter(name, L"DPI_enable_check_"); n >= 0 && n < kStages && type == L"selectchanged") {
        auto* c = ControlAs<CCheckBoxUI>(Find(name), L"CheckBox");
        EnableStage(n, c && c->GetCheck());
        Commit(true);
        return true;
    }
    if (int n = NumberAfter(name, L"DPI_select_check_"); n >= 0 && n < kStages && type == L"selectchanged") {
        // wParam 0 marks the option that lost the selection; only the newly selected option acts.
        if (wParam == 0)
            return true;  // the option that lost the selection
        m_mouse.SetActiveDpiStage(n);
        std::vector<DpiStage> stages = m_mouse.DpiStages();
        // Every existing stage takes its first-set slider's current position. Stages past the
        // vector's end are not added here.
        for (int i = 0; i < kStages; ++i) {
            if (stages.size() <= static_cast<size_t>(i))
                break;
            stages[static_cast<size_t>(i)].StageDPIX =
                static_cast<uint16_t>(SliderValue(Numbered(L"DPI_slider_", i).c_str()));
        }
        m_mouse.SetDpiStages(stages);
        // Every stage is re-shown so that thumbs and enable checks follow the new active stage.
        for (int i = 0; i < kStages; ++i)
            ShowStage(i);
        Commit(true);
        return true;
    }
    if (int n = NumberAfter(name, L"DPI_color_option_"); n >= 0 && n < kStages && type == L"click") {
        std::vector<DpiStage> stages = m_mouse.DpiStages();
        if (stages.size() <= static_cast<size_t>(n))
            stages.resize(static_cast<size_t>(n) + 1);
        DpiStage& s = stages[static_cast<size_t>(n)];
        uint32_t colour = 0xFF000000u | uint32_t(s.Red) << 16 | uint32_t(s.Green) << 8 | s.Blue;
        ColourPicker picker;
        {
            std::lock_guard lock(g_pickerMutex);
            picker = g_picker;
        }
        // Without an installed picker, the built-in dialog is used, and its result 1 counts as OK.
        const bool ok = picker ? picker(m_mouse.MainWindow(), colour)
                               : CColorSelectWnd::Pick(m_mouse.MainWindow(), colour, false) == 1;
        // A cancelled pick changes nothing but still counts as handled.
        if (!ok)
            return true;
        // The alpha byte of the returned colour is dropped; only red, green and blue are stored.
        s.Red = static_cast<uint8_t>(colour >> 16);
        s.Green = static_cast<uint8_t>(colour >> 8);
        s.Blue = static_cast<uint8_t>(colour);
        m_mouse.SetDpiStages(stages);
        ShowStage(n);
        Commit(true);
        return true;
    }
    if (int n = NumberAfter(name, L"polling_rate_option_"); n >= 0 && type == L"selectchanged") {
        if (wParam == 0)
            return true;
        auto w = m_mouse.SystemWords();
        // The polling index goes into bits 16 to 23 of word 2, and the other bits are kept. An
        // index of kPollingRates or more is stored as 0.
        w[2] = (w[2] & 0xFF00FFFFu) | uint32_t(n < kPollingRates ? n : 0) << 16;
        m_mouse.SetSystemWords(w[0], w[1], w[2]);
        Commit(true);
        return true;
    }
    if (int n = NumberAfter(name, L"mouse_device_seting_option_"); n >= 0 && type == L"selectchanged") {
        if (wParam == 0)
            return true;
        if (auto* tab = ControlAs<CTabLayoutUI>(Find(L"mouse_device_seting_layout"), L"TabLayout"))
            tab->SelectItem(n);
        // The feature tabs act on the picture's page: away from it none is
        // lit, so a click on the one that was lit still brings its page back
        // (an option already selected sends no change).
        if (auto* profile = ControlAs<CDeviceProfileUI>(Find(L"DeviceProfileItem"), L"DeviceProfile")) {
            // Tab 0 restores the profile's tab selection to the mouse's function page. The other
            // tabs clear it, so a later click on the lit tab still sends a change.
            if (n == 0)
                profile->SelectTab(m_mouse.GetFunctionPage());
            else
                profile->ClearTabSelection();
        }
        m_mouse.HideHint();
        return true;
    }
    auto w = m_mouse.SystemWords();
    if (type == L"valuechanged" && NameEquals(name, L"pointer_speed_slider")) {
        w[0] = WithHigh(w[0], SliderValue(L"pointer_speed_slider"));
    } else if (type == L"valuechanged" && NameEquals(name, L"double_click_slider")) {
        w[0] = WithLow(w[0], SliderValue(L"double_click_slider"));
    } else if (type == L"valuechanged" && NameEquals(name, L"scroll_speed_slider")) {
        w[2] = WithLow(w[2], SliderValue(L"scroll_speed_slider"));
        // A new scroll speed also clears the page-scroll flag and unselects its check.
        w[1] = WithHigh(w[1], 0);
        if (auto* c = ControlAs<COptionUI>(Find(L"scrolls_page_check"), L"Option"))
            c->Selected(false, false);
    } else if (type == L"selectchanged" && NameEquals(name, L"pointer_precision_check")) {
        auto* c = ControlAs<COptionUI>(Find(name), L"Option");
        w[1] = WithLow(w[1], c && c->IsSelected() ? 1 : 0);
    } else if (type == L"selectchanged" && NameEquals(name, L"scrolls_page_check")) {
        auto* c = ControlAs<COptionUI>(Find(name), L"Option");
        w[1] = WithHigh(w[1], c && c->IsSelected() ? 1 : 0);
    } else {
        return false;
    }
    // The pointer options live in the profile only.
    m_mouse.SetSystemWords(w[0], w[1], w[2]);
    // Only the profile is saved here; nothing is written to the mouse.
    Commit(false);
    return true;
}

void CMouseSettingPanel::SetColourPicker(ColourPicker picker)
{
    std::lock_guard lock(g_pickerMutex);
    // Passing an empty function brings back the built-in dialog.
    g_picker = std::move(picker);
}

// ---- the desktop's mouse settings ------------------------------------------------------

std::vector<std::string> CMouseSettingPanel::FindDesktopMouseSettings(const std::string& path)
{
    // The mouse page of each desktop's own settings program, most common first.
    static const std::vector<std::vector<std::string>> kPrograms = {
        {"gnome-control-center", "mouse"}, {"systemsettings", "kcm_mouse"}, {"systemsettings5", "kcm_mouse"},
        {"cinnamon-settings", "mouse"},    {"xfce4-mouse-settings"},        {"mate-mouse-properties"},
        {"lxqt-config-input"},
    };
    // If path is empty and PATH is unset, the search is empty and nothing is found.
    std::string search = path;
    if (search.empty())
        if (const char* env = std::getenv("PATH"))
            search = env;
    // Programs are tried in list order. The first program found anywhere on the path wins, even if
    // a later one sits in an earlier folder.
    for (const auto& program : kPrograms) {
        size_t from = 0;
        // The <= lets the entry after a trailing colon be visited; empty entries are skipped
        // below. For "/usr/bin:/bin" the folders are "/usr/bin" and "/bin".
        while (from <= search.size()) {
            const size_t colon = search.find(':', from);
            const std::string dir = search.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
            from = colon == std::string::npos ? search.size() + 1 : colon + 1;
            // Only absolute folders: a relative one would depend on where the program was started.
            if (dir.empty() || dir[0] != '/')
                continue;
            const std::string file = dir + "/" + program[0];
            struct stat st {};
            // The file must be a regular file that this process may execute.
            if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) {
                std::vector<std::string> argv = program;
                // Only the program name is replaced by its full path; the page argument is kept.
                argv[0] = file;
                return argv;
            }
        }
    }
    return {};
}

bool CMouseSettingPanel::OpenDesktopMouseSettings(const std::string& path)
{
    const std::vector<std::string> args = FindDesktopMouseSettings(path);
    if (args.empty()) {
        DebugTrace("没有找到系统鼠标设置");
        return false;
    }
    // The pointers point into args, which outlives both forks and the exec.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Twice forked, so that the settings program belongs to init and no
    // thread of ours waits for it; no shell, the arguments go as they are.
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            execv(argv[0], argv.data());
            // Reached only when execv fails. The caller never sees this status, because it waits
            // only for the child.
            _exit(127);
        }
        // The child exits at once, 0 when the grandchild was forked and 1 otherwise, so the
        // grandchild is reparented.
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    // waitpid is retried after a signal interrupts it, so the intermediate child is always reaped.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // True means the grandchild was forked, not that the settings program started.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
