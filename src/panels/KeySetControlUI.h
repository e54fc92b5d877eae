#pragma once
// The key-assignment panel shared by the keyboard and the mouse: what the
// selected key or button does. It holds the selected key's record (the
// current half and the default half), shows a half on the page of its
// function, and builds a new current half from the page's controls. The
// main window routes its controls' notifications and the captured keys to
// it; the device it sits in (found through its parents, the device base)
// gives the device kind, stores the record and writes the key map.
#include "profiles/ProfileRecords.h"
#include "ui/VerticalLayout.h"

#include <cstdint>
#include <string>
#include <vector>

class CComboUI;
class CPelluxUSBDevice;

class CKeySetControlUI : public CVerticalLayoutUI {
public:
    // Function numbers: the pages of "function_switch_tablayout" and the
    // user data of the items of "keyset_function_combo".
    enum EFunction : int {
        kDefault = 0, kMouseButton = 1, kSwing = 2, kWheel = 3, kDpi = 4, kFire = 5, kKey = 6, kMedia = 7,
        kSystem = 8, kMacro = 9, kGunKey = 10, kShortcut = 11, kOther = 11,
    };
    // The play-mode item that repeats a macro a given number of times.
    static constexpr int kRepeatItem = 4;

    CKeySetControlUI() = default;
    std::wstring GetClass() const override { return L"KeySetControl"; }
    void* GetInterface(std::wstring_view name) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;

    // The device kind (DeviceTables::kKind...): a keyboard offers no DPI
    // and no gun key functions. Binding again with the same kind does nothing.
    void Bind(int kind);
    int Kind() const { return m_kind; }
    // The device the panel sits in, or null.
    CPelluxUSBDevice* Device() const;

    // Stores the record of the selected key and shows its current half.
    void Load(const KeyRecord& record);
    const KeyRecord& Record() const { return m_record; }
    // Shows the current half (false) or the default half (true) of the record.
    void ShowHalf(bool defaultHalf);
    // The record with its current half built from the page's controls.
    KeyRecord Build() const;
    // Macro names in list order, and the gun keys (mouse).
    void FillMacros(const std::vector<std::wstring>& names);
    // The macro names from the user data folder's macro list, again.
    void ReloadMacros();
    // A renamed macro: its row of the macro combo.
    void SetMacroName(int index, const std::wstring& name);
    void FillGunKeys(const std::vector<std::wstring>& names);
    int MacroCount() const;

    // A key from the capture while the key text has the focus.
    void OnCapturedKey(uint32_t vk, bool extended);

    // Save: build, store into the device (profile saved), refresh its key
    // hints. Without a device only the panel's record changes.
    void Save();
    // The macros the key map uses, then the key map, then the profile.
    // Returns the macro write's result (0 written, -1 no memory, > 0 the
    // image is too big and nothing was written).
    int Download();

    // The panel's notifications, routed by the main window: true when taken.
    bool HandleNotify(TNotifyUI& msg);

private:
    CControlUI* Child(const wchar_t* name) const;
    CComboUI* Combo(const wchar_t* name) const;
    int ComboSel(const wchar_t* name) const;
    void SelectCombo(const wchar_t* name, int index);
    int EditNumber(const wchar_t* name) const;
    void SetEditNumber(const wchar_t* name, int value);
    void ShowPage(int function);
    int SelectedFunction() const;
    void SelectFunction(int function);
    void TickModifier(int check);
    int TickedModifier() const;
    void SetKeyText(uint8_t usage);
    void FillTables();
    void ShowMessage(const std::wstring& key, int number, bool numbered);

    KeyRecord m_record;
    int m_kind = -1;
    bool m_built = false;
    // The keyboard usage named in the key text (0: none).
    uint8_t m_keyUsage = 0;
};
