#pragma once
// The macro panel shared by the keyboard and the mouse: the macro list, the
// event list of the selected macro, recording from key capture, the mouse
// menu and movement editor, reordering and deleting. The documents are
// CMacroDocuments', the rows CMacroEventList's; the panel shows them and
// saves the macro file after every change. It does not listen to the
// window: the main window routes its controls' notifications and the capture
// messages to it.
#include "macros/MacroDocuments.h"
#include "macros/MacroEventList.h"
#include "ui/HorizontalLayout.h"
#include "ui/UiTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class CListUI;
class CEditUI;

class CMacroControlUI : public CHorizontalLayoutUI {
public:
    static constexpr uint32_t kTimerScroll = 4101;
    static constexpr uint32_t kScrollDelayMs = 50;
    static constexpr int kRowHeight = 30;

    using EForm = CMacroEventList::EForm;
    using ETimeMode = CMacroEventList::ETimeMode;

    CMacroControlUI();
    std::wstring GetClass() const override { return L"MacroControl"; }
    void* GetInterface(std::wstring_view name) override;
    void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
    void DoEvent(TEventUI& event) override;

    // The user data folder (ends with '/'); the list is loaded from it.
    void SetFolder(const std::wstring& folder);
    // Milliseconds of a steady clock; tests set their own.
    void SetClock(std::function<uint64_t()> clock) { m_clock = std::move(clock); }

    // The macro list.
    void LoadMacroList();
    std::wstring AddMacro();
    int DeleteMacro();
    std::pair<int, std::wstring> RenameMacro();
    int SelectedMacroIndex();
    void SelectMacro();
    std::wstring ImportMacro(const std::wstring& path);
    bool ExportMacro(const std::wstring& path);
    const CMacroDocuments& Documents() const { return m_docs; }

    // Events.
    void StartRecording(ETimeMode mode);
    void StopRecording();
    bool IsRecording() const { return m_recording; }
    uint32_t ReadFixedDelay();
    // From key capture: message WM_KEYDOWN/WM_SYSKEYDOWN are presses.
    void RecordKey(EForm form, uint32_t message, uint32_t vk, bool extended);
    // From capture: mouse button messages, the X button, the point in the
    // panel's window.
    void RecordMouse(EForm form, uint32_t message, uint32_t xButton, UiPoint point);
    // Mouse menu items ("left_click", ...) and the movement editor.
    bool AddMenuItem(const std::wstring& item);
    void AddMove(int direction);
    void SaveCurrentMacro();
    const CMacroEventList& Events() const { return m_events; }

    // A click, selection or edit of one of the panel's controls that needs
    // no device; false when it is not one. (Recording starts, deleting and
    // renaming go through the main window, which owns the capture and the
    // devices.)
    bool HandleNotify(TNotifyUI& msg);

    // The record-time mode a recording command asks for, or 0 when the
    // name is not one; capture form in *form.
    int RecordCommand(const std::wstring& name, EForm* form);

private:
    CControlUI* Child(const wchar_t* name);
    CListUI* NameList();
    CListUI* ActionList();
    void RefillNames(int select);
    void RefillRows();
    CControlUI* MakeRow(const SMacroRow& row);
    void SyncSelection();
    void SetEditing(bool on);
    void Changed();  // rows changed by a button or menu: show and save

    CMacroDocuments m_docs;
    CMacroEventList m_events;
    std::function<uint64_t()> m_clock;
    bool m_built = false;
    bool m_recording = false;
};
