/*
 * Checks how CMacroEventList turns recorded key and mouse input into rows, and how rows are
 * inserted, reordered, deleted and given delays. Each test builds a list and may seed it with
 * SetEvents and a selection. It may then start recording with a timing mode, feed RecordKey or
 * RecordMouse with an insertion form, and compare the rows through Describe. The EForm value
 * decides where a recorded event lands relative to the selection, and the ETimeMode decides what
 * delay text each new row carries. Selected() is checked after inserts because inserting moves the
 * selection.
 */
#include "macros/MacroEvent.h"
#include "macros/MacroEventList.h"
#include "macros/RecordKeyTable.h"

#include <gtest/gtest.h>

namespace {

using EForm = CMacroEventList::EForm;
using ETime = CMacroEventList::ETimeMode;
constexpr uint16_t kVkA = 'A', kVkB = 'B', kVkC = 'C';

// "down A 250" for each row: action, key name key or button, delay field.
std::vector<std::string> Describe(const CMacroEventList& list)
{
    std::vector<std::string> out;
    for (const SMacroRow& r : list.Rows()) {
        const int type = r.event["Type"].asInt();
        const int button = r.event["Button"].asInt();
        std::string what;
        // Table entries carry a name key that starts with keyboard_key_, so dropping the first 13
        // characters leaves the short name, such as A. Events the table does not know are shown as
        // t<type>b<button>, so type 1 button 16 gives t1b16.
        if (const SRecordKey* k = RecordKeyTable::FindEvent(type, button))
            what = std::string(k->nameKey).substr(13);  // after "keyboard_key_"
        else
            what = "t" + std::to_string(type) + "b" + std::to_string(button);
        // Every row must keep its event's Delay string and its shown delay text equal, and this
        // check runs on each row before it is described.
        EXPECT_EQ(r.event["Delay"].asString(), r.delay) << what;
        out.push_back((MacroEvent::IsPress(r.event) ? "down " : "up ") + what + " " + r.delay);
    }
    return out;
}

using Rows = std::vector<std::string>;

TEST(MacroEventListTest, HoldingAKeyRecordsOnePressAndOneRelease)
{
    CMacroEventList list;
    list.StartRecording(ETime::NoTime, 0);
    // Five presses of a held key collapse into one down row. A press for a key that is already
    // down adds nothing, so only the release and the fresh press after it add rows.
    for (int i = 0; i < 5; ++i)
        list.RecordKey(EForm::Append, true, kVkA, false, 0);
    list.RecordKey(EForm::Append, false, kVkA, false, 0);
    list.RecordKey(EForm::Append, true, kVkA, false, 0);  // pressed again after the release
    EXPECT_EQ(Describe(list), (Rows{"down A 0", "up A 0", "down A 0"}));
    // The selection follows the last appended row, index 2 of three.
    EXPECT_EQ(list.Selected(), 2);
}

TEST(MacroEventListTest, RealTimeGivesEachRowTheTimeUntilTheNextEvent)
{
    CMacroEventList list;
    // Delays are measured between events, not from the start time. 1120 - 1100 = 20, 1500 - 1120 =
    // 380, 1750 - 1500 = 250, and the last row has no next event, so it reads 0.
    list.StartRecording(ETime::RealTime, 1000);
    list.RecordKey(EForm::Append, true, kVkB, false, 1100);
    list.RecordKey(EForm::Append, false, kVkB, false, 1120);
    list.RecordKey(EForm::Append, true, kVkA, false, 1500);
    list.RecordKey(EForm::Append, false, kVkA, false, 1750);
    EXPECT_EQ(Describe(list), (Rows{"down B 20", "up B 380", "down A 250", "up A 0"}));
    // An elapsed time beyond the field is held at its largest value.
    list.RecordKey(EForm::Append, true, kVkC, false, 1750 + 100000);
    // The C press comes 100000 ms after the A release, more than 16 bits hold, so row 3 ends at
    // 65535 instead of wrapping.
    EXPECT_EQ(list.Rows()[3].delay, "65535");
}

TEST(MacroEventListTest, FixedTimeGivesTheFixedDelayToAllButTheFirstRow)
{
    CMacroEventList list;
    list.SetFixedDelay(50);
    // The fixed delay is set before recording starts. In FixedTime the timestamps 7, 9, 400 and
    // 900 play no part, and every row here reads 50.
    list.StartRecording(ETime::FixedTime, 0);
    list.RecordKey(EForm::Append, true, 0xA2, false, 7);  // left Ctrl: a modifier
    list.RecordKey(EForm::Append, true, kVkC, false, 9);
    list.RecordKey(EForm::Append, false, kVkC, false, 400);
    list.RecordKey(EForm::Append, false, 0xA2, false, 900);
    EXPECT_EQ(Describe(list), (Rows{"down L-Ctrl 50", "down C 50", "up C 50", "up L-Ctrl 50"}));
    // Left Ctrl is stored as a modifier event with button 0x01 rather than as a key, yet the table
    // still names it L-Ctrl.
    EXPECT_EQ(list.Rows()[0].event["Type"].asInt(), MacroEvent::kTypeModifier);
    EXPECT_EQ(list.Rows()[0].event["Button"].asInt(), 0x01);
    // SetFixedDelay clamps to the 16-bit delay field, so 99999 is held at 65535.
    list.SetFixedDelay(99999);
    EXPECT_EQ(list.FixedDelay(), 65535u);
}

TEST(MacroEventListTest, InsertAboveKeepsTheSelectedRowBelowTheNewOnes)
{
    CMacroEventList list;
    list.SetFixedDelay(50);
    // Seeds A down and up and C down and up, with usages 4 and 6 and delays 1 to 4. The recorded
    // rows below leave those delays as they were.
    list.SetEvents({MacroEvent::Make(true, 4, 10, 1), MacroEvent::Make(false, 4, 10, 2),
                    MacroEvent::Make(true, 6, 10, 3), MacroEvent::Make(false, 6, 10, 4)});
    list.Select(2);
    list.StartRecording(ETime::FixedTime, 0);
    // Row 2 (down C) is selected, and Above puts each new row just before it in recorded order. B
    // lands between the A and C pairs, and the selection moves down to stay on down C at index 4.
    list.RecordKey(EForm::Above, true, kVkB, false, 0);
    list.RecordKey(EForm::Above, false, kVkB, false, 0);
    EXPECT_EQ(Describe(list), (Rows{"down A 1", "up A 2", "down B 50", "up B 50", "down C 3", "up C 4"}));
    EXPECT_EQ(list.Selected(), 4);
}

TEST(MacroEventListTest, InsertBelowFollowsOnAndNeedsASelection)
{
    CMacroEventList list;
    list.SetEvents({MacroEvent::Make(true, 4, 10, 1), MacroEvent::Make(false, 4, 10, 2)});
    list.StartRecording(ETime::NoTime, 0);
    // Every form except Append needs a selected row. Without one, each call returns false and adds
    // nothing, so the count stays 2.
    for (EForm form : {EForm::Below, EForm::Above, EForm::Replace}) {
        EXPECT_FALSE(list.RecordKey(form, true, kVkB, false, 0));
        EXPECT_FALSE(list.RecordKey(form, false, kVkB, false, 0));
    }
    EXPECT_EQ(list.Count(), 2u);
    list.Select(0);
    // Below inserts after the selected row, and each later event follows the one before it. B down
    // and B up therefore sit between A down and A up, and the selection ends on the last inserted
    // row, index 2.
    EXPECT_TRUE(list.RecordKey(EForm::Below, true, kVkB, false, 0));
    EXPECT_TRUE(list.RecordKey(EForm::Below, false, kVkB, false, 0));
    EXPECT_EQ(Describe(list), (Rows{"down A 1", "down B 0", "up B 0", "up A 2"}));
    EXPECT_EQ(list.Selected(), 2);
}

TEST(MacroEventListTest, ReplaceKeepsActionAndDelay)
{
    CMacroEventList list;
    list.SetEvents({MacroEvent::Make(false, 4, 10, 300)});
    list.Select(0);
    // Replace changes only the device part of the selected row. The row keeps its up action and
    // its delay of 300 although the recorded event is a press, and it works here without
    // StartRecording.
    EXPECT_TRUE(list.RecordKey(EForm::Replace, true, 0xA1, false, 0));  // right Shift
    EXPECT_EQ(Describe(list), (Rows{"up R-Shift 300"}));
    // A mouse event can replace a key row. X button 2 shows as type 1 button 16.
    EXPECT_TRUE(list.RecordMouse(EForm::Replace, CMacroEventList::kMsgXDown, CMacroEventList::kXButton2, false, 0));
    EXPECT_EQ(Describe(list), (Rows{"up t1b16 300"}));
}

TEST(MacroEventListTest, MouseButtonsRecordAndTheStopButtonClickDoesNot)
{
    using L = CMacroEventList;
    CMacroEventList list;
    list.StartRecording(ETime::NoTime, 0);
    EXPECT_TRUE(list.RecordMouse(EForm::Append, L::kMsgRightDown, 0, false, 0));
    // A second down message for a button that is already down is refused, like a held key.
    EXPECT_FALSE(list.RecordMouse(EForm::Append, L::kMsgRightDown, 0, false, 0));  // repeated message
    EXPECT_TRUE(list.RecordMouse(EForm::Append, L::kMsgRightUp, 0, false, 0));
    EXPECT_TRUE(list.RecordMouse(EForm::Append, L::kMsgXDown, L::kXButton1, false, 0));
    EXPECT_TRUE(list.RecordMouse(EForm::Append, L::kMsgXDown, L::kXButton2, false, 0));
    // A click flagged true is not recorded and returns false.
    EXPECT_FALSE(list.RecordMouse(EForm::Append, L::kMsgLeftDown, 0, true, 0));
    // The wheel message and an X button number other than the two known ones are refused as well.
    EXPECT_FALSE(list.RecordMouse(EForm::Append, L::kMsgWheel, 0, false, 0));
    EXPECT_FALSE(list.RecordMouse(EForm::Append, L::kMsgXDown, 3, false, 0));
    EXPECT_EQ(Describe(list), (Rows{"down t1b2 0", "up t1b2 0", "down t1b8 0", "down t1b16 0"}));
    // Keys the table lacks are not recorded.
    EXPECT_FALSE(list.RecordKey(EForm::Append, true, 0xE7, false, 0));
}

TEST(MacroEventListTest, RecordingStopsAtFourThousandRows)
{
    CMacroEventList list;
    // The list is preset one short of the cap, so the next press fills it and the release after it
    // is refused. The count stops exactly at kMaxRecordedRows.
    std::vector<Json::Value> events(CMacroEventList::kMaxRecordedRows - 1, MacroEvent::Make(true, 4, 10, 0));
    list.SetEvents(events);
    list.StartRecording(ETime::NoTime, 0);
    EXPECT_TRUE(list.RecordKey(EForm::Append, true, kVkA, false, 0));
    EXPECT_FALSE(list.RecordKey(EForm::Append, false, kVkA, false, 0));
    EXPECT_EQ(list.Count(), CMacroEventList::kMaxRecordedRows);
    // Menu rows are not held to it.
    EXPECT_TRUE(list.InsertMenuItem("left_down"));
    EXPECT_EQ(list.Count(), CMacroEventList::kMaxRecordedRows + 1);
}

TEST(MacroEventListTest, MenuItemsAndMovesInsertBelowTheSelection)
{
    CMacroEventList list;
    list.SetFixedDelay(30);
    EXPECT_TRUE(list.InsertMenuItem("left_click"));  // empty list: at the top
    EXPECT_EQ(Describe(list), (Rows{"down t1b1 30", "up t1b1 30"}));
    list.Select(-1);
    EXPECT_TRUE(list.InsertMenuItem("back_up"));  // no selection: below the first row
    // InsertMove keeps only the low byte of its second argument, so 0x10A shows as button 10. Its
    // first argument sets type and action: 0 gives a type 4 press here, and 3 gives a type 5
    // release.
    list.InsertMove(0, 0x10A);
    list.InsertMove(3, 7);
    // An unknown menu item name returns false and inserts nothing.
    EXPECT_FALSE(list.InsertMenuItem("side_click"));
    // back_up went below row 0, and each move went below the previous insert. That leaves
    // left_click's up row last and the selection on the second move, index 3.
    EXPECT_EQ(Describe(list), (Rows{"down t1b1 30", "up t1b8 30", "down t4b10 30", "up t5b7 30", "up t1b1 30"}));
    EXPECT_EQ(list.Selected(), 3);
}

TEST(MacroEventListTest, ReorderAndDelete)
{
    CMacroEventList list;
    list.SetEvents({MacroEvent::Make(true, 4, 10, 1), MacroEvent::Make(true, 5, 10, 2), MacroEvent::Make(true, 6, 10, 3)});
    // MoveUp fails before any Select call.
    EXPECT_FALSE(list.MoveUp());
    list.Select(2);
    // At the last row, MoveDown and MoveToBottom return false and change nothing.
    EXPECT_FALSE(list.MoveDown());
    EXPECT_FALSE(list.MoveToBottom());
    EXPECT_TRUE(list.MoveToTop());
    EXPECT_EQ(Describe(list), (Rows{"down C 3", "down A 1", "down B 2"}));
    EXPECT_TRUE(list.MoveDown());
    EXPECT_EQ(Describe(list), (Rows{"down A 1", "down C 3", "down B 2"}));
    EXPECT_TRUE(list.MoveToBottom());
    EXPECT_EQ(list.Selected(), 2);
    // The second DeleteSelected returns false once row 2 is gone.
    EXPECT_TRUE(list.DeleteSelected());
    EXPECT_EQ(Describe(list), (Rows{"down A 1", "down B 2"}));
    EXPECT_FALSE(list.DeleteSelected());
    EXPECT_TRUE(list.DeleteAll());
    EXPECT_EQ(list.Count(), 0u);
}

TEST(MacroEventListTest, DelayFieldsTakeDigitsWithinRange)
{
    CMacroEventList list;
    list.SetEvents({MacroEvent::Make(true, 4, 10, 1)});
    struct Case { std::string typed, shown, saved; };
    // SetDelay returns the text to show and saves the number. Non-digits are dropped ("1a2" gives
    // 12), values above 65535 are held at 65535, and leading zeros go ("007" gives 7). An empty
    // field shows empty but saves 0.
    for (const Case& c : std::initializer_list<Case>{
             {"250", "250", "250"}, {"99999", "65535", "65535"}, {"", "", "0"}, {"1a2", "12", "12"},
             {"1234567", "65535", "65535"}, {"007", "7", "7"}}) {
        EXPECT_EQ(list.SetDelay(0, c.typed), c.shown) << c.typed;
        EXPECT_EQ(list.Events()[0]["Delay"].asString(), c.saved) << c.typed;
    }
}

}  // namespace
