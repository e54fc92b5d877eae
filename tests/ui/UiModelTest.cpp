// The toolkit model without a native window: layout, lookup, events, timers,
// focus, builder, resource texts and image strings.
#include "TestSupport.h"

#include "ui/Button.h"
#include "ui/CheckBox.h"
#include "ui/ColorPalette.h"
#include "ui/Combo.h"
#include "ui/DialogBuilder.h"
#include "ui/Edit.h"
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

#include <filesystem>
#include <fstream>
#include <map>

namespace {

// Timers fire when the test says so; invalidations are only counted.
class CFakeHost : public IPaintHost {
public:
    void InvalidateRect(const UiRect&) override { ++invalidations; }
    void StartTimer(uint32_t id, uint32_t ms) override { timers[id] = ms; }
    void StopTimer(uint32_t id) override { timers.erase(id); }
    void PostTask(std::function<void()> fn) override { tasks.push_back(std::move(fn)); }
    void CaptureMouse(bool) override {}
    void RunTasks()
    {
        auto t = std::move(tasks);
        tasks.clear();
        for (auto& f : t)
            f();
    }
    std::map<uint32_t, uint32_t> timers;
    std::vector<std::function<void()>> tasks;
    int invalidations = 0;
};

class CRecorder : public INotifyUI {
public:
    void Notify(TNotifyUI& msg) override
    {
        seen.push_back({msg.sType, msg.pSender ? msg.pSender->GetName() : L"", msg.wParam, msg.lParam});
    }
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
    CFakeHost host;
    CPaintManagerUI pm;
    CRecorder rec;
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
    CControlUI* operator[](const wchar_t* name) const { return pm.FindControl(name); }
    template <typename T>
    T* As(const wchar_t* name, const wchar_t* iface) const
    {
        CControlUI* c = pm.FindControl(name);
        return c ? static_cast<T*>(c->GetInterface(iface)) : nullptr;
    }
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
        ASSERT_NE(m[c.name], nullptr) << ToUtf8(c.name);
        EXPECT_EQ(m[c.name]->GetPos(), c.rc) << ToUtf8(c.name);
    }
    // Hidden children give their space away.
    m[L"stretch1"]->SetVisible(false);
    m.pm.DoLayout();
    EXPECT_EQ(m[L"row"]->GetPos().top, 59);
    // DPI scales fixed sizes.
    m.pm.SetDPI(192);
    m.pm.DoLayout();
    EXPECT_EQ(m[L"fixed"]->GetPos().Height(), 80);
    m.pm.SetDPI(1000);
    EXPECT_EQ(m.pm.GetDPI(), 192);
}

TEST(UiLayout, CaptionBandMovesTheWindowExceptOnActiveControls)
{
    TModel m(LR"(<Window caption="0,0,40,30"><VerticalLayout><HorizontalLayout height="30"><Label text="title"/>
        <Button name="closebtn" width="30"/></HorizontalLayout><Control/></VerticalLayout></Window>)");
    EXPECT_TRUE(m.pm.IsCaptionPoint({10, 10}));     // on the title label
    EXPECT_FALSE(m.pm.IsCaptionPoint({385, 10}));   // on the close button
    EXPECT_FALSE(m.pm.IsCaptionPoint({365, 10}));   // right margin of 40
    EXPECT_FALSE(m.pm.IsCaptionPoint({10, 40}));    // below the band
    TModel none(L"<Control/>");
    EXPECT_FALSE(none.pm.IsCaptionPoint({10, 10}));
}

TEST(UiLayout, LookupIgnoresCaseAndMissingNamesAreTraced)
{
    TModel m(LR"(<VerticalLayout><HorizontalLayout name="Panel"><Button name="Key_12"/></HorizontalLayout><Button name="other"/></VerticalLayout>)");
    EXPECT_EQ(m.pm.FindControl(L"key_12"), m.pm.FindControl(L"KEY_12"));
    ASSERT_NE(m.pm.FindControl(L"key_12"), nullptr);
    EXPECT_EQ(m.pm.FindSubControlByName(m[L"panel"], L"KEY_12"), m[L"key_12"]);
    EXPECT_EQ(m.pm.FindSubControlsByClass(nullptr, L"ButtonUI").size(), 2u);
    CTraceCapture trace;
    EXPECT_EQ(m.pm.FindControl(L"nothing_here"), nullptr);
    EXPECT_TRUE(trace.Contains("nothing_here"));
    EXPECT_EQ(m.pm.FindSubControlByName(m[L"panel"], L"other"), nullptr);
}

TEST(UiEvents, ButtonClickHotTrackingAndCapture)
{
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
    EXPECT_EQ(m.pm.GetToolTipAt({50, 10}), L"");
}

TEST(UiEvents, OptionGroupsAndCheckBoxWithAndWithoutTrigger)
{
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
    a->Selected(true, false);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(b->IsSelected());
    EXPECT_EQ(m.rec.Count(L"selectchanged"), 0);
    auto* solo = m.As<COptionUI>(L"solo", L"Option");
    m.Click(solo);
    m.Click(solo);
    EXPECT_FALSE(solo->IsSelected());
    EXPECT_EQ(m.rec.Count(L"selectchanged", L"solo"), 2);
    m.rec.seen.clear();
    auto* chk = m.As<CCheckBoxUI>(L"chk", L"CheckBox");
    m.Click(chk);
    EXPECT_TRUE(chk->GetCheck());
    EXPECT_EQ(m.rec.Types(), (std::vector<std::wstring>{L"click", L"checkclick", L"selectchanged"}));
    for (const auto& e : m.rec.seen)
        if (e.type == L"checkclick")
            EXPECT_EQ(e.w, 1u);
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
    for (wchar_t c : std::wstring(L"9a87x6"))
        m.pm.OnChar(c);
    EXPECT_EQ(num->GetText(), L"987");  // letters refused, three characters at most
    EXPECT_EQ(m.rec.Count(L"textchanged", L"num"), 3);
    m.pm.OnKeyDown(kVkBack);
    EXPECT_EQ(num->GetText(), L"98");
    m.pm.OnKeyDown(kVkReturn);
    EXPECT_EQ(m.rec.Count(L"return", L"num"), 1);
    m.pm.OnKeyDown(kVkBack);
    m.Click(m[L"b"]);  // focus moves away: the value is brought into range
    EXPECT_EQ(m.rec.Count(L"killfocus", L"num"), 1);
    EXPECT_EQ(num->GetText(), L"10");
    auto* ro = m.As<CEditUI>(L"ro", L"Edit");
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
    EXPECT_EQ(m.rec.Count(L"movevaluechanged"), 0);  // pressed on the thumb: no change yet
    m.pm.OnMouseMove({p.x + 40, p.y});
    m.pm.OnMouseMove({p.x + 80, p.y});
    EXPECT_EQ(m.rec.Count(L"movevaluechanged", L"s"), 2);
    EXPECT_EQ(m.rec.Count(L"valuechanged"), 0);
    m.pm.OnMouseMove({p.x + 900, p.y});
    m.pm.OnButtonUp({p.x + 900, p.y});
    EXPECT_EQ(s->GetValue(), 100);
    EXPECT_EQ(m.rec.Count(L"valuechanged", L"s"), 1);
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
    m.Click(m[L"r1"]);
    EXPECT_EQ(list->GetCurSel(), 1);
    ASSERT_EQ(m.rec.Count(L"itemselect", L"list"), 1);
    EXPECT_EQ(m.rec.Count(L"itemclick", L"r1"), 1);
    m.Click(m[L"r2"], kKeyStateCtrl);
    EXPECT_EQ(list->GetSelectedItems(), (std::vector<int>{1, 2}));
    m.Click(m[L"r1"], kKeyStateCtrl);
    EXPECT_EQ(list->GetSelectedItems(), (std::vector<int>{2}));
    m.Click(m[L"r0"]);
    EXPECT_EQ(list->GetSelectedItems(), (std::vector<int>{0}));
    UiRect r = m[L"r0"]->GetPos();
    m.pm.OnDblClick({r.left + 2, r.top + 2});
    EXPECT_EQ(m.rec.Count(L"itemactivate", L"r0"), 1);
    m.rec.seen.clear();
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
    list->SelectItem(39);
    EXPECT_LE(list->GetItemAt(39)->GetPos().bottom, list->GetPos().bottom);
}

TEST(UiEvents, ComboSelectionUserDataAndVisibility)
{
    TModel m(LR"(<VerticalLayout><Combo name="c" height="24"><ListLabelElement text="a" userdata="ua"/>
        <ListLabelElement text="b" userdata="ub" visible="false"/><ListLabelElement text="c"/></Combo></VerticalLayout>)");
    auto* c = m.As<CComboUI>(L"c", L"Combo");
    ASSERT_EQ(c->GetCount(), 3);
    EXPECT_EQ(c->GetItemAt(1)->GetUserData(), L"ub");
    EXPECT_FALSE(c->GetItemAt(1)->IsVisible());
    EXPECT_TRUE(c->SelectItem(2));
    EXPECT_EQ(c->GetText(), L"c");
    ASSERT_EQ(m.rec.Count(L"itemselect", L"c"), 1);
    EXPECT_EQ(m.rec.seen.back().w, 2u);
    EXPECT_EQ(m.rec.seen.back().l, -1);
    EXPECT_TRUE(c->SelectItem(0, false));
    EXPECT_EQ(m.rec.Count(L"itemselect"), 1);
    EXPECT_FALSE(c->SelectItem(7));
    EXPECT_EQ(c->GetCurSel(), 0);
    // The down key skips hidden rows.
    m.pm.SetFocus(c);
    m.pm.OnKeyDown(kVkDown);
    EXPECT_EQ(c->GetCurSel(), 2);
}

TEST(UiEvents, ColorPaletteReportsPickedColour)
{
    TModel m(LR"(<VerticalLayout><ColorPalette name="pal" height="150" palletheight="120" barheight="20"/></VerticalLayout>)", {361, 200});
    auto* pal = m.As<CColorPaletteUI>(L"pal", L"ColorPalette");
    m.pm.OnButtonDown({0, 0});  // hue 0, full saturation
    m.pm.OnButtonUp({0, 0});
    ASSERT_EQ(m.rec.Count(L"colorchanged", L"pal"), 0);  // already red
    m.pm.OnButtonDown({120, 0});
    m.pm.OnButtonUp({120, 0});
    ASSERT_EQ(m.rec.Count(L"colorchanged", L"pal"), 1);
    EXPECT_EQ(pal->GetSelectColor(), 0xFF00FF00u);
    EXPECT_EQ(m.rec.seen.back().w, 0xFF00FF00u);
    pal->SetSelectColor(0xFF0000FF);
    EXPECT_EQ(pal->GetSelectColor(), 0xFF0000FFu);
    EXPECT_EQ(m.rec.Count(L"colorchanged"), 1);
}

TEST(UiEvents, TabLayoutShowsOnePage)
{
    TModel m(LR"(<VerticalLayout><TabLayout name="tab" selectedid="1"><Edit name="p0"/><Control name="p1"/><Control name="p2"/></TabLayout></VerticalLayout>)");
    auto* tab = m.As<CTabLayoutUI>(L"tab", L"TabLayout");
    EXPECT_EQ(tab->GetCurSel(), 1);
    EXPECT_FALSE(m[L"p0"]->IsVisible());
    EXPECT_TRUE(tab->SelectItem(0));
    m.pm.SetFocus(m[L"p0"]);
    EXPECT_EQ(m.pm.GetFocus(), m[L"p0"]);
    EXPECT_TRUE(tab->SelectItem(2));
    EXPECT_EQ(m.pm.GetFocus(), nullptr);  // the hidden page lost the focus
    EXPECT_EQ(m.rec.Count(L"killfocus", L"p0"), 1);
    EXPECT_FALSE(tab->SelectItem(3));
    m.pm.DoLayout();
    EXPECT_EQ(m[L"p2"]->GetPos(), (UiRect{0, 0, 400, 300}));
}

TEST(UiTimers, ControlTimersDeliverTimerUntilKilledOrRemoved)
{
    TModel m(LR"(<VerticalLayout name="root"><Button name="a"/><Button name="b"/></VerticalLayout>)");
    ASSERT_TRUE(m[L"a"]->SetTimer(100, 50));
    ASSERT_TRUE(m[L"b"]->SetTimer(100, 20));
    ASSERT_EQ(m.host.timers.size(), 2u);
    for (auto [hostId, ms] : std::map<uint32_t, uint32_t>(m.host.timers))
        m.pm.OnHostTimer(hostId);
    EXPECT_EQ(m.rec.Count(L"timer", L"a"), 1);
    EXPECT_EQ(m.rec.Count(L"timer", L"b"), 1);
    EXPECT_EQ(m.rec.seen.back().w, 100u);
    m[L"a"]->KillTimer(100);
    EXPECT_EQ(m.host.timers.size(), 1u);
    // A control that leaves the tree takes its timers with it.
    auto* root = static_cast<CContainerUI*>(m[L"root"]->GetInterface(L"Container"));
    root->Remove(m[L"b"]);
    EXPECT_TRUE(m.host.timers.empty());
    EXPECT_EQ(m.pm.TimerCount(), 0u);
}

// A receiver that removes the control whose click it is handling.
class CRemoveOnClick : public INotifyUI {
public:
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
        EXPECT_EQ(m.pm.TryFindControl(name), nullptr);
    }
    EXPECT_EQ(m.rec.Count(L"selectchanged"), 0);
    EXPECT_EQ(m.rec.Count(L"click"), 3);
}

TEST(UiEvents, NotifyPumpDispatchesByTypeAndToSubPumps)
{
    CNotifyPump main, page;
    std::vector<std::wstring> seen;
    main.OnNotifyType(L"click", [&](TNotifyUI& m) { seen.push_back(L"main:" + m.sType); });
    page.OnNotifyType(L"CLICK", [&](TNotifyUI& m) { seen.push_back(L"page:" + m.sType); });
    page.OnNotifyType(L"valuechanged", [&](TNotifyUI&) { seen.push_back(L"page:value"); });
    EXPECT_TRUE(main.AddVirtualWnd(L"page", &page));
    EXPECT_FALSE(main.AddVirtualWnd(L"PAGE", &page));
    TNotifyUI click;
    click.sType = L"click";
    EXPECT_TRUE(main.NotifyPump(click));
    TNotifyUI other;
    other.sType = L"timer";
    EXPECT_FALSE(main.NotifyPump(other));
    EXPECT_TRUE(main.RemoveVirtualWnd(L"Page"));
    EXPECT_TRUE(main.NotifyPump(click));
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"main:click", L"page:click", L"main:click"}));
}

class CCustomControls : public IDialogBuilderCallback {
public:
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
    EXPECT_EQ(m.pm.GetFont(99).size, m.pm.GetDefaultFont().size);
    CDialogBuilder b;
    EXPECT_EQ(b.Create(L"<Window><VerticalLayout>"), nullptr);
    EXPECT_EQ(b.Create(L"no_such_layout.xml"), nullptr);
    EXPECT_TRUE(trace.Contains("no_such_layout.xml"));
    // Deep nesting is cut instead of exhausting the stack.
    std::wstring deep;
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
    rm.Reset();
    rm.SetResourcePath(FromUtf8(home.Path()) + L"/skin");
    std::filesystem::create_directories(home.Path() + "/skin/lang");
    WriteFileBytes(home.Path() + "/skin/lang/en.xml",
        R"(<Language name="en"><Text key="hello" value="Hello"/><Text key="bye">Goodbye</Text></Language>)");
    WriteFileBytes(home.Path() + "/skin/lang/de.xml", R"(<Language name="de"><Text key="hello" value="Hallo"/></Language>)");
    WriteFileBytes(home.Path() + "/skin/lang/bad.xml", "<Language><Text key=");
    ASSERT_TRUE(rm.LoadLanguage(L"lang\\en.xml"));
    TModel m(LR"(<VerticalLayout><Label name="str_test" resourcetext="true" text="hello"/><Label name="plain" text="hello"/></VerticalLayout>)");
    auto* label = m[L"str_test"];
    EXPECT_EQ(label->GetText(), L"Hello");
    EXPECT_EQ(m[L"plain"]->GetText(), L"hello");
    // The way code translates a key: set it on a hidden label and read it back.
    label->SetText(L"bye");
    EXPECT_EQ(label->GetText(), L"Goodbye");
    label->SetText(L"hello");
    rm.SetLanguage(L"de");
    ASSERT_TRUE(rm.LoadLanguage(L"lang/de.xml"));
    int before = m.host.invalidations;
    rm.ReloadText();
    EXPECT_GT(m.host.invalidations, before);
    EXPECT_EQ(label->GetText(), L"Hallo");
    EXPECT_EQ(rm.GetLanguage(), L"de");
    label->SetText(L"bye");
    EXPECT_EQ(label->GetText(), L"bye");  // unknown key: shown as it is
    CTraceCapture trace;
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
    WriteFileBytes(home.Path() + "/res.xml", R"(<Res><Xml><Item name="XML_MAIN" value="xml/main.xml"/></Xml></Res>)");
    std::filesystem::create_directories(home.Path() + "/xml");
    WriteFileBytes(home.Path() + "/xml/main.xml", R"(<Window><Button name="closebtn"/></Window>)");
    ASSERT_TRUE(rm.LoadResource());
    CDialogBuilder b;
    CControlUI* root = b.Create(L"xml_main");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), L"closebtn");
    delete root;
    rm.Reset();
}

TEST(UiResources, SharedFontsReachEveryWindowAndOwnFontsWin)
{
    auto& rm = CResourceManager::Instance();
    rm.Reset();
    TModel a(L"<Control/>");
    TModel b(L"<Control/>");
    TFontInfo f;
    f.family = L"Family";
    f.size = 18;
    a.pm.AddFont(2, f, false, true);  // shared
    f.size = 13;
    a.pm.AddFont(-1, f, true, true);  // shared default
    EXPECT_EQ(b.pm.GetFont(2).size, 18);
    EXPECT_EQ(b.pm.GetFont(77).size, 13);
    f.size = 30;
    b.pm.AddFont(2, f, false, false);  // b's own id 2
    EXPECT_EQ(b.pm.GetFont(2).size, 30);
    EXPECT_EQ(a.pm.GetFont(2).size, 18);
    b.pm.SetDPI(144);
    EXPECT_EQ(b.pm.GetFont(2).size, 45);
    // Replacing the family: everything removed, then added again.
    b.pm.RemoveAllFonts();
    rm.RemoveAllSharedFonts();
    EXPECT_EQ(a.pm.GetFont(2).family, L"");
    rm.Reset();
}

TEST(UiResources, ImageStringsParse)
{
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
    EXPECT_EQ(ParseImageString(L"plain.png").file, L"plain.png");
    EXPECT_EQ(ParseImageString(L"res='x.png' fade='-4'").fade, 0);
    UiColor c = 0;
    EXPECT_TRUE(ParseColor(L"#00FF00", c));
    EXPECT_EQ(c, 0xFF00FF00u);
    EXPECT_FALSE(ParseColor(L"#GG0000", c));
}

}
