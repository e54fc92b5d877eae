/*
 * A panel for one mouse's shooting data, keeping each gun's bullets in one JSON file in a data
 * folder. On its first SetManager it builds its children from a layout. Bind sets the folders,
 * looks up the named controls, restores missing or unreadable gun files from the default folder,
 * and selects gun 0 and bullet 0. ShowBullet reads the selected gun's file each time it fills the
 * fields, and SaveBullet rewrites it on each edit change. HandleNotify acts only on notifications
 * from controls inside this panel.
 */
#include "panels/ShootControlUI.h"

#include "devices/mouse/ShootData.h"
#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "profiles/JsonAccess.h"
#include "profiles/JsonFile.h"
#include "ui/DialogBuilder.h"
#include "ui/Edit.h"
#include "ui/FileDialog.h"
#include "ui/Label.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/TabLayout.h"

#include <cwctype>

namespace {

const wchar_t* const kShootLayout = L"XML\\CustomControlXML\\ShootControl.xml";

// An edit's decimal value; text that is not a number is 0.
int EditValue(const CEditUI* edit)
{
    if (!edit)
        return 0;
    long long v = 0;
    for (wchar_t c : edit->GetRawText()) {
        if (c < L'0' || c > L'9')
            return 0;
        v = v * 10 + (c - L'0');
        if (v > 0x7FFFFFFF)
            v = 0x7FFFFFFF;
    }
    return static_cast<int>(v);
}

TFileDialogRequest ShootDialog(bool save)
{
    // The name is taken as chosen: no extension is added to it.
    return MakeFileDialogRequest(save, save ? L"file_title_shoot_save" : L"file_title_shoot_open", L"file_filter_shoot",
        L"*.shoot", EFileFolder::Documents);
}

}  // namespace

void* CShootControlUI::GetInterface(std::wstring_view name)
{
    if (NameEquals(name, L"ShootControl"))
        return this;
    return CHorizontalLayoutUI::GetInterface(name);
}

void CShootControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init)
{
    CHorizontalLayoutUI::SetManager(manager, parent, init);
    // m_built keeps the layout from being added twice when the manager is set again.
    if (manager && !m_built) {
        m_built = true;
        CDialogBuilder builder;
        if (CControlUI* root = builder.Create(kShootLayout))
            Add(root);
        else
            DebugTrace("shooting panel: layout missing");
    }
}

CControlUI* CShootControlUI::Child(const std::wstring& name) const
{
    // Within this panel: each mouse page has one of its own.
    if (!m_pManager)
        return nullptr;
    CControlUI* c = m_pManager->FindSubControlByName(const_cast<CShootControlUI*>(this), name);
    if (!c)
        DebugTraceF("shooting panel: no control %s", ToUtf8(name).c_str());
    return c;
}

bool CShootControlUI::Contains(const CControlUI* control) const
{
    // The parent chain is walked, so a control counts as inside when this panel is one of its
    // ancestors; another mouse page's panel does not match.
    for (const CControlUI* c = control; c; c = c->GetParent())
        if (c == this)
            return true;
    return false;
}

std::wstring CShootControlUI::GunFile(int gun) const
{
    // Without a data folder the path is empty; the callers that touch files check the folder
    // first.
    return m_dataFolder.empty() ? std::wstring() : ShootData::FilePath(m_dataFolder, gun);
}

void CShootControlUI::BindControls()
{
    for (int g = 0; g < kGunCount; ++g)
        m_gunOptions[g] = ControlAs<COptionUI>(Child(L"shoot_gun_op_" + std::to_wstring(g)), L"Option");
    for (int b = 0; b < kBulletCount; ++b)
        m_bulletOptions[b] = ControlAs<COptionUI>(Child(L"bullet_op_" + std::to_wstring(b)), L"Option");
    m_gunPictures = ControlAs<CTabLayoutUI>(Child(L"shoot_image_display_switch"), L"TabLayout");
    m_bulletIndex = ControlAs<CLabelUI>(Child(L"bullet_select_index"), L"Label");
    m_xCheck = ControlAs<COptionUI>(Child(L"bullet_x_check"), L"Option");
    m_yCheck = ControlAs<COptionUI>(Child(L"bullet_y_check"), L"Option");
    m_xEdit = ControlAs<CEditUI>(Child(L"bullet_x_eidt"), L"Edit");
    m_yEdit = ControlAs<CEditUI>(Child(L"bullet_y_eidt"), L"Edit");
    m_delayEdit = ControlAs<CEditUI>(Child(L"bullet_delay_eidt"), L"Edit");
    m_editLayout = Child(L"bullet_edit_layout");

    // With no data folder the controls are bound but no file is read or restored.
    if (m_dataFolder.empty())
        return;
    // A missing gun gets the shipped one; a damaged one is set aside first
    // so that the default does not destroy what was in it.
    const CJsonFile json;
    for (int g = 0; g < kGunCount; ++g) {
        bool unreadable = false;
        // A gun whose file reads as an object is kept as it is.
        if (!ReadObjectDocument(json, GunFile(g), &unreadable).isNull())
            continue;
        // When a damaged file cannot be set aside, the gun is skipped rather than overwritten.
        if (unreadable && SetFileAside(GunFile(g)).empty())
            continue;
        // Reaching this line means the file is missing or has been set aside; the copy also
        // refreshes the bullet fields through SelectBullet.
        ResetGun(g);
    }
}

void CShootControlUI::Bind(const std::wstring& dataFolder, const std::wstring& defaultFolder)
{
    // The folders must be set before BindControls, which restores files from them. The gun is
    // selected before the bullet because SelectBullet shows the current gun's bullet.
    SetDataFolder(dataFolder);
    SetDefaultFolder(defaultFolder);
    BindControls();
    SelectGun(0);
    SelectBullet(0);
}

void CShootControlUI::SelectGun(int gun)
{
    for (COptionUI* o : m_gunOptions)
        if (o)
            o->Selected(false, false);
    // An index below 0 becomes 0, and one past the end becomes the last gun.
    m_gun = gun < 0 ? 0 : (gun >= kGunCount ? kGunCount - 1 : gun);
    if (COptionUI* o = m_gunOptions[m_gun])
        o->Selected(true, false);
    if (m_gunPictures)
        m_gunPictures->SelectItem(m_gun, false);
}

void CShootControlUI::SelectBullet(int bullet)
{
    for (COptionUI* o : m_bulletOptions)
        if (o)
            o->Selected(false, false);
    m_bullet = bullet < 0 ? 0 : (bullet >= kBulletCount ? kBulletCount - 1 : bullet);
    if (COptionUI* o = m_bulletOptions[m_bullet])
        o->Selected(true, false);
    if (m_bulletIndex)
        m_bulletIndex->SetText(std::to_wstring(m_bullet + 1));
    ShowBullet();
}

void CShootControlUI::SetCheckText(COptionUI* check, const wchar_t* selectedKey, const wchar_t* clearKey)
{
    if (!check)
        return;
    check->SetResourceText(true);
    check->SetText(check->IsSelected() ? selectedKey : clearKey);
}

void CShootControlUI::ShowBullet()
{
    // The file is read anew on each display, so outside changes such as a reset or an import show
    // at once.
    const Json::Value doc = m_dataFolder.empty() ? Json::Value() : CJsonFile().ReadJsonValue(GunFile(m_gun));
    const ShootData::SBullet b = ShootData::ReadBullet(doc, m_bullet);
    if (m_xCheck)
        m_xCheck->Selected(b.left, false);
    SetCheckText(m_xCheck, L"mouse_move_to_left_text", L"mouse_move_to_right_text");
    if (m_yCheck)
        m_yCheck->Selected(b.up, false);
    SetCheckText(m_yCheck, L"mouse_move_to_up_text", L"mouse_move_to_down_text");
    if (m_xEdit)
        m_xEdit->SetText(std::to_wstring(b.x));
    if (m_yEdit)
        m_yEdit->SetText(std::to_wstring(b.y));
    if (m_delayEdit)
        m_delayEdit->SetText(std::to_wstring(b.delay));
}

void CShootControlUI::SaveBullet()
{
    if (m_dataFolder.empty())
        return;
    ShootData::SBullet b;
    // Text that is not a number is stored as 0.
    b.x = EditValue(m_xEdit);
    b.y = EditValue(m_yEdit);
    b.delay = EditValue(m_delayEdit);
    b.left = m_xCheck && m_xCheck->IsSelected();
    b.up = m_yCheck && m_yCheck->IsSelected();
    const CJsonFile json;
    const std::wstring path = GunFile(m_gun);
    // A file that is not a JSON object is set aside rather than written over.
    Json::Value doc = ReadDocumentForUpdate(json, path);
    // A missing file starts a new object holding only this bullet.
    if (doc.isNull())
        doc = Json::Value(Json::objectValue);
    ShootData::WriteBullet(doc, m_bullet, b);
    // A failed write is only traced; the fields keep the typed values.
    if (json.WriteJsonValue(path, doc) != 0)
        DebugTraceF("shooting panel: %s not written", ToUtf8(path).c_str());
}

void CShootControlUI::OnXCheckChanged()
{
    SetCheckText(m_xCheck, L"mouse_move_to_left_text", L"mouse_move_to_right_text");
}

void CShootControlUI::OnYCheckChanged()
{
    SetCheckText(m_yCheck, L"mouse_move_to_up_text", L"mouse_move_to_down_text");
}

bool CShootControlUI::ResetGun(int gun)
{
    if (gun < 0 || gun >= kGunCount || m_dataFolder.empty())
        return false;
    // The default folder's file for the gun is copied over the data file.
    const bool copied = ShootData::CopyFile(ShootData::FilePath(m_defaultFolder, gun), GunFile(gun));
    if (!copied)
        DebugTraceF("shooting panel: no default for gun %d", gun);
    // Redisplaying the current bullet shows what the copy left on disk.
    SelectBullet(m_bullet);
    return copied;
}

bool CShootControlUI::ImportGun(const std::wstring& path)
{
    if (path.empty() || m_dataFolder.empty())
        return false;
    // Anything that is not JSON at all would only replace the gun's bullets
    // with nothing; such a file is refused and the gun stays as it was.
    const bool copied = ShootData::CopyFile(path, GunFile(m_gun), true);
    SelectBullet(m_bullet);
    return copied;
}

bool CShootControlUI::ExportGun(const std::wstring& path)
{
    if (path.empty() || m_dataFolder.empty())
        return false;
    // The current gun's file is copied out unchanged.
    return ShootData::CopyFile(GunFile(m_gun), path);
}

void CShootControlUI::ImportFromDialog()
{
    std::wstring path;
    // A cancelled dialog or an empty name does nothing.
    if (ShowFileDialog(ShootDialog(false), path) && !path.empty())
        ImportGun(path);
}

void CShootControlUI::ExportFromDialog()
{
    std::wstring path;
    if (ShowFileDialog(ShootDialog(true), path) && !path.empty())
        ExportGun(path);
}

bool CShootControlUI::HandleNotify(TNotifyUI& msg)
{
    // Notifications from outside the panel return false, so other handlers can take them.
    if (!msg.pSender || !Contains(msg.pSender))
        return false;
    const std::wstring name = msg.pSender->GetName();
    const std::wstring& type = msg.sType;
    if (type == L"click") {
        if (NameEquals(name, L"bullet_selected_prev"))
            PreviousBullet();
        else if (NameEquals(name, L"bullet_selected_next"))
            NextBullet();
        else if (NameEquals(name, L"shootdate_reset_btn"))
            ResetGun(m_gun);
        else if (NameEquals(name, L"shootdate_import_btn"))
            ImportFromDialog();
        else if (NameEquals(name, L"shootdate_export_btn"))
            ExportFromDialog();
        else
            return false;
        return true;
    }
    if (type == L"selectchanged") {
        if (NameEquals(name, L"bullet_x_check")) {
            OnXCheckChanged();
            return true;
        }
        if (NameEquals(name, L"bullet_y_check")) {
            OnYCheckChanged();
            return true;
        }
        // A group sends this for the option it clears as well; only the
        // newly selected one counts.
        auto* option = ControlAs<COptionUI>(msg.pSender, L"Option");
        const bool selected = option && option->IsSelected();
        // A negative result means the name is not a gun option.
        if (const int g = NumberAfter(name, L"shoot_gun_op_", 4); g >= 0) {
            if (selected) {
                SelectGun(g);
                // SelectGun does not refill the fields, so the bullet of the new gun is shown
                // here, at the same bullet index.
                ShowBullet();
            }
            return true;
        }
        if (const int b = NumberAfter(name, L"bullet_op_", 4); b >= 0) {
            if (selected)
                SelectBullet(b);
            return true;
        }
        return false;
    }
    const bool edit = NameEquals(name, L"bullet_x_eidt") || NameEquals(name, L"bullet_y_eidt") ||
                      NameEquals(name, L"bullet_delay_eidt");
    if (edit && type == L"textchanged") {
        // Each change rewrites the whole gun file. The direction checks are read here too, but
        // their own handlers only relabel them, so a check change alone is not written.
        SaveBullet();
        return true;
    }
    // Leaving an edit stores nothing more: its changes were stored as typed
    // (a value the edit clamps on leaving comes as a change of its own).
    return edit && type == L"killfocus";
}
