/*
 * A modal colour picker that keeps a current colour in step with a palette control, three decimal
 * edits, a preview swatch and two sets of 20 swatches saved in a JSON file. Every change of the
 * current colour flows through one of the Select, TakeColourFromEdits or palette-notification
 * paths, each of which updates the palette, the swatch and the edits. Loading reads the user file
 * first and falls back to the shipped default; saving rereads the document and writes the user
 * file only, so keys it does not touch survive. Pick creates the window, seeds it and runs it
 * modally, and the window deletes itself when it closes.
 */
#include "panels/ColorSelectWnd.h"

#include "platform/DebugTrace.h"
#include "platform/StringConv.h"
#include "profiles/DataFolders.h"
#include "profiles/JsonFile.h"
#include "ui/ColorPalette.h"
#include "ui/Option.h"

#include <json/value.h>

#include <cstdio>
#include <filesystem>

namespace {

const wchar_t* const kFileName = L"color_option_info.config";

// A component edit's text as 0..255: not a number reads as 0, above 255 as 255.
int Component(const std::wstring& text, bool& clipped)
{
    // Any character outside 0-9 gives 0 for the whole text, so "12a" reads as 0. Reading stops at
    // the first running value above 255, so "300" returns 255 with clipped set and long input
    // cannot overflow. Empty text reads as 0 and is not clipped.
    clipped = false;
    long v = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return 0;
        v = v * 10 + (c - L'0');
        if (v > 255) {
            clipped = true;
            return 255;
        }
    }
    return static_cast<int>(v);
}

}  // namespace

std::wstring CColorSelectWnd::UserFile() { return GetUserDataPath() + kFileName; }
std::wstring CColorSelectWnd::DefaultFile() { return GetDefaultDataPath() + kFileName; }

std::wstring CColorSelectWnd::ColourText(uint32_t colour)
{
    // Eight hex digits plus the terminator; 0xFFFF0000 becomes "FFFF0000".
    wchar_t text[9];
    std::swprintf(text, 9, L"%08X", colour);
    return text;
}

bool CColorSelectWnd::ParseColour(const std::string& text, uint32_t& colour)
{
    // Up to eight hex digits in either case; shorter text fills only the low bits, so "FF0000"
    // reads as 0x00FF0000 with alpha 0. On any failure colour is left unchanged.
    if (text.empty() || text.size() > 8)
        return false;
    uint32_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return false;
        v = v << 4 | static_cast<uint32_t>(d);
    }
    colour = v;
    return true;
}

CControlUI* CColorSelectWnd::Find(const std::wstring& name) { return m_pm.FindControl(name); }

COptionUI* CColorSelectWnd::Option(const std::wstring& name)
{
    CControlUI* c = Find(name);
    // Null when the control is missing or is not an option.
    return c ? static_cast<COptionUI*>(c->GetInterface(L"Option")) : nullptr;
}

void CColorSelectWnd::InitWindow()
{
    SetTitleKey(L"pallet_title");
    // The palette must be found before the swatches are loaded and before SetColour is called.
    if (CControlUI* c = Find(L"Pallet"))
        m_pallet = static_cast<CColorPaletteUI*>(c->GetInterface(L"ColorPalette"));
    LoadPresets();
    LoadCollected();
}

namespace {
// The user file is used only when it exists and parses to an object; otherwise the shipped file,
// and if that is not an object either, an empty object, so callers can always index it.
Json::Value ReadPresetsDocument()
{
    const std::wstring user = CColorSelectWnd::UserFile();
    std::error_code ec;
    Json::Value doc;
    if (std::filesystem::exists(ToUtf8(user), ec))
        doc = CJsonFile().ReadJsonValue(user);
    if (!doc.isObject())
        doc = CJsonFile().ReadJsonValue(CColorSelectWnd::DefaultFile());
    return doc.isObject() ? doc : Json::Value(Json::objectValue);
}
}  // namespace

void CColorSelectWnd::LoadPresets()
{
    const Json::Value doc = ReadPresetsDocument();
    const Json::Value& info = doc["coloroptioninfo"];
    if (!info.isObject())
        return;
    const Json::Value& list = info["palletDialogcoloroption"];
    // At most kSwatches entries are read; entries that are not objects or hold no valid hex colour
    // are skipped, and their swatch keeps its colour from the layout.
    for (int n = 0; n < kSwatches && list.isArray() && n < static_cast<int>(list.size()); ++n) {
        uint32_t colour = 0;
        const Json::Value& e = list[n];
        if (!e.isObject() || !e["color"].isString() || !ParseColour(e["color"].asString(), colour))
            continue;
        if (CControlUI* c = Find(L"color_option_" + std::to_wstring(n)))
            c->SetBkColor(colour);
    }
    // The stored selection is taken only when it is an integer; otherwise m_preset keeps its
    // value.
    if (info["palletDialogcoloroption_selectitem"].isInt())
        m_preset = info["palletDialogcoloroption_selectitem"].asInt();
}

void CColorSelectWnd::LoadCollected()
{
    const Json::Value doc = ReadPresetsDocument();
    const Json::Value& info = doc["coloroptioninfo"];
    if (!info.isObject())
        return;
    // A collected slot's UserData of "1" marks it as filled; SelectCollected ignores slots without
    // it.
    const Json::Value& list = info["palletDialogcollectcoloroption"];
    for (int n = 0; n < kSwatches && list.isArray() && n < static_cast<int>(list.size()); ++n) {
        const Json::Value& e = list[n];
        CControlUI* c = Find(L"collect_color_option_" + std::to_wstring(n));
        if (!c || !e.isObject())
            continue;
        uint32_t colour = 0;
        if (e["color"].isString() && ParseColour(e["color"].asString(), colour))
            c->SetBkColor(colour);
        if (e["UserData"].isString())
            c->SetUserData(FromUtf8(e["UserData"].asString()));
    }
    if (info["palletDialogcollectcoloroption_selectitem"].isInt())
        m_collected = info["palletDialogcollectcoloroption_selectitem"].asInt();
}

void CColorSelectWnd::SavePresets()
{
    // The document is read again rather than kept, so the collected list and any other keys in the
    // file are written back as they were.
    Json::Value doc = ReadPresetsDocument();
    Json::Value& info = doc["coloroptioninfo"];
    if (!info.isObject())
        info = Json::Value(Json::objectValue);
    Json::Value& list = info["palletDialogcoloroption"];
    if (!list.isArray())
        list = Json::Value(Json::arrayValue);
    for (int n = 0; n < kSwatches; ++n)
        if (CControlUI* c = Find(L"color_option_" + std::to_wstring(n))) {
            // Indexing past the end of a JSON array grows it, so a shorter stored list becomes at
            // least as long as the highest swatch found.
            Json::Value& e = list[n];
            if (!e.isObject())
                e = Json::Value(Json::objectValue);
            e["color"] = ToUtf8(ColourText(c->GetBkColor()));
        }
    info["palletDialogcoloroption_selectitem"] = m_preset;
    CJsonFile().WriteJsonValue(UserFile(), doc);
}

void CColorSelectWnd::SaveCollected()
{
    Json::Value doc = ReadPresetsDocument();
    Json::Value& info = doc["coloroptioninfo"];
    if (!info.isObject())
        info = Json::Value(Json::objectValue);
    Json::Value& list = info["palletDialogcollectcoloroption"];
    if (!list.isArray())
        list = Json::Value(Json::arrayValue);
    for (int n = 0; n < kSwatches; ++n)
        if (CControlUI* c = Find(L"collect_color_option_" + std::to_wstring(n))) {
            Json::Value& e = list[n];
            if (!e.isObject())
                e = Json::Value(Json::objectValue);
            e["color"] = ToUtf8(ColourText(c->GetBkColor()));
            e["UserData"] = ToUtf8(c->GetUserData());
        }
    info["palletDialogcollectcoloroption_selectitem"] = m_collected;
    CJsonFile().WriteJsonValue(UserFile(), doc);
}

void CColorSelectWnd::WriteEdits()
{
    // Only red, green and blue go to the edits; alpha is not shown.
    const uint32_t parts[3] = {(m_colour >> 16) & 0xFF, (m_colour >> 8) & 0xFF, m_colour & 0xFF};
    const wchar_t* names[3] = {L"color_edit_r", L"color_edit_g", L"color_edit_b"};
    for (int i = 0; i < 3; ++i)
        if (CControlUI* e = Find(names[i]))
            e->SetText(std::to_wstring(parts[i]));
}

void CColorSelectWnd::SetSevenColour(bool on)
{
    m_sevenColour = on;
    // While the seven-colour choice is on, the swatch shows an image instead of its plain colour.
    if (CControlUI* swatch = Find(L"color_show_btn"))
        swatch->SetBkImage(on ? L"common/base1.png" : L"");
}

void CColorSelectWnd::SetColour(uint32_t colour)
{
    if (CControlUI* swatch = Find(L"color_show_btn")) {
        // The image is cleared so the plain colour shows; this does not change m_sevenColour.
        swatch->SetBkImage(L"");
        swatch->SetBkColor(colour);
    }
    if (m_pallet)
        m_pallet->SetSelectColor(colour);
    m_colour = colour;
    WriteEdits();
}

void CColorSelectWnd::ShowSevenColourOption(bool flag)
{
    if (COptionUI* o = Option(L"7color")) {
        o->SetEnabled(flag);
        // Turning the choice off also deselects the option and clears the seven-colour state, so
        // OK cannot report it.
        if (!flag)
            o->Selected(false, false);
    }
    if (CControlUI* layout = Find(L"7color_layout"))
        layout->SetVisible(flag);
    if (!flag)
        SetSevenColour(false);
}

void CColorSelectWnd::UpdateSwatches()
{
    // Selecting an empty collected slot leaves its index in m_collected, so the next colour change
    // here fills that slot, marks it filled with "1", drops its border and saves the list.
    if (m_collected >= 0 && m_collected < kSwatches) {
        COptionUI* o = Option(L"collect_color_option_" + std::to_wstring(m_collected));
        if (o && o->IsSelected()) {
            o->SetBkColor(m_colour);
            o->SetUserData(L"1");
            o->SetBorderSize(0);
            SaveCollected();
        }
    }
    if (CControlUI* swatch = Find(L"color_show_btn"))
        swatch->SetBkColor(m_colour);
    // Any change of colour through this path ends the seven-colour choice.
    SetSevenColour(false);
}

void CColorSelectWnd::TakeColourFromEdits()
{
    const wchar_t* names[3] = {L"color_edit_r", L"color_edit_g", L"color_edit_b"};
    int parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        CControlUI* e = Find(names[i]);
        // A missing edit counts as 0 for its component.
        if (!e)
            continue;
        bool clipped = false;
        const std::wstring text = e->GetText();
        parts[i] = Component(text, clipped);
        // The edit is rewritten to show the value actually used: 255 for clipped text and 0 for
        // empty text; other non-numeric text reads as 0 but keeps its text.
        if (clipped)
            e->SetText(L"255");
        else if (text.empty())
            e->SetText(L"0");
    }
    // The result is always fully opaque.
    m_colour = 0xFF000000u | uint32_t(parts[0]) << 16 | uint32_t(parts[1]) << 8 | uint32_t(parts[2]);
    if (m_pallet)
        m_pallet->SetSelectColor(m_colour);
    UpdateSwatches();
}

void CColorSelectWnd::SelectPreset(int n)
{
    m_preset = n;
    // The selection is saved before the colour is read; if the swatch is missing, the current
    // colour stays as it was.
    SavePresets();
    if (CControlUI* c = Find(L"color_option_" + std::to_wstring(n)))
        m_colour = c->GetBkColor();
    if (m_pallet)
        m_pallet->SetSelectColor(m_colour);
    UpdateSwatches();
    WriteEdits();
}

void CColorSelectWnd::SelectCollected(int n)
{
    m_collected = n;
    CControlUI* c = Find(L"collect_color_option_" + std::to_wstring(n));
    // An empty slot only records the index, leaving the current colour unchanged until
    // UpdateSwatches fills the slot.
    if (!c || c->GetUserData() != L"1")
        return;
    m_colour = c->GetBkColor();
    if (CControlUI* swatch = Find(L"color_show_btn"))
        swatch->SetBkColor(m_colour);
    SetSevenColour(false);
    if (m_pallet)
        m_pallet->SetSelectColor(m_colour);
    WriteEdits();
}

void CColorSelectWnd::Notify(TNotifyUI& msg)
{
    if (!msg.pSender) {
        WindowImplBase::Notify(msg);
        return;
    }
    const std::wstring& name = msg.pSender->GetName();
    auto numbered = [&](const std::wstring& prefix) {
        const int n = NumberAfter(name, prefix);
        // Numbers at or above kSwatches become -1, so such names fall through to the base handler.
        return n < kSwatches ? n : -1;
    };
    if (msg.sType == L"click") {
        if (name == L"closebtn" || name == L"laterbtn") {
            Close(0);
            return;
        }
        if (name == L"minbtn") {
            SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
            return;
        }
        if (name == L"maxbtn") {
            SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            return;
        }
        if (name == L"restorebtn") {
            SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
            return;
        }
        if (name == L"okbtn") {
            if (!m_pallet) {
                Close(2);
                return;
            }
            // The result is the swatch's colour, not m_colour.
            if (CControlUI* swatch = Find(L"color_show_btn"))
                m_result = swatch->GetBkColor();
            // The out pointers are set only by Pick; a window shown another way just keeps
            // m_result.
            if (m_resultOut)
                *m_resultOut = m_result;
            if (m_sevenOut)
                *m_sevenOut = m_sevenColour;
            // Close code 1 is the only one after which Pick copies the result back.
            Close(1);
            return;
        }
    } else if (msg.sType == L"selectchanged") {
        if (int n = numbered(L"collect_color_option_"); n >= 0) {
            SelectCollected(n);
            return;
        }
        if (int n = numbered(L"color_option_"); n >= 0) {
            SelectPreset(n);
            return;
        }
    } else if (msg.sType == L"checkclick" || (msg.sType == L"selectchanged" && name == L"7color")) {
        if (name == L"7color") {
            COptionUI* o = Option(L"7color");
            SetSevenColour(o && o->IsSelected());
            return;
        }
    } else if (msg.sType == L"killfocus") {
        if (name == L"color_edit_r" || name == L"color_edit_g" || name == L"color_edit_b") {
            TakeColourFromEdits();
            return;
        }
    } else if (msg.sType == L"colorchanged" && name == L"Pallet") {
        // The palette's colour becomes current and is pushed to the swatch, the edits and, when
        // one is selected, the collected slot.
        if (m_pallet)
            m_colour = m_pallet->GetSelectColor();
        UpdateSwatches();
        WriteEdits();
        return;
    }
    WindowImplBase::Notify(msg);
}

int CColorSelectWnd::Pick(CWindowWnd* owner, uint32_t& colour, bool sevenColourOption, bool* sevenColour)
{
    auto* wnd = new CColorSelectWnd;
    if (!wnd->Create(owner, kProductName, UI_WNDSTYLE_POPUP, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0, kWidth, kHeight)) {
        // The destructor is private, so deletion goes through the base class.
        delete static_cast<WindowImplBase*>(wnd);
        return 0;
    }
    wnd->CenterWindow();
    wnd->SetColour(colour);
    wnd->ShowSevenColourOption(sevenColourOption);
    // The window deletes itself when it closes: OK writes the choice here.
    uint32_t result = colour;
    bool seven = false;
    wnd->m_resultOut = &result;
    wnd->m_sevenOut = &seven;
    const int code = wnd->ShowModal();
    // On any other code the caller's colour and seven-colour flag are left as they were.
    if (code == 1) {
        colour = result;
        if (sevenColour)
            *sevenColour = seven;
    }
    return code;
}
