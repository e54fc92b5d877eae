/*
 * Keeps the edited macro as rows, each an event object plus the text of its delay field, along
 * with a selected index and recording state. SetEvents loads rows from a file's events, and edits,
 * menu inserts and recordings change them. Events turns them back into objects whose Delay is the
 * field text. RecordKey and RecordMouse drop input that repeats this form's last key or mouse
 * message, then pass an event to Place, which inserts it and writes the time since the previous
 * recorded event into the row above. StartRecording sets the mode and resets the tick that
 * real-time gaps are measured from.
 */
#include "macros/MacroEventList.h"

#include "macros/MacroEvent.h"
#include "macros/RecordKeyTable.h"

#include <algorithm>

void CMacroEventList::SetEvents(const std::vector<Json::Value>& events)
{
    m_rows.clear();
    m_rows.reserve(events.size());
    for (const Json::Value& e : events)
        m_rows.push_back({e, MacroEvent::DelayText(e)});
    // Loading a new list drops any selection, since a row index from the old list means nothing in
    // the new one.
    m_selected = -1;
}

std::vector<Json::Value> CMacroEventList::Events() const
{
    std::vector<Json::Value> events;
    events.reserve(m_rows.size());
    for (const SMacroRow& row : m_rows) {
        Json::Value e = row.event;
        // The field text wins over the stored Delay, so a SetDelay edit reaches the saved file; a
        // field left blank saves as "0".
        e["Delay"] = row.delay.empty() ? std::string("0") : row.delay;
        events.push_back(std::move(e));
    }
    return events;
}

void CMacroEventList::Clear()
{
    m_rows.clear();
    m_selected = -1;
}

void CMacroEventList::Select(int row)
{
    m_selected = row >= 0 && row < static_cast<int>(m_rows.size()) ? row : -1;
}

std::string CMacroEventList::SetDelay(int row, const std::string& text)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return {};
    // Non-digits are dropped wherever they occur and only the first six digits are kept, then
    // DelayValue saturates the value and strips leading zeros: "12a3456789" keeps "123456" and
    // shows "65535", and "007" shows "7".
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9' && digits.size() < 6)
            digits += c;
    // An empty result stays empty rather than becoming "0"; Events saves it as 0.
    if (!digits.empty())
        digits = std::to_string(MacroEvent::DelayValue(digits));
    m_rows[size_t(row)].delay = digits;
    return digits;
}

void CMacroEventList::StartRecording(ETimeMode mode, uint64_t nowMs)
{
    m_mode = mode;
    // The real-time gap before the next recorded event is measured from this tick.
    m_lastTick = nowMs;
}

bool CMacroEventList::Place(EForm form, Json::Value event, uint64_t nowMs)
{
    // Replace changes only Button and Type of the selected row, keeping its Action and Delay, and
    // is not held to the row limit. A row whose event is not an object is first made an empty
    // object so the members can be set.
    if (form == EForm::Replace) {
        if (m_selected < 0)
            return false;
        Json::Value& target = m_rows[size_t(m_selected)].event;
        if (!target.isObject())
            target = Json::Value(Json::objectValue);
        target["Button"] = event["Button"];
        target["Type"] = event["Type"];
        return true;
    }
    if (m_rows.size() >= kMaxRecordedRows)
        return false;
    // Above and Below need a selected row as their anchor; Append does not.
    if (form != EForm::Append && m_selected < 0)
        return false;

    uint32_t elapsed = 0;
    // RealTime measures the gap since the previous event and moves the tick on: a clock that went
    // backwards gives 0, and anything over 65535 ms is held at 65535. FixedTime uses the fixed
    // delay; NoTime leaves 0.
    if (m_mode == ETimeMode::RealTime) {
        const uint64_t since = nowMs >= m_lastTick ? nowMs - m_lastTick : 0;
        elapsed = static_cast<uint32_t>(std::min<uint64_t>(since, MacroEvent::kMaxDelay));
        m_lastTick = nowMs;
    } else if (m_mode == ETimeMode::FixedTime) {
        elapsed = m_fixedDelay;
    }

    size_t at = m_rows.size();
    if (form == EForm::Above)
        at = size_t(m_selected);
    else if (form == EForm::Below)
        at = size_t(m_selected) + 1;
    // The new row's own delay holds only until the next event arrives. It is 0, except in
    // FixedTime away from the top, where it starts as the fixed delay.
    const std::string delay = at == 0 || m_mode != ETimeMode::FixedTime ? "0" : std::to_string(m_fixedDelay);
    event["Delay"] = delay;
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(at), SMacroRow{std::move(event), delay});
    // A row's delay is the time until the next event.
    if (m_recordedBefore && at > 0) {
        // Example: RealTime, previous event at tick 1000, this one at 1250: the row just above the
        // new one gets delay "250" in both its field and its event. Until any event has been
        // placed, the row above keeps its delay.
        SMacroRow& above = m_rows[at - 1];
        above.delay = std::to_string(elapsed);
        if (above.event.isObject())
            above.event["Delay"] = above.delay;
    }
    m_recordedBefore = true;
    // The selection follows the anchor. After Above, the anchor has shifted to at + 1 and stays
    // selected, so further Above events go in before it in order. After Append or Below, the new
    // row is selected, so the next Below goes after it.
    m_selected = static_cast<int>(form == EForm::Above ? at + 1 : at);
    return true;
}

bool CMacroEventList::RecordKey(EForm form, bool press, uint16_t vk, bool extended, uint64_t nowMs)
{
    // Each form keeps its own last key. A press of the key this form last saw pressed and not yet
    // released is auto-repeat and is dropped.
    SLast& last = m_last[size_t(form)];
    const bool same = last.keyDown && last.vk == vk && last.extended == extended;
    if (press) {
        if (same)
            return false;  // auto-repeat
        // The memory is updated before the table lookup, so a key missing from the table still
        // counts for repeat detection.
        last.keyDown = true;
        last.vk = vk;
        last.extended = extended;
    } else if (same) {
        // Only the release of the remembered key clears it; a release of another key is still
        // recorded.
        last.keyDown = false;
    }
    const SRecordKey* key = RecordKeyTable::Find(vk, extended);
    if (!key)
        return false;
    // Each table row has either a usage or a modifier bit. A nonzero usage makes a key event with
    // that usage; otherwise a modifier event carries the bit.
    const int type = key->usage != 0 ? MacroEvent::kTypeKey : MacroEvent::kTypeModifier;
    const int button = key->usage != 0 ? key->usage : key->modifier;
    return Place(form, MacroEvent::Make(press, button, type, 0), nowMs);
}

bool CMacroEventList::RecordMouse(EForm form, uint32_t message, uint32_t xButton, bool onStopButton, uint64_t nowMs)
{
    int button = 0;
    bool press = false;
    switch (message) {
    case kMsgLeftDown: case kMsgLeftUp: button = kLeft; press = message == kMsgLeftDown; break;
    case kMsgRightDown: case kMsgRightUp: button = kRight; press = message == kMsgRightDown; break;
    case kMsgMiddleDown: case kMsgMiddleUp: button = kMiddle; press = message == kMsgMiddleDown; break;
    case kMsgXDown: case kMsgXUp:
        // An X button message whose xButton is neither 1 nor 2 leaves button 0 and is ignored.
        if (xButton == kXButton2)
            button = kForward;
        else if (xButton == kXButton1)
            button = kBack;
        press = message == kMsgXDown;
        break;
    default: break;
    }
    if (button == 0)
        return false;
    // X button 1 and 2 share a message; the button tells them apart.
    const uint32_t key = message | uint32_t(button) << 16;
    // The same combined key twice in a row for this form is dropped, e.g. two left-down messages
    // 0x201 with no release between them.
    SLast& last = m_last[size_t(form)];
    if (last.mouse == key)
        return false;
    // This check comes after the duplicate check and before the key is stored, so a left press or
    // release on the stop button leaves the memory as it was.
    if (onStopButton && button == kLeft)
        return false;
    last.mouse = key;
    return Place(form, MacroEvent::Make(press, button, MacroEvent::kTypeMouseButton, 0), nowMs);
}

void CMacroEventList::InsertMenuEvent(bool press, int button, int type)
{
    // Example: no rows gives position 0, rows but no selection gives 1 (below the first row), and
    // row 3 selected gives 4.
    size_t at = 0;
    if (!m_rows.empty())
        at = m_selected < 0 ? 1 : size_t(m_selected) + 1;
    const std::string delay = std::to_string(m_fixedDelay);
    Json::Value event = MacroEvent::Make(press, button, type, m_fixedDelay);
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(at), SMacroRow{std::move(event), delay});
    // Selecting the new row makes a second call land right after it, which keeps a click's press
    // and release in order.
    m_selected = static_cast<int>(at);
}

bool CMacroEventList::InsertMenuItem(const std::string& item)
{
    static const struct { const char* name; int button; } kButtons[] = {
        {"left", kLeft}, {"middle", kMiddle}, {"right", kRight}, {"forward", kForward}, {"back", kBack}};
    for (const auto& b : kButtons) {
        const std::string base = b.name;
        if (item == base + "_down") {
            InsertMenuEvent(true, b.button, MacroEvent::kTypeMouseButton);
        } else if (item == base + "_up") {
            InsertMenuEvent(false, b.button, MacroEvent::kTypeMouseButton);
        } else if (item == base + "_click") {
            // A click is a press row followed by a release row, both with the fixed delay.
            InsertMenuEvent(true, b.button, MacroEvent::kTypeMouseButton);
            InsertMenuEvent(false, b.button, MacroEvent::kTypeMouseButton);
        } else {
            continue;
        }
        return true;
    }
    return false;
}

void CMacroEventList::InsertMove(int direction, uint32_t distance)
{
    // Directions 0 and 1 are horizontal, 2 and 3 vertical; the press flag marks 0 and 2, so Action
    // tells the two directions of an axis apart. Only the distance's low byte goes into Button:
    // 300 becomes 44.
    const int type = direction < 2 ? MacroEvent::kTypeMoveHorizontal : MacroEvent::kTypeMoveVertical;
    InsertMenuEvent(direction == 0 || direction == 2, static_cast<int>(distance & 0xFF), type);
}

bool CMacroEventList::DeleteSelected()
{
    if (m_selected < 0)
        return false;
    // Deleting clears the selection rather than moving it to a neighbour.
    m_rows.erase(m_rows.begin() + m_selected);
    m_selected = -1;
    return true;
}

bool CMacroEventList::DeleteAll()
{
    if (m_rows.empty())
        return false;
    Clear();
    return true;
}

bool CMacroEventList::MoveSelected(int to)
{
    if (m_selected < 0 || to < 0 || to >= static_cast<int>(m_rows.size()) || to == m_selected)
        return false;
    // The row is taken out first and inserted at `to` in the shortened list, so it ends at index
    // `to`: rows A B C D with 0 selected and to = 2 become B C A D.
    SMacroRow row = std::move(m_rows[size_t(m_selected)]);
    m_rows.erase(m_rows.begin() + m_selected);
    m_rows.insert(m_rows.begin() + to, std::move(row));
    m_selected = to;
    return true;
}

bool CMacroEventList::MoveToTop() { return MoveSelected(0); }
// On an empty list this asks for row -1, which MoveSelected rejects.
bool CMacroEventList::MoveToBottom() { return MoveSelected(static_cast<int>(m_rows.size()) - 1); }
bool CMacroEventList::MoveUp() { return m_selected > 0 && MoveSelected(m_selected - 1); }
// On the last row, MoveSelected rejects the index past the end.
bool CMacroEventList::MoveDown() { return m_selected >= 0 && MoveSelected(m_selected + 1); }
