#pragma once
// The recoil (shooting) panel of the mouse page: four guns, 30 bullets each,
// and the editor of one bullet (its horizontal and vertical move and its
// delay). The panel holds no data: every display reads the gun's file afresh
// and every edit writes it at once (ShootData). The mouse binds it with its
// folders; the main window routes the panel's notifications to
// HandleNotify, and writing to the mouse goes through the mouse itself.
#include "ui/HorizontalLayout.h"
#include "ui/UiTypes.h"

#include <array>
#include <string>

class CEditUI;
class CLabelUI;
class COptionUI;
class CTabLayoutUI;

class CShootControlUI : public CHorizontalLayoutUI {
public:
    static constexpr int kGunCount = 4;
    static constexpr int kBulletCount = 30;

    std::wstring GetClass() const override { return L"ShootControl"; }
    void* GetInterface(std::wstring_view name) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;

    // The mouse's data folder, where the working files are, and the shipped
    // defaults (each ends with '/'). Without a data folder nothing is read
    // or written.
    void SetDataFolder(const std::wstring& folder) { m_dataFolder = folder; }
    void SetDefaultFolder(const std::wstring& folder) { m_defaultFolder = folder; }
    const std::wstring& DataFolder() const { return m_dataFolder; }
    // Finds the controls, and restores every working file that is missing or
    // not JSON from its default.
    void BindControls();
    // What the mouse does when it binds the panel: the folders, the
    // controls, then gun 0 and bullet 1 on show.
    void Bind(const std::wstring& dataFolder, const std::wstring& defaultFolder);

    int CurrentGun() const { return m_gun; }
    int CurrentBullet() const { return m_bullet; }
    // Both clamp: a gun to 0..3, a bullet to 0..29.
    void SelectGun(int gun);
    void SelectBullet(int bullet);
    void PreviousBullet() { SelectBullet(m_bullet - 1); }
    void NextBullet() { SelectBullet(m_bullet + 1); }
    // The current bullet of the current gun into the editor, and back.
    void ShowBullet();
    void SaveBullet();
    // The direction checks show their direction; nothing is stored until an
    // edit changes.
    void OnXCheckChanged();
    void OnYCheckChanged();

    // The gun's working file from its default, from a chosen file, or to a
    // chosen file. Each file is copied whole; a copy that cannot be made
    // leaves the destination as it was (false). An import must be JSON.
    bool ResetGun(int gun);
    bool ImportGun(const std::wstring& path);
    bool ExportGun(const std::wstring& path);

    // A notification of one of the panel's own controls that needs no
    // device: everything but writing to the mouse. False when it is not one.
    bool HandleNotify(TNotifyUI& msg);
    // True when the control lies inside this panel.
    bool Contains(const CControlUI* control) const;

private:
    CControlUI* Child(const std::wstring& name) const;
    std::wstring GunFile(int gun) const;
    void SetCheckText(COptionUI* check, const wchar_t* selectedKey, const wchar_t* clearKey);
    void ImportFromDialog();
    void ExportFromDialog();

    std::wstring m_dataFolder;
    std::wstring m_defaultFolder;
    int m_gun = 0;
    int m_bullet = 0;
    bool m_built = false;

    std::array<COptionUI*, kGunCount> m_gunOptions{};
    std::array<COptionUI*, kBulletCount> m_bulletOptions{};
    CTabLayoutUI* m_gunPictures = nullptr;
    CLabelUI* m_bulletIndex = nullptr;
    COptionUI* m_xCheck = nullptr;
    COptionUI* m_yCheck = nullptr;
    CEditUI* m_xEdit = nullptr;
    CEditUI* m_yEdit = nullptr;
    CEditUI* m_delayEdit = nullptr;
    CControlUI* m_editLayout = nullptr;
};
