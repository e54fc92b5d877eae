/*
 * Drives the Qt event loop and the UI layer for the shell tests. It pumps posted events for a set
 * time or until a condition holds, and loads the skin shipped beside the program. It clicks a
 * control by sending mouse events at its centre and collects controls whose text is a language
 * key. It also records hook messages before passing them on to the shell window. Clicks end with
 * Pump, so the work they post has run before the caller checks results.
 */
#include "ShellTestSupport.h"

#include "app/DeviceHook.h"
#include "platform/SystemFolders.h"
#include "ui/ResourceManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cwctype>

void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    // The loop runs at least once even for ms 0, so a bare Pump() still flushes posted events; the
    // final flush catches events posted during the last pass.
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (t.elapsed() < ms);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

bool PumpUntil(const std::function<bool()>& done, int maxMs)
{
    QElapsedTimer t;
    t.start();
    // done is checked before each pass, so a condition already true returns at once without
    // pumping; false comes back only once more than maxMs have passed.
    while (!done()) {
        if (t.elapsed() > maxMs)
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void LoadShippedSkin()
{
    CResourceManager& rm = CResourceManager::Instance();
    rm.Reset();
    rm.SetResourcePath(GetProgramFolder() + L"skin/");
    rm.LoadResource(L"res.xml");
}

bool ClickControl(CPaintManagerUI& pm, const std::wstring& name)
{
    CControlUI* control = pm.FindControl(name);
    if (!control || !control->IsVisible())
        return false;
    // Layout runs first so GetPos gives current geometry; the point is the centre, e.g. a rect
    // from 10 to 30 across and 20 to 40 down gives (20, 30).
    pm.DoLayout();
    const UiRect& rc = control->GetPos();
    const UiPoint pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    pm.OnMouseMove(pt);
    pm.OnButtonDown(pt);
    pm.OnButtonUp(pt);
    Pump();
    return true;
}

std::vector<std::pair<CControlUI*, std::wstring>> ResourceTextControls(CControlUI* root)
{
    std::vector<std::pair<CControlUI*, std::wstring>> found;
    if (!root)
        return found;
    root->FindControl(
        [&](CControlUI* c) -> CControlUI* {
            // Keys are identifiers; a glyph such as the close cross is no key.
            const std::wstring& raw = c->GetRawText();
            // A key needs at least one character, and each must be an underscore or an ASCII
            // letter or digit; the ch < 128 test stops iswalnum from accepting letters beyond
            // ASCII.
            const bool isKey = !raw.empty() && std::all_of(raw.begin(), raw.end(), [](wchar_t ch) {
                return ch == L'_' || (ch < 128 && iswalnum(ch));
            });
            if (c->IsResourceText() && isKey)
                found.emplace_back(c, c->GetRawText());
            // Returning nullptr never ends the search, so UIFIND_ALL visits every control.
            return nullptr;
        },
        UIFIND_ALL);
    return found;
}

void CRecordingShellWnd::OnHookMessage(const std::string& name, WPARAM wParam, LPARAM lParam)
{
    // lParam is read as an SHookKey pointer; when it is null the recorded key fields are zero, and
    // the record is made before the base handler runs.
    const auto* key = reinterpret_cast<const SHookKey*>(lParam);
    hooks.push_back({name, wParam, key ? key->vkCode : 0, key ? key->scanCode : 0, key ? key->flags : 0});
    CShellWnd::OnHookMessage(name, wParam, lParam);
}

SShellOptions NoBusOptions()
{
    SShellOptions o;
    o.useSessionBus = false;
    o.useSystemBus = false;
    return o;
}
