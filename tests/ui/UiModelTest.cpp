// The toolkit model without a native window: layout, lookup, events, timers,
// focus, builder, resource texts and image strings.
#include "TestSupport.h"

#include "ui/Button.h"
#include "ui/Canvas.h"
#include "ui/ListContainerElement.h"
#include "ui/CheckBox.h"
#include "ui/ColorPalette.h"
#include "ui/Combo.h"
#include "ui/DialogBuilder.h"
#include "ui/Edit.h"
#include "ui/ImageCache.h"
#include "ui/ImageString.h"
#include "ui/Label.h"
#include "ui/List.h"
#include "ui/ListLabelElement.h"
#include "ui/NotifyPump.h"
#include "ui/Option.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"
#include "ui/Slider.h"
#include "ui/TabLayout.h"
#include "ui/RichEdit.h"

#include <gtest/gtest.h>

#include "platform/StringConv.h"
#include "ui/qt/QtImageDecoder.h"

#include <filesystem>
#include <fstream>
#include <map>

namespace {

// Timers fire when the test says so; invalidations are only counted.
class CFakeHost : public IPaintHost {
public:
    // Each invalidation is only counted; the language test reads the count to see that a text
    // reload repaints.
    void InvalidateRect(const UiRect&) override { ++invalidations; }
    // The map holds host timer id → period, and a second start with the same id overwrites the
    // period. Tests fire a timer by passing one of these ids to OnHostTimer.
    void StartTimer(uint32_t id, uint32_t ms) override { timers[id] = ms; }
    void StopTimer(uint32_t id) override { timers.erase(id); }
    // Posted tasks wait in the queue and run only when the test calls RunTasks.
    void PostTask(std::function<void()> fn) override { tasks.push_back(std::move(fn)); }
    void CaptureMouse(bool) override {}
    void RunTasks()
    {
        // The queue is moved out before it runs. A task posted by a running task then waits for
        // the next RunTasks instead of growing the vector being looped over; the clear puts the
        // moved-from vector in a known empty state.
        auto t = std::move(tasks);
        tasks.clear();
        for (auto& f : t)
            f();
    }
    std::map<uint32_t, uint32_t> timers;
    std::vector<std::function<void()>> tasks;
    int invalidations = 0;
};

// Keeps every notification in arrival order: its type, the sender's name (empty when there is no
// sender), wParam and lParam.
class CRecorder : public INotifyUI {
public:
    void Notify(TNotifyUI& msg) override
    {
        seen.push_back({msg.sType, msg.pSender ? msg.pSender->GetName() : L"", msg.wParam, msg.lParam});
    }
    // An empty sender matches notifications from any control; otherwise the name is compared with
    // NameEquals.
    int Count(const std::wstring& type, const std::wstring& sender = L"") const
    {
        int n = 0;
        for (const auto& s : seen)
            if (s.type == type && (sender.empty() || NameEquals(s.sender, sender)))
                ++n;
        return n;
    }
    // The types in order, without the hover notifications.
    std::vector<std::wstring> Types(bool withHover = false) const
    {
        // By default msenter and msleave are dropped, so a sequence check is not upset by how
        // often the pointer crossed a control.
        std::vector<std::wstring> t;
        for (const auto& s : seen)
            if (withHover || (s.type != L"msenter" && s.type != L"msleave"))
                t.push_back(s.type);
        return t;
    }
    struct TSeen {
        std::wstring type, sender;
        WPARAM w;
        LPARAM l;
    };
    std::vector<TSeen> seen;
};

// A tree from layout text in a manager of the given client size.
struct TModel {
    // The host is declared before the manager, so it is built first and destroyed after the
    // manager that holds it.
    CFakeHost host;
    CPaintManagerUI pm;
    CRecorder rec;
    // Runs in this order: init with the host, build, attach only when building gave a root, then
    // register the recorder. A failed layout therefore leaves an empty manager, and anything
    // reported during the attach is not recorded. Size and layout come last, so every position is
    // ready when the test starts.
    TModel(const std::wstring& xml, UiSize size = {400, 300}, IDialogBuilderCallback* cb = nullptr)
    {
        pm.Init(&host);
        CDialogBuilder b;
        CControlUI* root = b.Create(xml, cb, &pm);
        if (root)
            pm.AttachDialog(root);
        pm.AddNotifier(&rec);
        pm.SetClientSize(size);
        pm.DoLayout();
    }
    // Goes through FindControl, which traces a name it cannot find.
    CControlUI* operator[](const wchar_t* name) const { return pm.FindControl(name); }
    template <typename T>
    T* As(const wchar_t* name, const wchar_t* iface) const
    {
        CControlUI* c = pm.FindControl(name);
        return c ? static_cast<T*>(c->GetInterface(iface)) : nullptr;
    }
    // Lays out first so GetPos is current, and moves onto the centre before pressing, so hot
    // tracking sees an enter as it would with a real mouse. The key state goes to all three
    // events, for example kKeyStateCtrl for adding to a list selection. The ASSERT returns only
    // from Click.
    void Click(CControlUI* c, uint32_t keyState = 0)
    {
        ASSERT_NE(c, nullptr);
        pm.DoLayout();
        UiRect r = c->GetPos();
        UiPoint p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        pm.OnMouseMove(p, keyState);
        pm.OnButtonDown(p, keyState);
        pm.OnButtonUp(p, keyState);
    }
};

TEST(UiLayout, FixedStretchPaddingFloatAndNesting)
{
    TModel m(LR"(<Window><VerticalLayout name="root" inset="10,10,10,10" childpadding="5">
        <Control name="fixed" height="40" padding="3,2,3,2"/>
        <Control name="stretch1"/>
        <HorizontalLayout name="row" height="50" childpadding="4">
          <Control name="w100" width="100"/><Control name="rest"/><Control name="capped" maxwidth="30"/>
        </HorizontalLayout>
        <Control name="stretch2" minheight="80"/>
        <Control name="float" float="true" pos="20,30,70,60"/>
      </VerticalLayout></Window>)");
    struct TCase {
        const wchar_t* name;
        UiRect rc;
    };
    // Height 300 - 20 inset = 280; fixed 40+4 padding, row 50, 3 gaps of 5: 109 fixed.
    // 171 left for two stretch children: 85, and the rounding rest (86) to the last.
    for (const auto& c : std::initializer_list<TCase>{
             {L"fixed", {13, 12, 387, 52}},
             {L"stretch1", {10, 59, 390, 144}},
             {L"row", {10, 149, 390, 199}},
             {L"w100", {10, 149, 110, 199}},
             {L"rest", {114, 149, 356, 199}},
             {L"capped", {360, 149, 390, 199}},
             {L"stretch2", {10, 204, 390, 290}},
             {L"float", {20, 30, 70, 60}},
         }) {
        // Horizontally, inset 10 on each side gives 10..390. The fixed child adds its 3 of padding
        // for 13..387, and its 2 on top gives 12..52. After its bottom padding of 2 and a gap of 5
        // it is followed at 59. In the row, w100 takes 10..110, a gap of 4 gives rest 114..356,
        // and capped gets its maximum of 30 at 360..390. The floating control keeps its pos as
        // given, without the inset.
        ASSERT_NE(m[c.name], nullptr) << ToUtf8(c.name);
        EXPECT_EQ(m[c.name]->GetPos(), c.rc) << ToUtf8(c.name);
    }
    // Hidden children give their space away.
    m[L"stretch1"]->SetVisible(false);
    m.pm.DoLayout();
    // With stretch1 hidden, the row moves up to where stretch1 began.
    EXPECT_EQ(m[L"row"]->GetPos().top, 59);
    // DPI scales fixed sizes.
    m.pm.SetDPI(192);
    m.pm.DoLayout();
    // The fixed height of 40 at 96 DPI doubles at 192 DPI.
    EXPECT_EQ(m[L"fixed"]->GetPos().Height(), 80);
    // An out-of-range value leaves the DPI as it was.
    m.pm.SetDPI(1000);
    EXPECT_EQ(m.pm.GetDPI(), 192);
}

TEST(UiLayout, CaptionBandMovesTheWindowExceptOnActiveControls)
{
    TModel m(LR"(<Window caption="0,0,40,30"><VerticalLayout><HorizontalLayout height="30"><Label text="title"/>
        <Button name="closebtn" width="30"/></HorizontalLayout><Control/></VerticalLayout></Window>)");
    // The close button spans 370..400 of the 400-wide client, inside the band's right margin.
    EXPECT_TRUE(m.pm.IsCaptionPoint({10, 10}));     // on the title label
    EXPECT_FALSE(m.pm.IsCaptionPoint({385, 10}));   // on the close button
    EXPECT_FALSE(m.pm.IsCaptionPoint({365, 10}));   // right margin of 40
    EXPECT_FALSE(m.pm.IsCaptionPoint({10, 40}));    // below the band
    // A layout without a caption attribute has no caption point anywhere.
    TModel none(L"<Control/>");
    EXPECT_FALSE(none.pm.IsCaptionPoint({10, 10}));
}

TEST(UiLayout, LookupIgnoresCaseAndMissingNamesAreTraced)
{
    TModel m(LR"(<VerticalLayout><HorizontalLayout name="Panel"><Button name="Key_12"/></HorizontalLayout><Button name="other"/></VerticalLayout>)");
    EXPECT_EQ(m.pm.FindControl(L"key_12"), m.pm.FindControl(L"KEY_12"));
    ASSERT_NE(m.pm.FindControl(L"key_12"), nullptr);
    // "panel" finds the control named "Panel", and the search below it finds the button in any
    // letter case.
    EXPECT_EQ(m.pm.FindSubControlByName(m[L"panel"], L"KEY_12"), m[L"key_12"]);
    // A null parent searches the whole tree; both buttons count, the one inside the panel and the
    // one beside it.
    EXPECT_EQ(m.pm.FindSubControlsByClass(nullptr, L"ButtonUI").size(), 2u);
    // Starts capturing only now, so the lookups above leave nothing in it.
    CTraceCapture trace;
    EXPECT_EQ(m.pm.FindControl(L"nothing_here"), nullptr);
    EXPECT_TRUE(trace.Contains("nothing_here"));
    // The search is limited to the panel's subtree, so a control elsewhere in the window is not
    // found.
    EXPECT_EQ(m.pm.FindSubControlByName(m[L"panel"], L"other"), nullptr);
}

TEST(UiEvents, ButtonClickHotTrackingAndCapture)
{
    // The two buttons take 0..100 and 100..200, and rest fills 200..400.
    TModel m(LR"(<HorizontalLayout><Button name="b" width="100"/><Button name="off" width="100" enabled="false"/><Control name="rest"/></HorizontalLayout>)");
    m.Click(m[L"b"]);
    EXPECT_EQ(m.rec.Count(L"click", L"b"), 1);
    m.Click(m[L"off"]);
    EXPECT_EQ(m.rec.Count(L"click", L"off"), 0);
    // Pressed on the button, released elsewhere: no click.
    m.pm.OnButtonDown({50, 10});
    m.pm.OnMouseMove({250, 10});
    m.pm.OnButtonUp({250, 10});
    EXPECT_EQ(m.rec.Count(L"click", L"b"), 1);
    auto* b = m.As<CButtonUI>(L"b", L"Button");
    m.rec.seen.clear();
    // Two moves on the same button give a single msenter.
    m.pm.OnMouseMove({50, 10});
    m.pm.OnMouseMove({51, 10});
    EXPECT_TRUE(b->IsHot());
    m.pm.OnMouseMove({250, 10});
    EXPECT_FALSE(b->IsHot());
    EXPECT_EQ(m.rec.Types(true), (std::vector<std::wstring>{L"msenter", L"msleave"}));
    // The disabled button neither lights up nor reports.
    m.pm.OnMouseMove({150, 10});
    EXPECT_EQ(m.rec.Count(L"msenter"), 1);
    // Tooltips come from the control under the mouse or its parents.
    m[L"rest"]->SetToolTip(L"tip");
    EXPECT_EQ(m.pm.GetToolTipAt({300, 10}), L"tip");
    // Neither b nor the layout above it has a tooltip, so the answer is empty.
    EXPECT_EQ(m.pm.GetToolTipAt({50, 10}), L"");
}

TEST(UiEvents, OptionGroupsAndCheckBoxWithAndWithoutTrigger)
{
    // Groups "g" and "G" act as one, as the click on b deselecting a shows.
    TModel m(LR"(<HorizontalLayout><Option name="a" group="g" selected="true"/><Option name="b" group="G"/>
        <Option name="solo"/><CheckBox name="chk"/></HorizontalLayout>)");
    auto* a = m.As<COptionUI>(L"a", L"Option");
    auto* b = m.As<COptionUI>(L"b", L"Option");
    EXPECT_TRUE(a->IsSelected());
    m.Click(b);
    EXPECT_TRUE(b->IsSelected());
    EXPECT_FALSE(a->IsSelected());
    EXPECT_EQ(m.rec.Count(L"selectchanged", L"b"), 1);
    EXPECT_EQ(m.rec.Count(L"selectchanged", L"a"), 1);
    m.Click(b);  // a group option stays selected
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ(m.rec.Count(L"selectchanged", L"b"), 1);
    m.rec.seen.clear();
    // The second argument suppresses the notification, yet b is still deselected.
    a->Selected(true, false);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(b->IsSelected());
    EXPECT_EQ(m.rec.Count(L"selectchanged"), 0);
    auto* solo = m.As<COptionUI>(L"solo", L"Option");
    // An option without a group toggles on each click and reports each change.
    m.Click(solo);
    m.Click(solo);
    EXPECT_FALSE(solo->IsSelected());
    EXPECT_EQ(m.rec.Count(L"selectchanged", L"solo"), 2);
    m.rec.seen.clear();
    auto* chk = m.As<CCheckBoxUI>(L"chk", L"CheckBox");
    m.Click(chk);
    EXPECT_TRUE(chk->GetCheck());
    // One click on the check box gives three notifications in this order.
    EXPECT_EQ(m.rec.Types(), (std::vector<std::wstring>{L"click", L"checkclick", L"selectchanged"}));
    for (const auto& e : m.rec.seen)
        if (e.type == L"checkclick")
            EXPECT_EQ(e.w, 1u);
    // Setting the check from code with notification off adds nothing to the one selectchanged of
    // the click.
    chk->SetCheck(false, false);
    EXPECT_EQ(m.rec.Count(L"selectchanged"), 1);
}

TEST(UiEvents, EditFocusTypingLimitsAndRange)
{
    TModel m(LR"(<VerticalLayout><Edit name="num" height="30" numberonly="true" maxchar="3" minvalue="10" maxvalue="200"/>
        <Edit name="ro" height="30" readonly="true" text="fixed"/><Edit name="txt" height="30"/><Button name="b" height="30"/></VerticalLayout>)");
    auto* num = m.As<CEditUI>(L"num", L"Edit");
    m.Click(num);
    EXPECT_EQ(m.pm.GetFocus(), num);
    EXPECT_EQ(m.rec.Count(L"setfocus", L"num"), 1);
    // Of "9a87x6", the 9, 8 and 7 are taken. The letters are refused as non-digits, and the 6 is
    // refused because three characters are already there. That gives "987" and one textchanged per
    // accepted character.
    for (wchar_t c : std::wstring(L"9a87x6"))
        m.pm.OnChar(c);
    EXPECT_EQ(num->GetText(), L"987");  // letters refused, three characters at most
    EXPECT_EQ(m.rec.Count(L"textchanged", L"num"), 3);
    m.pm.OnKeyDown(kVkBack);
    EXPECT_EQ(num->GetText(), L"98");
    m.pm.OnKeyDown(kVkReturn);
    EXPECT_EQ(m.rec.Count(L"return", L"num"), 1);
    // Leaves "9". On killfocus, 9 is below minvalue 10 and becomes "10".
    m.pm.OnKeyDown(kVkBack);
    m.Click(m[L"b"]);  // focus moves away: the value is brought into range
    EXPECT_EQ(m.rec.Count(L"killfocus", L"num"), 1);
    EXPECT_EQ(num->GetText(), L"10");
    auto* ro = m.As<CEditUI>(L"ro", L"Edit");
    // Clicking focuses the read-only edit, but neither typing nor backspace changes its text.
    m.Click(ro);
    m.pm.OnChar(L'x');
    m.pm.OnKeyDown(kVkBack);
    EXPECT_EQ(ro->GetText(), L"fixed");
    EXPECT_EQ(m.rec.Count(L"textchanged", L"ro"), 0);
    // Setting text in code raises nothing.
    m.rec.seen.clear();
    m.As<CEditUI>(L"txt", L"Edit")->SetText(L"abc");
    EXPECT_EQ(m.rec.Count(L"textchanged"), 0);
}

TEST(UiEvents, SliderDragAndRelease)
{
    TModel m(LR"(<VerticalLayout><Slider name="s" height="20" min="0" max="100" value="50" thumbsize="10,10"/></VerticalLayout>)", {210, 100});
    auto* s = m.As<CSliderUI>(L"s", L"Slider");
    UiRect t = s->GetThumbRect();
    UiPoint p{(t.left + t.right) / 2, (t.top + t.bottom) / 2};
    m.pm.OnMouseMove(p);
    m.pm.OnButtonDown(p);
    // Pressing on the thumb itself does not move the value.
    EXPECT_EQ(m.rec.Count(L"movevaluechanged"), 0);  // pressed on the thumb: no change yet
    m.pm.OnMouseMove({p.x + 40, p.y});
    m.pm.OnMouseMove({p.x + 80, p.y});
    // Each drag step reports movevaluechanged, while valuechanged waits for the release.
    EXPECT_EQ(m.rec.Count(L"movevaluechanged", L"s"), 2);
    EXPECT_EQ(m.rec.Count(L"valuechanged"), 0);
    // Far past the end of the track the value stops at max, 100.
    m.pm.OnMouseMove({p.x + 900, p.y});
    m.pm.OnButtonUp({p.x + 900, p.y});
    EXPECT_EQ(s->GetValue(), 100);
    EXPECT_EQ(m.rec.Count(L"valuechanged", L"s"), 1);
    // Values from code are clamped to min and raise no valuechanged.
    s->SetValue(-5);
    EXPECT_EQ(s->GetValue(), 0);
    EXPECT_EQ(m.rec.Count(L"valuechanged", L"s"), 1);
}

TEST(UiEvents, ListSelectionMultiSelectAndActivation)
{
    TModel m(LR"(<VerticalLayout><List name="list" multiselect="true">
        <ListLabelElement name="r0" text="zero" height="20"/><ListLabelElement name="r1" text="one" height="20"/>
        <ListLabelElement name="r2" text="two" height="20"/></List></VerticalLayout>)");
    auto* list = m.As<CListUI>(L"list", L"List");
    // The click selects row 1. The list reports itemselect, and the row itself reports itemclick.
    m.Click(m[L"r1"]);
    EXPECT_EQ(list->GetCurSel(), 1);
    ASSERT_EQ(m.rec.Count(L"itemselect", L"list"), 1);
    EXPECT_EQ(m.rec.Count(L"itemclick", L"r1"), 1);
    m.Click(m[L"r2"], kKeyStateCtrl);
    // Ctrl adds r2 to the selection, a second Ctrl click on r1 removes it, and a plain click
    // replaces everything with r0.
    EXPECT_EQ(list->GetSelectedItems(), (std::vector<int>{1, 2}));
    m.Click(m[L"r1"], kKeyStateCtrl);
    EXPECT_EQ(list->GetSelectedItems(), (std::vector<int>{2}));
    m.Click(m[L"r0"]);
    EXPECT_EQ(list->GetSelectedItems(), (std::vector<int>{0}));
    UiRect r = m[L"r0"]->GetPos();
    // A double click just inside r0's top-left corner activates that row.
    m.pm.OnDblClick({r.left + 2, r.top + 2});
    EXPECT_EQ(m.rec.Count(L"itemactivate", L"r0"), 1);
    m.rec.seen.clear();
    // With false, the selection changes without an itemselect.
    list->SelectItem(2, false);
    EXPECT_EQ(list->GetCurSel(), 2);
    EXPECT_EQ(m.rec.Count(L"itemselect"), 0);
    // Many rows: the list scrolls and keeps the selected row in view.
    for (int i = 3; i < 40; ++i) {
        auto* row = new CListLabelElementUI;
        row->SetText(std::to_wstring(i));
        row->SetFixedHeight(20);
        list->Add(row);
    }
    m.pm.DoLayout();
    EXPECT_GT(list->GetScrollRange(), 0);
    // Selecting the last row scrolls it into view, so its bottom lies within the list.
    list->SelectItem(39);
    EXPECT_LE(list->GetItemAt(39)->GetPos().bottom, list->GetPos().bottom);
}

TEST(UiEvents, ComboSelectionUserDataAndVisibility)
{
    TModel m(LR"(<VerticalLayout><Combo name="c" height="24"><ListLabelElement text="a" userdata="ua"/>
        <ListLabelElement text="b" userdata="ub" visible="false"/><ListLabelElement text="c"/></Combo></VerticalLayout>)");
    auto* c = m.As<CComboUI>(L"c", L"Combo");
    // The hidden row still counts as an item.
    ASSERT_EQ(c->GetCount(), 3);
    EXPECT_EQ(c->GetItemAt(1)->GetUserData(), L"ub");
    EXPECT_FALSE(c->GetItemAt(1)->IsVisible());
    EXPECT_TRUE(c->SelectItem(2));
    EXPECT_EQ(c->GetText(), L"c");
    ASSERT_EQ(m.rec.Count(L"itemselect", L"c"), 1);
    // wParam carries the new index 2; lParam is -1 for this first selection.
    EXPECT_EQ(m.rec.seen.back().w, 2u);
    EXPECT_EQ(m.rec.seen.back().l, -1);
    EXPECT_TRUE(c->SelectItem(0, false));
    EXPECT_EQ(m.rec.Count(L"itemselect"), 1);
    // An index past the end is refused and the selection stays at 0.
    EXPECT_FALSE(c->SelectItem(7));
    EXPECT_EQ(c->GetCurSel(), 0);
    // The down key skips hidden rows.
    m.pm.SetFocus(c);
    m.pm.OnKeyDown(kVkDown);
    // From row 0, the down key skips hidden row 1 and lands on row 2.
    EXPECT_EQ(c->GetCurSel(), 2);
}

TEST(UiEvents, ColorPaletteReportsPickedColour)
{
    TModel m(LR"(<VerticalLayout><ColorPalette name="pal" height="150" palletheight="120" barheight="20"/></VerticalLayout>)", {361, 200});
    auto* pal = m.As<CColorPaletteUI>(L"pal", L"ColorPalette");
    m.pm.OnButtonDown({0, 0});  // hue 0, full saturation
    m.pm.OnButtonUp({0, 0});
    // Pressing on the colour that is already selected reports nothing.
    ASSERT_EQ(m.rec.Count(L"colorchanged", L"pal"), 0);  // already red
    m.pm.OnButtonDown({120, 0});
    m.pm.OnButtonUp({120, 0});
    ASSERT_EQ(m.rec.Count(L"colorchanged", L"pal"), 1);
    // x = 120 on the hue bar picks 0xFF00FF00, which also comes in the notification's wParam.
    EXPECT_EQ(pal->GetSelectColor(), 0xFF00FF00u);
    EXPECT_EQ(m.rec.seen.back().w, 0xFF00FF00u);
    // A colour set from code is taken without a colorchanged.
    pal->SetSelectColor(0xFF0000FF);
    EXPECT_EQ(pal->GetSelectColor(), 0xFF0000FFu);
    EXPECT_EQ(m.rec.Count(L"colorchanged"), 1);
}

TEST(UiEvents, TabLayoutShowsOnePage)
{
    TModel m(LR"(<VerticalLayout><TabLayout name="tab" selectedid="1"><Edit name="p0"/><Control name="p1"/><Control name="p2"/></TabLayout></VerticalLayout>)");
    auto* tab = m.As<CTabLayoutUI>(L"tab", L"TabLayout");
    EXPECT_EQ(tab->GetCurSel(), 1);
    // With selectedid 1, only page p1 is visible.
    EXPECT_FALSE(m[L"p0"]->IsVisible());
    EXPECT_TRUE(tab->SelectItem(0));
    m.pm.SetFocus(m[L"p0"]);
    EXPECT_EQ(m.pm.GetFocus(), m[L"p0"]);
    EXPECT_TRUE(tab->SelectItem(2));
    EXPECT_EQ(m.pm.GetFocus(), nullptr);  // the hidden page lost the focus
    EXPECT_EQ(m.rec.Count(L"killfocus", L"p0"), 1);
    // An index past the last page is refused, and page 2 stays shown.
    EXPECT_FALSE(tab->SelectItem(3));
    m.pm.DoLayout();
    // The shown page fills the whole 400 × 300 client.
    EXPECT_EQ(m[L"p2"]->GetPos(), (UiRect{0, 0, 400, 300}));
}

TEST(UiTimers, ControlTimersDeliverTimerUntilKilledOrRemoved)
{
    TModel m(LR"(<VerticalLayout name="root"><Button name="a"/><Button name="b"/></VerticalLayout>)");
    ASSERT_TRUE(m[L"a"]->SetTimer(100, 50));
    ASSERT_TRUE(m[L"b"]->SetTimer(100, 20));
    // Both controls use local id 100, yet the host gets two timers, so each control's timer is
    // mapped to a host id of its own.
    ASSERT_EQ(m.host.timers.size(), 2u);
    // Iterates over a copy, because firing a timer may change the host's map.
    for (auto [hostId, ms] : std::map<uint32_t, uint32_t>(m.host.timers))
        m.pm.OnHostTimer(hostId);
    EXPECT_EQ(m.rec.Count(L"timer", L"a"), 1);
    EXPECT_EQ(m.rec.Count(L"timer", L"b"), 1);
    // The notification carries the control's own id 100, not the host id.
    EXPECT_EQ(m.rec.seen.back().w, 100u);
    m[L"a"]->KillTimer(100);
    EXPECT_EQ(m.host.timers.size(), 1u);
    // A control that leaves the tree takes its timers with it.
    auto* root = static_cast<CContainerUI*>(m[L"root"]->GetInterface(L"Container"));
    root->Remove(m[L"b"]);
    // Removing b stops its host timer and drops it from the manager, leaving no timer at all.
    EXPECT_TRUE(m.host.timers.empty());
    EXPECT_EQ(m.pm.TimerCount(), 0u);
}

// A receiver that removes the control whose click it is handling.
class CRemoveOnClick : public INotifyUI {
public:
    // Removes the sender from the box while its own click notification is still being delivered.
    explicit CRemoveOnClick(CContainerUI* box) : m_box(box) {}
    void Notify(TNotifyUI& msg) override
    {
        if (msg.sType == L"click")
            m_box->Remove(msg.pSender);
    }
    CContainerUI* m_box;
};

TEST(UiEvents, ControlDeletedByItsOwnClickHandler)
{
    // Runs clean under AddressSanitizer: the option and check box stop after the click.
    TModel m(LR"(<HorizontalLayout name="box"><Option name="o" group="g" width="50"/><CheckBox name="c" width="50"/><Button name="b" width="50"/></HorizontalLayout>)");
    CRemoveOnClick remover(static_cast<CContainerUI*>(m[L"box"]->GetInterface(L"Container")));
    m.pm.AddNotifier(&remover);
    for (const wchar_t* name : {L"o", L"c", L"b"}) {
        m.Click(m[name]);
        // After each click the control is gone from the tree.
        EXPECT_EQ(m.pm.TryFindControl(name), nullptr);
    }
    // The option and the check box do not go on to report a selection after being removed in their
    // click handler.
    EXPECT_EQ(m.rec.Count(L"selectchanged"), 0);
    EXPECT_EQ(m.rec.Count(L"click"), 3);
}

TEST(UiEvents, NotifyPumpDispatchesByTypeAndToSubPumps)
{
    CNotifyPump main, page;
    std::vector<std::wstring> seen;
    // Handlers are keyed by type regardless of case: "CLICK" serves a click.
    main.OnNotifyType(L"click", [&](TNotifyUI& m) { seen.push_back(L"main:" + m.sType); });
    page.OnNotifyType(L"CLICK", [&](TNotifyUI& m) { seen.push_back(L"page:" + m.sType); });
    page.OnNotifyType(L"valuechanged", [&](TNotifyUI&) { seen.push_back(L"page:value"); });
    EXPECT_TRUE(main.AddVirtualWnd(L"page", &page));
    // A sub-pump name that differs only in case counts as already added.
    EXPECT_FALSE(main.AddVirtualWnd(L"PAGE", &page));
    TNotifyUI click;
    click.sType = L"click";
    // True when some handler took the message. Here main handles it first, and then the page pump
    // does.
    EXPECT_TRUE(main.NotifyPump(click));
    TNotifyUI other;
    other.sType = L"timer";
    // No pump has a timer handler, so the message is reported as not handled.
    EXPECT_FALSE(main.NotifyPump(other));
    // The removal also ignores case; afterwards a click reaches main only.
    EXPECT_TRUE(main.RemoveVirtualWnd(L"Page"));
    EXPECT_TRUE(main.NotifyPump(click));
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"main:click", L"page:click", L"main:click"}));
}

class CCustomControls : public IDialogBuilderCallback {
public:
    // Records every class the builder asks about. Only DeviceKeyButton, matched with NameEquals
    // (the layout writes it in lower case), gets a button marked with user data "custom". For
    // every other class the callback gives nullptr and the builder decides.
    CControlUI* CreateControl(const std::wstring& cls) override
    {
        asked.push_back(cls);
        if (NameEquals(cls, L"DeviceKeyButton")) {
            auto* b = new CButtonUI;
            b->SetUserData(L"custom");
            return b;
        }
        return nullptr;
    }
    std::vector<std::wstring> asked;
};

TEST(UiBuilder, CallbackUnknownClassesAndBrokenInput)
{
    CCustomControls cb;
    CTraceCapture trace;
    // The Default element gives every Button its text colour and height. The Mystery element is an
    // unknown class and takes its child with it, and the unknown attribute is traced while the
    // button itself is kept.
    TModel m(LR"(<Window size="320,240"><Default name="Button" value="textcolor=&quot;#FF112233&quot; height=&quot;33&quot;"/>
        <Font id="3" name="Sans" size="30" bold="true"/>
        <VerticalLayout><devicekeybutton name="k"/><Mystery name="gone"><Button name="inside"/></Mystery>
        <Button name="plain" nosuchattribute="1"/></VerticalLayout></Window>)", {320, 240}, &cb);
    ASSERT_NE(m[L"k"], nullptr);
    EXPECT_EQ(m[L"k"]->GetUserData(), L"custom");
    EXPECT_EQ(m.pm.TryFindControl(L"gone"), nullptr);
    EXPECT_EQ(m.pm.TryFindControl(L"inside"), nullptr);
    EXPECT_TRUE(trace.Contains("Mystery"));
    EXPECT_TRUE(trace.Contains("nosuchattribute"));
    EXPECT_EQ(m.As<CLabelUI>(L"plain", L"Label")->GetTextColor(), 0xFF112233u);
    EXPECT_EQ(m[L"plain"]->GetFixedHeight(), 33);
    EXPECT_EQ(m.pm.GetInitSize(), (UiSize{320, 240}));
    EXPECT_EQ(m.pm.GetFont(3).size, 30);
    EXPECT_TRUE(m.pm.GetFont(3).bold);
    // An unknown font id falls back to the default font.
    EXPECT_EQ(m.pm.GetFont(99).size, m.pm.GetDefaultFont().size);
    CDialogBuilder b;
    // Unclosed tags give no tree.
    EXPECT_EQ(b.Create(L"<Window><VerticalLayout>"), nullptr);
    // A string that is not markup is taken as a file name; a missing file gives nullptr and is
    // traced.
    EXPECT_EQ(b.Create(L"no_such_layout.xml"), nullptr);
    EXPECT_TRUE(trace.Contains("no_such_layout.xml"));
    // Deep nesting is cut instead of exhausting the stack.
    std::wstring deep;
    // 5000 nested layouts: the builder still gives a root. It is not attached to any manager, so
    // the test deletes it.
    for (int i = 0; i < 5000; ++i)
        deep += L"<VerticalLayout>";
    for (int i = 0; i < 5000; ++i)
        deep += L"</VerticalLayout>";
    CControlUI* root = b.Create(deep);
    ASSERT_NE(root, nullptr);
    delete root;
}

TEST(UiResources, ResourceTextFollowsTheLanguage)
{
    CTempHome home;
    auto& rm = CResourceManager::Instance();
    // The resource manager is one shared instance, so it is reset before and after the test to
    // keep these languages from reaching other tests.
    rm.Reset();
    rm.SetResourcePath(FromUtf8(home.Path()) + L"/skin");
    std::filesystem::create_directories(home.Path() + "/skin/lang");
    WriteFileBytes(home.Path() + "/skin/lang/en.xml",
        R"(<Language name="en"><Text key="hello" value="Hello"/><Text key="bye">Goodbye</Text></Language>)");
    WriteFileBytes(home.Path() + "/skin/lang/de.xml", R"(<Language name="de"><Text key="hello" value="Hallo"/></Language>)");
    WriteFileBytes(home.Path() + "/skin/lang/bad.xml", "<Language><Text key=");
    // A backslash separator is accepted in the language path.
    ASSERT_TRUE(rm.LoadLanguage(L"lang\\en.xml"));
    TModel m(LR"(<VerticalLayout><Label name="str_test" resourcetext="true" text="hello"/><Label name="plain" text="hello"/></VerticalLayout>)");
    auto* label = m[L"str_test"];
    EXPECT_EQ(label->GetText(), L"Hello");
    // Without resourcetext the key is shown as plain text.
    EXPECT_EQ(m[L"plain"]->GetText(), L"hello");
    // The way code translates a key: set it on a hidden label and read it back.
    label->SetText(L"bye");
    EXPECT_EQ(label->GetText(), L"Goodbye");
    // Set back to the key "hello", so that the German reload below can translate it.
    label->SetText(L"hello");
    rm.SetLanguage(L"de");
    ASSERT_TRUE(rm.LoadLanguage(L"lang/de.xml"));
    int before = m.host.invalidations;
    // Reloading translates the labels again and repaints them, which the host counts.
    rm.ReloadText();
    EXPECT_GT(m.host.invalidations, before);
    EXPECT_EQ(label->GetText(), L"Hallo");
    EXPECT_EQ(rm.GetLanguage(), L"de");
    label->SetText(L"bye");
    EXPECT_EQ(label->GetText(), L"bye");  // unknown key: shown as it is
    CTraceCapture trace;
    // A broken file and a missing file both fail and leave the current text untouched.
    EXPECT_FALSE(rm.LoadLanguage(L"lang/bad.xml"));
    EXPECT_FALSE(rm.LoadLanguage(L"lang/none.xml"));
    EXPECT_EQ(label->GetText(), L"bye");
    rm.Reset();
}

TEST(UiResources, ResXmlNamesLayouts)
{
    CTempHome home;
    auto& rm = CResourceManager::Instance();
    rm.Reset();
    rm.SetResourcePath(FromUtf8(home.Path()));
    // res.xml maps the name XML_MAIN to a layout file.
    WriteFileBytes(home.Path() + "/res.xml", R"(<Res><Xml><Item name="XML_MAIN" value="xml/main.xml"/></Xml></Res>)");
    std::filesystem::create_directories(home.Path() + "/xml");
    WriteFileBytes(home.Path() + "/xml/main.xml", R"(<Window><Button name="closebtn"/></Window>)");
    ASSERT_TRUE(rm.LoadResource());
    CDialogBuilder b;
    // The name is looked up regardless of case. The Window element's only child becomes the root,
    // and since no manager owns it, the test deletes it.
    CControlUI* root = b.Create(L"xml_main");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), L"closebtn");
    delete root;
    rm.Reset();
}

TEST(UiResources, SharedFontsReachEveryWindowAndOwnFontsWin)
{
    auto& rm = CResourceManager::Instance();
    // The resource manager is reset first, so fonts shared by an earlier test cannot leak in.
    rm.Reset();
    TModel a(L"<Control/>");
    TModel b(L"<Control/>");
    TFontInfo f;
    f.family = L"Family";
    f.size = 18;
    // Id 2 is shared by both windows; b has no font of its own with that id.
    a.pm.AddFont(2, f, false, true);  // shared
    f.size = 13;
    a.pm.AddFont(-1, f, true, true);  // shared default
    EXPECT_EQ(b.pm.GetFont(2).size, 18);
    // The shared default serves any id that no window defines.
    EXPECT_EQ(b.pm.GetFont(77).size, 13);
    f.size = 30;
    // b's own font with id 2 wins in b only, while a keeps the shared one.
    b.pm.AddFont(2, f, false, false);  // b's own id 2
    EXPECT_EQ(b.pm.GetFont(2).size, 30);
    EXPECT_EQ(a.pm.GetFont(2).size, 18);
    b.pm.SetDPI(144);
    // At 144 DPI sizes scale by 1.5: 30 becomes 45.
    EXPECT_EQ(b.pm.GetFont(2).size, 45);
    // Replacing the family: everything removed, then added again.
    b.pm.RemoveAllFonts();
    rm.RemoveAllSharedFonts();
    EXPECT_EQ(a.pm.GetFont(2).family, L"");
    rm.Reset();
}

TEST(UiResources, ImageStringsParse)
{
    // Values are single-quoted; a tintlevel of 300 is clamped to 255.
    TImageString s = ParseImageString(L"file='a/b.png' source='1,2,3,4' dest='5,6,7,8' corner='2,2,2,2' mask='#FFFF00FF' fade='128' xtiled='true' tint='#FF00FF00' tintlevel='300' tinton='true' restype='png'");
    EXPECT_EQ(s.file, L"a/b.png");
    EXPECT_EQ(s.source, (UiRect{1, 2, 3, 4}));
    EXPECT_TRUE(s.hasDest);
    EXPECT_EQ(s.dest, (UiRect{5, 6, 7, 8}));
    EXPECT_EQ(s.corner, (UiRect{2, 2, 2, 2}));
    EXPECT_EQ(s.mask, 0xFFFF00FFu);
    EXPECT_EQ(s.fade, 128);
    EXPECT_TRUE(s.xtiled);
    EXPECT_FALSE(s.ytiled);
    EXPECT_TRUE(s.tintOn);
    EXPECT_EQ(s.tintColor, 0xFF00FF00u);
    EXPECT_EQ(s.tintLevel, 255);  // clamped
    // A string without attributes is just a file name.
    EXPECT_EQ(ParseImageString(L"plain.png").file, L"plain.png");
    // A negative fade is clamped to 0.
    EXPECT_EQ(ParseImageString(L"res='x.png' fade='-4'").fade, 0);
    UiColor c = 0;
    // Six hex digits get an opaque alpha, so #00FF00 becomes 0xFF00FF00.
    EXPECT_TRUE(ParseColor(L"#00FF00", c));
    EXPECT_EQ(c, 0xFF00FF00u);
    // Characters that are not hex digits make the parse fail.
    EXPECT_FALSE(ParseColor(L"#GG0000", c));
}


// Records what controls draw: texts with their colours, images with their destinations.
class CRecordingContext : public IRenderContext {
public:
    struct TText {
        std::wstring text;
        UiColor color;
    };
    // Only fills, texts and images are recorded; every other drawing call is ignored.
    void PushClip(const UiRect&) override {}
    void PopClip() override {}
    void FillRect(const UiRect& rc, UiColor color) override { fills.emplace_back(rc, color); }
    void FillGradient(const UiRect&, UiColor, UiColor, bool) override {}
    void DrawRect(const UiRect&, int, UiColor) override {}
    void FillRoundRect(const UiRect& rc, int, int, UiColor color) override { fills.emplace_back(rc, color); }
    void DrawRoundRect(const UiRect&, int, int, int, UiColor) override {}
    void DrawLine(UiPoint, UiPoint, int, UiColor) override {}
    void FillEllipse(const UiRect&, UiColor) override {}
    void DrawEllipse(const UiRect&, int, UiColor) override {}
    void FillPie(const UiRect&, double, double, UiColor) override {}
    void DrawText(const UiRect&, const std::wstring& text, UiColor color, const TFontInfo&, uint32_t) override { texts.push_back({text, color}); }
    // A fixed measure so the layout does not depend on real fonts: width is characters × size / 2,
    // computed left to right. For example, "Out" at size 13 is 3 × 13 / 2 = 19, and its height is
    // 13.
    UiSize MeasureText(const std::wstring& text, const TFontInfo& font) override { return {static_cast<int>(text.size()) * font.size / 2, font.size}; }
    void DrawImage(const TImageData&, const TDrawImageParams& p) override { images.push_back(p); }
    // Colour of the first text drawn with exactly these words, or 0 when nothing like it was
    // drawn.
    UiColor TextColor(const std::wstring& text) const
    {
        for (const auto& t : texts)
            if (t.text == text)
                return t.color;
        return 0;
    }
    std::vector<std::pair<UiRect, UiColor>> fills;
    std::vector<TText> texts;
    std::vector<TDrawImageParams> images;
};

TEST(UiEnabled, DisabledContainerDisablesAndPaintsDisabledEverythingInside)
{
    TModel m(LR"(<VerticalLayout><VerticalLayout name="group" height="200">
          <Button name="b" height="30" text="B" textcolor="#FF000000" disabledtextcolor="#FF777777" disabledbkcolor="#FF222222"/>
          <Edit name="e" height="30" text="E" textcolor="#FF000000" disabledtextcolor="#FF666666"/>
          <HorizontalLayout height="30"><Option name="o" group="g" text="O"/><CheckBox name="c" text="C"/></HorizontalLayout>
          <Slider name="s" height="30" value="10"/>
        </VerticalLayout><Button name="out" height="30" text="Out"/></VerticalLayout>)");
    CControlUI* group = m[L"group"];
    m.Click(m[L"e"]);
    ASSERT_EQ(m.pm.GetFocus(), m[L"e"]);
    m.rec.seen.clear();
    group->SetEnabled(false);
    // The focus inside leaves (with its killfocus), every descendant reads disabled,
    // their own flags are kept for the day the group comes back.
    EXPECT_EQ(m.pm.GetFocus(), nullptr);
    EXPECT_EQ(m.rec.Count(L"killfocus", L"e"), 1);
    for (const wchar_t* name : {L"b", L"e", L"o", L"c", L"s"}) {
        EXPECT_FALSE(m[name]->IsEnabled()) << ToUtf8(name);
        EXPECT_TRUE(m[name]->IsOwnEnabled()) << ToUtf8(name);
    }
    EXPECT_TRUE(m[L"out"]->IsEnabled());
    // No input reaches anything inside: clicks, focus, keys, the wheel.
    m.rec.seen.clear();
    // None of these clicks may select, check, focus or click anything.
    for (const wchar_t* name : {L"b", L"e", L"o", L"c", L"s"})
        m.Click(m[name]);
    EXPECT_EQ(m.pm.GetFocus(), nullptr);
    m[L"e"]->SetFocus();
    EXPECT_EQ(m.pm.GetFocus(), nullptr);
    m.pm.OnChar(L'x');
    UiRect sr = m[L"s"]->GetPos();
    // The wheel over the slider and a double click near its right end must not move it.
    m.pm.OnWheel({sr.left + 5, sr.top + 5}, 120);
    m.pm.OnDblClick({sr.right - 2, sr.top + 5});
    // Not even the hover notifications come through.
    EXPECT_EQ(m.rec.Types(true), std::vector<std::wstring>{});
    EXPECT_EQ(m.As<CSliderUI>(L"s", L"Slider")->GetValue(), 10);
    EXPECT_EQ(m[L"e"]->GetText(), L"E");
    EXPECT_FALSE(m.As<COptionUI>(L"o", L"Option")->IsSelected());
    // Painted with the disabled looks.
    CRecordingContext ctx;
    m.pm.Paint(ctx, {0, 0, 400, 300});
    EXPECT_EQ(ctx.TextColor(L"B"), 0xFF777777u);
    EXPECT_EQ(ctx.TextColor(L"E"), 0xFF666666u);
    EXPECT_EQ(ctx.TextColor(L"Out"), 0xFF000000u);
    bool disabledBk = false;
    // Looks for a fill covering exactly button b's rectangle with its disabled background colour.
    for (const auto& [rc, color] : ctx.fills)
        disabledBk |= rc == m[L"b"]->GetPos() && color == 0xFF222222u;
    EXPECT_TRUE(disabledBk);
    m.Click(m[L"out"]);
    EXPECT_EQ(m.rec.Count(L"click", L"out"), 1);
    // Back on: everything works again; a button disabled on its own stays so.
    m[L"c"]->SetEnabled(false);
    group->SetEnabled(true);
    m.Click(m[L"b"]);
    m.Click(m[L"o"]);
    m.Click(m[L"c"]);
    EXPECT_EQ(m.rec.Count(L"click", L"b"), 1);
    EXPECT_TRUE(m.As<COptionUI>(L"o", L"Option")->IsSelected());
    EXPECT_FALSE(m[L"c"]->IsEnabled());
    EXPECT_EQ(m.rec.Count(L"click", L"c"), 0);
}

TEST(UiStyles, NamedStylesFromTheLayoutSharedAndFromCode)
{
    auto& rm = CResourceManager::Instance();
    rm.Reset();
    // "row" is defined in this window only, while "wide" is marked shared and so is kept for every
    // window.
    TModel m(LR"(<Window><Style name="row" value="height=&quot;30&quot; textcolor=&quot;#FF112233&quot; bkcolor=&quot;#FF445566&quot;"/>
        <Style name="wide" value="width=&quot;77&quot;" shared="true"/>
        <VerticalLayout name="list"><Label name="a" style="row"/><Label name="b" style="row" height="40"/>
        <HorizontalLayout height="20"><Label name="w" style="wide"/><Control/></HorizontalLayout></VerticalLayout></Window>)");
    auto* a = m.As<CLabelUI>(L"a", L"Label");
    auto* b = m.As<CLabelUI>(L"b", L"Label");
    EXPECT_EQ(a->GetHeight(), 30);
    EXPECT_EQ(a->GetTextColor(), 0xFF112233u);
    EXPECT_EQ(a->GetBkColor(), 0xFF445566u);
    EXPECT_EQ(b->GetHeight(), 40);  // the control's own attribute wins
    EXPECT_EQ(b->GetTextColor(), 0xFF112233u);
    EXPECT_EQ(m[L"w"]->GetWidth(), 77);
    // Rows built in code: before joining the window (with its manager) or after.
    auto* list = static_cast<CContainerUI*>(m[L"list"]->GetInterface(L"Container"));
    auto* before = new CLabelUI;
    // Before joining a window the control has no manager, so the manager is passed in.
    EXPECT_TRUE(before->ApplyStyle(L"row", &m.pm));
    list->Add(before);
    auto* after = new CLabelUI;
    list->Add(after);
    // After joining, the style attribute finds the style through the window's manager.
    after->SetAttribute(L"style", L"row");
    m.pm.DoLayout();
    EXPECT_EQ(before->GetHeight(), 30);
    EXPECT_EQ(after->GetHeight(), 30);
    EXPECT_EQ(after->GetTextColor(), 0xFF112233u);
    // The shared style serves every window; an unknown one is traced and changes nothing.
    TModel other(LR"(<HorizontalLayout><Label name="x" style="wide"/><Control/></HorizontalLayout>)");
    EXPECT_EQ(other[L"x"]->GetWidth(), 77);
    CTraceCapture trace;
    // Without a manager argument, the unknown name fails, is traced, and leaves the colour set by
    // "row".
    EXPECT_FALSE(after->ApplyStyle(L"nosuch"));
    EXPECT_TRUE(trace.Contains("unknown style"));
    EXPECT_EQ(after->GetTextColor(), 0xFF112233u);
    rm.Reset();
}

TEST(UiEvents, OptionGroupsAreScopedByGroupScopeContainers)
{
    // Two device views with the same feature tabs, and a window-wide group.
    TModel m(LR"(<VerticalLayout>
        <HorizontalLayout name="view1" height="30" groupscope="true"><Option name="a1" group="tab" selected="true"/><Option name="b1" group="tab"/>
          <HorizontalLayout><Option name="d1" group="dev"/></HorizontalLayout></HorizontalLayout>
        <HorizontalLayout name="view2" height="30" groupscope="true"><Option name="a2" group="tab" selected="true"/><Option name="b2" group="tab"/>
          <HorizontalLayout><Option name="d2" group="dev"/></HorizontalLayout></HorizontalLayout>
        <HorizontalLayout height="30"><Option name="top" group="tab"/></HorizontalLayout></VerticalLayout>)");
    // Each groupscope container keeps its own "tab" group, and "top", outside any scope, forms
    // another group of the same name.
    auto sel = [&](const wchar_t* n) { return m.As<COptionUI>(n, L"Option")->IsSelected(); };
    EXPECT_TRUE(sel(L"a1"));
    EXPECT_TRUE(sel(L"a2"));  // both views start with their own tab
    m.Click(m[L"b1"]);
    EXPECT_TRUE(sel(L"b1"));
    EXPECT_FALSE(sel(L"a1"));
    EXPECT_TRUE(sel(L"a2"));  // the other view keeps its tab
    m.Click(m[L"top"]);       // same name outside any scope: its own group
    EXPECT_TRUE(sel(L"top"));
    EXPECT_TRUE(sel(L"b1"));
    EXPECT_TRUE(sel(L"a2"));
    // Inside one view, groups work as before.
    m.Click(m[L"b2"]);
    EXPECT_FALSE(sel(L"a2"));
    EXPECT_TRUE(sel(L"b1"));
    // Without scopes a group spans the window, as it always did.
    TModel plain(LR"(<VerticalLayout><HorizontalLayout height="30"><Option name="p" group="dev" selected="true"/></HorizontalLayout>
        <HorizontalLayout height="30"><Option name="q" group="dev"/></HorizontalLayout></VerticalLayout>)");
    plain.Click(plain[L"q"]);
    EXPECT_FALSE(plain.As<COptionUI>(L"p", L"Option")->IsSelected());
}

// Every rectangle laid out: ordered, inside the coordinate range, never wrapped.
void ExpectSaneLayout(CControlUI* c, const std::string& where)
{
    // Checks every control's rectangle and then recurses into containers.
    const UiRect& r = c->GetPos();
    EXPECT_LE(r.left, r.right) << where;
    EXPECT_LE(r.top, r.bottom) << where;
    for (int v : {r.left, r.top, r.right, r.bottom}) {
        EXPECT_LE(v, kUiMaxPos) << where;
        EXPECT_GE(v, -kUiMaxPos) << where;
    }
    // Plain controls give no Container interface, so the recursion ends there.
    if (auto* box = static_cast<CContainerUI*>(c->GetInterface(L"Container"))) {
        const CControlUI* prev = nullptr;
        for (int i = 0; i < box->GetCount(); ++i) {
            CControlUI* child = box->GetItemAt(i);
            ExpectSaneLayout(child, where);
            // Siblings of a box follow each other: a wrapped sum would jump back.
            if (prev && !child->IsFloat() && child->IsVisible() && box->GetInterface(L"VerticalLayout")) {
                EXPECT_GE(child->GetPos().top, prev->GetPos().top) << where;
            }
            if (prev && !child->IsFloat() && child->IsVisible() && box->GetInterface(L"HorizontalLayout")) {
                EXPECT_GE(child->GetPos().left, prev->GetPos().left) << where;
            }
            if (!child->IsFloat() && child->IsVisible())
                prev = child;
        }
    }
}

TEST(UiLayout, HugeLayoutNumbersSaturateInsteadOfOverflowing)
{
    // Each case pushes one sum to the edge of int: widths of INT_MAX, a child padding of INT_MAX,
    // an inset mixing INT_MAX and INT_MIN, a maxheight below minheight, and floats near INT_MAX.
    // Doubling at 192 DPI pushes them further.
    const wchar_t* const kCases[] = {
        LR"(<HorizontalLayout><Control pos="-1,0,2147483647,0"/><Control pos="-1,0,2147483647,0" float="true"/><Control/></HorizontalLayout>)",
        LR"(<HorizontalLayout><Control width="2147483647"/><Control width="2147483647"/><Control width="5"/></HorizontalLayout>)",
        LR"(<VerticalLayout childpadding="2147483647"><Control height="9"/><Control height="9"/><Control height="9"/></VerticalLayout>)",
        LR"(<VerticalLayout inset="2147483647,2147483647,-2147483648,-2147483648"><Control/><Control height="2147483647"/></VerticalLayout>)",
        LR"(<VerticalLayout><Control padding="-2147483648,2147483647,2147483647,2147483647" height="3"/><Control height="3"/></VerticalLayout>)",
        LR"(<VerticalLayout vscrollbar="true"><Control height="2147483647"/><Control height="2147483647"/><Control minheight="2147483647" maxheight="-5"/></VerticalLayout>)",
        LR"(<Container><Container float="true" pos="2147483647,2147483647,2147483647,2147483647"><Control float="true" pos="2147483000,2147483000,2147483647,2147483647"/></Container></Container>)",
    };
    for (int dpi : {96, 192}) {
        for (const wchar_t* xml : kCases) {
            TModel m(xml);
            m.pm.SetDPI(dpi);
            m.pm.DoLayout();
            ASSERT_NE(m.pm.GetRoot(), nullptr);
            ExpectSaneLayout(m.pm.GetRoot(), ToUtf8(xml) + " at " + std::to_string(dpi));
            // Input on the extreme tree must not crash either.
            m.pm.OnWheel({10, 10}, -120);
            m.pm.OnMouseMove({5, 5});
        }
    }
    // Every shipped layout at the largest DPI (custom classes left out).
    auto& rm = CResourceManager::Instance();
    rm.Reset();
    // The skin folder is found relative to the test's source folder.
    const std::filesystem::path skin = std::filesystem::path(UI_TEST_DIR) / ".." / ".." / "skin";
    rm.SetResourcePath(FromUtf8(skin.string()));
    int built = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(skin)) {
        if (entry.path().extension() != ".xml")
            continue;
        std::string bytes = ReadFileBytes(entry.path().string());
        CFakeHost host;
        CPaintManagerUI pm;
        pm.Init(&host);
        CDialogBuilder b;
        CControlUI* root = b.CreateFromBuffer(bytes.data(), bytes.size(), nullptr, &pm);
        // With no callback, layouts that use custom classes may not build; they are skipped.
        if (!root)
            continue;
        ++built;
        pm.AttachDialog(root);
        pm.SetDPI(192);
        // 1600 × 1144 is twice the 800 × 572 client, to match the doubled DPI.
        pm.SetClientSize({1600, 1144});
        pm.DoLayout();
        ExpectSaneLayout(root, entry.path().filename().string());
    }
    EXPECT_GT(built, 3);
    rm.Reset();
}

// A picture in the test's folder, for the image destinations.
void WritePicture(const std::string& path, int w, int h)
{
    // 24-bit BMP, bottom-up rows padded to four bytes.
    int row = (w * 3 + 3) & ~3;
    // 54 header bytes: a 14-byte file header and a 40-byte info header, then the rows. For w = 20,
    // 60 bytes is already a multiple of four; for w = 3, 9 rounds up to 12.
    std::string b(54 + static_cast<size_t>(row) * h, '\0');
    // Writes v as n little-endian bytes at the given offset.
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, static_cast<uint32_t>(b.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(w), 4);
    // A positive height means the rows are stored bottom-up. Compression at offset 30 stays 0,
    // uncompressed, from the zero fill.
    put(22, static_cast<uint32_t>(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (size_t i = 54; i < b.size(); ++i)
        b[i] = static_cast<char>(0x80);
    WriteFileBytes(path, b);
}

TEST(UiScaling, ComputedImageRectanglesAreScaledOnceAt144Dpi)
{
    CTempHome home;
    auto& rm = CResourceManager::Instance();
    rm.Reset();
    rm.SetResourcePath(FromUtf8(home.Path()));
    WritePicture(home.Path() + "/p.bmp", 20, 20);
    // No window host here: pictures need the host's decoder all the same.
    CImageCache::SetDecoder(&QtDecodeImage);
    // Restores the empty decoder when the scope ends, even when an ASSERT leaves the test early.
    struct SDecoderReset { ~SDecoderReset() { CImageCache::SetDecoder(nullptr); } } decoderReset;
    TModel m(LR"(<VerticalLayout>
        <Slider name="s" height="20" width="200" value="50" thumbsize="10,10" thumbimage="p.bmp"/>
        <Progress name="g" height="20" width="200" value="25" foreimage="p.bmp"/>
        <Control name="c" height="40" width="40" bkimage="file='p.bmp' dest='2,2,12,12' corner='4,4,4,4'"/>
        <VerticalLayout name="box" height="60" vscrollbar="true" vscrollbarstyle="width=&quot;8&quot; thumbnormalimage=&quot;p.bmp&quot;">
          <Control height="100"/><Control height="100"/></VerticalLayout></VerticalLayout>)");
    // 144 DPI scales by 1.5.
    m.pm.SetDPI(144);
    m.pm.DoLayout();
    auto* box = static_cast<CContainerUI*>(m[L"box"]->GetInterface(L"Container"));
    // Scrolls the box so that its scroll thumb is away from the top.
    box->SetScrollPos(100);
    CRecordingContext ctx;
    m.pm.Paint(ctx, {0, 0, 400, 300});
    auto drawnAt = [&](const UiRect& rc) {
        for (const auto& p : ctx.images)
            if (p.dest == rc)
                return true;
        return false;
    };
    auto* slider = m.As<CSliderUI>(L"s", L"Slider");
    UiRect thumb = slider->GetThumbRect();
    EXPECT_EQ(thumb.Width(), 15);  // 10 at 96 DPI
    EXPECT_TRUE(drawnAt(thumb)) << "slider thumb";
    const UiRect& g = m[L"g"]->GetPos();
    EXPECT_EQ(g.Width(), 300);
    // The progress bar's 200 px become 300, and a value of 25 fills a quarter of them: 75.
    EXPECT_TRUE(drawnAt({g.left, g.top, g.left + 75, g.bottom})) << "progress fill";
    UiRect scrollThumb = box->GetVerticalScrollBar()->GetThumbRect();
    EXPECT_FALSE(scrollThumb.IsEmpty());
    EXPECT_TRUE(drawnAt(scrollThumb)) << "scroll thumb";
    const UiRect& c = m[L"c"]->GetPos();
    // dest 2,2,12,12 scaled by 1.5 gives 3,3,18,18 from the control's corner.
    ASSERT_TRUE(drawnAt({c.left + 3, c.top + 3, c.left + 18, c.top + 18})) << "dest given in 96-DPI units";
    for (const auto& p : ctx.images) {
        if (p.dest == UiRect{c.left + 3, c.top + 3, c.left + 18, c.top + 18}) {
            EXPECT_EQ(p.corner, (UiRect{4, 4, 4, 4}));      // picture pixels
            EXPECT_EQ(p.destCorner, (UiRect{6, 6, 6, 6}));  // drawn at 144 DPI
        }
    }
    // Each filled rectangle is drawn exactly once (no second full-size fore image).
    int progressImages = 0;
    // Counts every image touching the progress bar, so a second full-width fore image would make
    // it 2.
    for (const auto& p : ctx.images)
        progressImages += p.dest.Intersects(g) ? 1 : 0;
    EXPECT_EQ(progressImages, 1);
    rm.Reset();
}

// Counts how often it is placed.
class CSpyControl : public CControlUI {
public:
    // Counts each placement and then lets the base class do the real work, so layout is unchanged.
    void SetPos(const UiRect& rc, bool needInvalidate) override
    {
        ++placed;
        CControlUI::SetPos(rc, needInvalidate);
    }
    int placed = 0;
};

CListContainerElementUI* MakeRow(int i)
{
    // A 24 px row: the name label stretches, and the 60 px delay label sits at the right.
    auto* row = new CListContainerElementUI;
    row->SetFixedHeight(24);
    auto* name = new CLabelUI;
    name->SetText(L"row " + std::to_wstring(i));
    auto* delay = new CLabelUI;
    delay->SetFixedWidth(60);
    row->Add(name);
    row->Add(delay);
    return row;
}

TEST(UiLayout, OneRowOfALongListLaysOutOnlyThatList)
{
    TModel m(LR"(<VerticalLayout><HorizontalLayout name="bar" height="30"/><List name="list"/></VerticalLayout>)", {400, 300});
    auto* bar = static_cast<CContainerUI*>(m[L"bar"]->GetInterface(L"Container"));
    // The spy sits in the bar beside the list, so its count shows whether anything outside the
    // list was laid out again.
    auto* spy = new CSpyControl;
    bar->Add(spy);
    auto* list = m.As<CListUI>(L"list", L"List");
    // 4000 rows × 24 px is 96000 px, while only about a dozen rows fit in the list's height.
    for (int i = 0; i < 4000; ++i)
        list->Add(MakeRow(i));
    m.pm.DoLayout();
    const int spyPlaced = spy->placed;
    ASSERT_GE(spyPlaced, 1);
    // Every row has its place, in order, though only the visible ones were laid out inside.
    for (int i = 1; i < list->GetCount(); ++i)
        ASSERT_EQ(list->GetItemAt(i)->GetPos().top, list->GetItemAt(i - 1)->GetPos().bottom) << i;
    // The count stays far below the number of rows, because only the visible rows were laid out
    // inside.
    EXPECT_LT(m.pm.LastLayoutCount(), 200);
    // Changing, inserting and removing one row: the list only.
    list->GetItemAt(5)->SetFixedHeight(40);
    m.pm.DoLayout();
    EXPECT_LT(m.pm.LastLayoutCount(), 200);
    // Row 5's new height of 40 pushes row 6 down.
    EXPECT_EQ(list->GetItemAt(6)->GetPos().top, list->GetItemAt(5)->GetPos().top + 40);
    // Inserting at 2 and then removing index 3 removes the row that was at 2 before the insert.
    list->AddAt(MakeRow(-1), 2);
    m.pm.DoLayout();
    EXPECT_LT(m.pm.LastLayoutCount(), 200);
    list->RemoveAt(3);
    m.pm.DoLayout();
    EXPECT_LT(m.pm.LastLayoutCount(), 200);
    auto* label = static_cast<CLabelUI*>(static_cast<CContainerUI*>(list->GetItemAt(7)->GetInterface(L"Container"))->GetItemAt(0));
    label->SetText(L"renamed");
    label->SetFixedWidth(50);
    m.pm.DoLayout();
    // Changing one label inside a row lays out only a handful of controls.
    EXPECT_LT(m.pm.LastLayoutCount(), 10);
    EXPECT_EQ(spy->placed, spyPlaced);
    // Row indices follow the insert and the removal.
    EXPECT_EQ(static_cast<CListContainerElementUI*>(list->GetItemAt(2))->GetIndex(), 2);
    // Scrolled to the end, the last row is laid out inside too; a resize lays out everything.
    list->SetScrollPos(list->GetScrollRange());
    m.pm.DoLayout();
    auto* last = static_cast<CContainerUI*>(list->GetItemAt(list->GetCount() - 1)->GetInterface(L"Container"));
    // After scrolling to the end, the last row lies inside the list. Its delay label sits at the
    // row's right edge and top, so the row was laid out inside.
    EXPECT_TRUE(list->GetPos().Contains({last->GetPos().left + 1, last->GetPos().top + 1}));
    EXPECT_EQ(last->GetItemAt(1)->GetPos().right, last->GetPos().right);
    EXPECT_EQ(last->GetItemAt(1)->GetPos().top, last->GetPos().top);
    m.pm.SetClientSize({500, 300});
    m.pm.DoLayout();
    // A resize lays out everything once more, the bar's spy included.
    EXPECT_EQ(spy->placed, spyPlaced + 1);
}

TEST(UiEvents, CanvasReportsMouseInItsOwnCoordinatesAndCells)
{
    // The inset puts the canvas at 10..330 × 20..212. 160 × 96 cells over 320 × 192 px makes each
    // cell 2 px square.
    TModel m(LR"(<VerticalLayout inset="10,20,0,0"><Canvas name="grid" width="320" height="192" grid="160,96" cursor="cross"/></VerticalLayout>)", {400, 300});
    auto* canvas = static_cast<CCanvasUI*>(m[L"grid"]->GetInterface(L"Canvas"));
    ASSERT_NE(canvas, nullptr);
    std::vector<TCanvasMouse> seen;
    canvas->SetMouseHandler([&](const TCanvasMouse& e) { seen.push_back(e); });
    m.pm.OnMouseMove({10, 20});
    m.pm.OnButtonDown({10, 20}, 0);
    m.pm.OnMouseMove({329, 211}, kKeyStateLButton);
    m.pm.OnMouseMove({500, 500}, kKeyStateLButton);  // captured: still reported, outside the grid
    m.pm.OnButtonUp({13, 21});
    // seen[0] is the first move, before the press.
    ASSERT_GE(seen.size(), 5u);
    EXPECT_EQ(seen[1].type, EUiEvent::ButtonDown);
    EXPECT_EQ(seen[1].pt, (UiPoint{0, 0}));
    EXPECT_EQ(seen[1].cell, (UiPoint{0, 0}));
    // (329, 211) is local (319, 191), which lies in cell (159, 95).
    EXPECT_EQ(seen[2].cell, (UiPoint{159, 95}));
    // Outside the canvas the event is still reported while the button is held, with cell (-1, -1).
    EXPECT_EQ(seen[3].cell, (UiPoint{-1, -1}));
    EXPECT_EQ(seen[4].type, EUiEvent::ButtonUp);
    // (13, 21) is local (3, 1), which lies in cell (1, 0).
    EXPECT_EQ(seen[4].cell, (UiPoint{1, 0}));
    // Cell rectangles come back in window coordinates: cell (1, 0) is 10 + 2 = 12 to 14 across and
    // 20 to 22 down.
    EXPECT_EQ(canvas->CellRect(1, 0), (UiRect{12, 20, 14, 22}));
    EXPECT_EQ(m.pm.GetCursorAt({50, 50}).shape, L"cross");
    // Outside the canvas no cursor shape is asked for.
    EXPECT_EQ(m.pm.GetCursorAt({380, 250}).shape, L"");
}

}
