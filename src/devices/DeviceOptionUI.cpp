#include "devices/DeviceOptionUI.h"

#include "devices/PelluxUSBDevice.h"
#include "ui/Label.h"
#include "ui/Option.h"
#include "ui/PaintHost.h"
#include "ui/PaintManager.h"
#include "ui/TabLayout.h"
#include "ui/WindowWnd.h"

#include <utility>

namespace {

struct SIconRow {
    const wchar_t* stem;
    const wchar_t* nameKey;
};

constexpr SIconRow kUnknownIcon{L"unknow_device", L"unknow_device_name_text"};

// The icon row of a device type and variant; nullptr when the pair changes nothing.
const SIconRow* IconFor(int type, int variant)
{
    static const SIconRow keyboard{L"kb_device", L"kb_device_name_text"};
    static const SIconRow mouse{L"ms_device", L"ms_device_name_text"};
    static const SIconRow hardPad{L"hard_mp_device", L"hard_mp_device_name_text"};
    static const SIconRow softPad{L"soft_mp_device", L"soft_mp_device_name_text"};
    static const SIconRow headset{L"hd_device", L"hd_device_name_text"};
    static const SIconRow hub{L"hub_device", L"hub_device_name_text"};
    switch (type) {
    case 1: return &keyboard;
    case 2: return &mouse;
    case 3: return variant == 0 ? &hardPad : variant == 1 ? &softPad : nullptr;
    case 4:
    case 7: return &headset;
    case 5: return &hub;
    default: return &kUnknownIcon;
    }
}

void FillImages(std::wstring (&images)[4], const SIconRow& row)
{
    const std::wstring base = std::wstring(L"common/device_ico/") + row.stem;
    images[0] = base + L"_synchro_selected.png";
    images[1] = base + L"_synchro_normal.png";
    images[2] = base + L"_selected.png";
    images[3] = base + L"_normal.png";
}

} // namespace

CDeviceOptionUI::CDeviceOptionUI()
{
    FillImages(m_images, kUnknownIcon);
}

CDeviceOptionUI::~CDeviceOptionUI()
{
    if (m_device && m_device->DeviceItem() == this) {
        m_device->DropLightFrameWake();
        m_device->SetDeviceItem(nullptr);
    }
}

void* CDeviceOptionUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"DeviceOption"))
        return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

void CDeviceOptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    CHorizontalLayoutUI::SetManager(manager, parent, init);
}

CControlUI* CDeviceOptionUI::Child(const wchar_t* name)
{
    return FindControl([name](CControlUI* c) -> CControlUI* { return NameEquals(c->GetName(), name) ? c : nullptr; },
                       UIFIND_ALL);
}

COptionUI* CDeviceOptionUI::SelectButton()
{
    if (!m_select)
        if (CControlUI* c = Child(L"device_select"))
            m_select = static_cast<COptionUI*>(c->GetInterface(L"Option"));
    return m_select;
}

COptionUI* CDeviceOptionUI::SynchroButton()
{
    if (!m_synchro)
        if (CControlUI* c = Child(L"synchro_device_select"))
            m_synchro = static_cast<COptionUI*>(c->GetInterface(L"Option"));
    return m_synchro;
}

CLabelUI* CDeviceOptionUI::NameLabel()
{
    if (!m_name)
        if (CControlUI* c = Child(L"device_select_name"))
            m_name = static_cast<CLabelUI*>(c->GetInterface(L"Label"));
    return m_name;
}

void CDeviceOptionUI::SetDevice(CPelluxUSBDevice* device)
{
    m_device = device;
    if (device)
        device->SetDeviceItem(this);
}

void CDeviceOptionUI::SetDeviceType(int type, int variant)
{
    const SIconRow* row = IconFor(type, variant);
    if (!row)
        return;
    m_type = type;
    m_variant = variant;
    FillImages(m_images, *row);
    if (CLabelUI* name = NameLabel()) {
        name->SetResourceText(true);
        name->SetText(row->nameKey);
    }
    ApplyImages();
}

void CDeviceOptionUI::ApplyImages()
{
    COptionUI* select = SelectButton();
    if (!select)
        return;
    const bool synchro = IsSynchronised();
    select->SetNormalImage(synchro ? m_images[1] : m_images[3]);
    select->SetAttribute(L"selectedimage", synchro ? m_images[0] : m_images[2]);
}

void CDeviceOptionUI::SetSynchronised(bool on)
{
    if (COptionUI* s = SynchroButton())
        s->Selected(on, false);
    ApplyImages();
    // The mark and the device's taking part go together.
    if (m_device)
        m_device->SetSynchronised(IsSynchronised());
}

bool CDeviceOptionUI::IsSynchronised()
{
    COptionUI* s = SynchroButton();
    return s && s->IsSelected();
}

void CDeviceOptionUI::Select(bool on)
{
    if (COptionUI* s = SelectButton())
        s->Selected(on);
    WakeFrames();  // the picture comes into view or leaves it
}

bool CDeviceOptionUI::IsSelected()
{
    COptionUI* s = SelectButton();
    return s && s->IsSelected();
}

void CDeviceOptionUI::BindDevicePage(const std::wstring& tabLayoutName, int pageIndex)
{
    m_pageLayout = tabLayoutName;
    m_devicePage = pageIndex;
}

void CDeviceOptionUI::SetPowerPage(const std::wstring& layoutName, int index)
{
    m_powerLayout = layoutName;
    m_powerIndex = index;
}

void CDeviceOptionUI::SetGroup(const std::wstring& group)
{
    if (COptionUI* s = SelectButton())
        s->SetGroup(group);
}

void CDeviceOptionUI::SetVisible(bool visible)
{
    m_shown = visible;
    CHorizontalLayoutUI::SetVisible(visible);
}

bool CDeviceOptionUI::Activate()
{
    if (!CHorizontalLayoutUI::Activate())
        return false;
    CControlUI::Notify(L"selectchanged");
    return true;
}

void CDeviceOptionUI::StartConnect()
{
    SetTimer(kTimerConnect, kConnectDelayMs);
}

void CDeviceOptionUI::StartLinkWatch(uint32_t ms)
{
    SetTimer(kTimerLinkWatch, ms);
}

void CDeviceOptionUI::PostDeviceNotify(uint32_t delayMs)
{
    CPaintManagerUI* pm = m_pManager;
    if (!pm || !pm->GetHost())
        return;
    pm->GetHost()->PostTask([this, delayMs] { SetTimer(kTimerNotify, delayMs == 0 ? 1 : delayMs); });
}

void CDeviceOptionUI::DoEvent(TEventUI& event)
{
    if (event.Type == EUiEvent::Timer) {
        OnTimer(static_cast<uint32_t>(event.wParam));
        return;
    }
    // The item itself is hit only beside its picture and its buttons (the
    // name): a click there is a click on the picture.
    if (event.Type == EUiEvent::ButtonDown) {
        m_pressed = true;
        return;
    }
    if (event.Type == EUiEvent::ButtonUp) {
        const bool pressed = std::exchange(m_pressed, false);
        if (pressed && m_rcItem.Contains(event.ptMouse) && IsEnabled())
            if (COptionUI* select = SelectButton(); select && select->IsVisible() && select->IsEnabled())
                select->Activate();
        return;
    }
    CHorizontalLayoutUI::DoEvent(event);
}

void CDeviceOptionUI::SendLinkState(bool linked)
{
    if (m_device && m_device->MainWindow())
        m_device->MainWindow()->SendMessage(kMsgLinkState, static_cast<WPARAM>(m_device->KindIndex()), linked ? 1 : 0);
}

void CDeviceOptionUI::StartFrameTimer(uint32_t ms)
{
    m_frameTimer = true;
    SetTimer(kTimerFrame, ms);
}

void CDeviceOptionUI::WakeFrames()
{
    if (m_frameTimer || !m_device || !m_device->Channel().IsOpen())
        return;
    // Only after the first connect: until then the timer is not due.
    if (m_framesSeen == ~0ull)
        return;
    OnFrameTimer();
}

void CDeviceOptionUI::OnFrameTimer()
{
    CCommandChannel& channel = m_device->Channel();
    // Taken before the push: a change during it is seen at the next tick.
    const uint64_t changes = m_device->LightFrameChanges();
    // The stream keeps every tick; the picture changes at most once a
    // screen frame, as the window shows no more than that. A tick inside
    // the frame holds it, and the first tick after paints the newest light.
    IPaintHost* paintHost = m_pManager ? m_pManager->GetHost() : nullptr;
    const uint32_t pace = paintHost ? paintHost->FrameIntervalMs() : 0;
    const uint32_t now = UiTickCount();
    const bool held = pace != 0 && m_pictureTurnTaken && now - m_pictureTurnMs < pace;
    m_device->HoldPicture(held);
    // Each light control repaints itself when its light changed; the
    // picture as a whole only when it comes (back) into view.
    m_device->PushLightFrame();
    const bool owed = m_device->PicturePaintOwed();
    m_device->HoldPicture(false);
    if (!held && (changes != m_framesSeen || m_pictureOwed)) {
        m_pictureTurnMs = now;
        m_pictureTurnTaken = true;
    }
    m_pictureOwed = owed;
    const bool live = m_picture && IsSelected() && m_device->IsWindowActive();
    if (live && !m_pictureLive)
        m_picture->Invalidate();
    m_pictureLive = live;
    if (!channel.IsOpen())
        return;
    // A tick that found nothing changed since the last one stops the timer
    // until the next change: the same frames go out at the same moments,
    // and nothing runs in between.
    const bool unchanged = changes == m_framesSeen && !owed;
    m_framesSeen = changes;
    if (unchanged && m_pManager && m_pManager->GetHost()) {
        IPaintHost* host = m_pManager->GetHost();
        if (m_device->SleepLightFrames(changes, [this, host] { host->PostTask([this] { WakeFrames(); }); }))
            return;
    }
    StartFrameTimer(channel.IsReceiverMode() ? kReceiverFrameMs : kWiredFrameMs);
}

void CDeviceOptionUI::OnTimer(uint32_t id)
{
    KillTimer(id);
    if (!m_device)
        return;
    CCommandChannel& channel = m_device->Channel();
    const bool receiver = channel.IsReceiverMode();
    // While the device's link is asked after a switch, its other commands
    // wait, so that they reach the bus after the link queries as they always did.
    if (id != kTimerFrame && m_device->IsLinkQueryRunning()) {
        SetTimer(id, kLinkQueryRetryMs);
        return;
    }
    switch (id) {
    case kTimerFrame:
        m_frameTimer = false;
        OnFrameTimer();
        break;
    case kTimerConnect:
        if (receiver && channel.IsOpen()) {
            if (!m_device->IsLinkUp()) {
                m_linkRetries = (m_linkRetries + 1) % 20;
                if (m_shown) {
                    SetVisible(false);
                    SendLinkState(false);
                }
                SetTimer(kTimerConnect, kLinkRetryMs);
                return;
            }
            SendLinkState(true);
        }
        m_device->OnConnected();
        m_linkRetries = 0;
        StartFrameTimer(kWiredFrameMs);
        if (m_device->PowerDisplay() != 0 && channel.IsOpen())
            SetTimer(kTimerStatus, kStatusFirstMs);
        if (receiver)
            StartLinkWatch(2000);
        break;
    case kTimerNotify:
        m_device->OnDeviceNotify();
        break;
    case kTimerSpare1:
        m_device->SpareHook1();
        break;
    case kTimerSpare2:
        m_device->SpareHook2();
        break;
    case kTimerStatus:
        m_device->PollStatus();
        if (m_device->PowerDisplay() != 0)
            SetTimer(kTimerStatus, kStatusMs);
        break;
    case kTimerLinkWatch:
        // The connection may have changed what the picture shows.
        WakeFrames();
        if (!receiver)
            break;
        if (m_device->IsLinkUp()) {
            if (!m_shown) {
                SendLinkState(true);
                if (m_device->PowerDisplay() != 0)
                    m_device->PollStatus();
            }
        } else if (m_shown) {
            SendLinkState(false);
        }
        if (m_device->Channel().IsReceiverMode())
            SetTimer(kTimerLinkWatch, kLinkWatchMs);
        break;
    default:
        break;
    }
}
