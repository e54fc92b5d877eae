// The message box: buttons, close codes, text modes and the DPI rule.
#include "ShellTestSupport.h"

#include "TestSupport.h"
#include "platform/StringConv.h"
#include "settings/MsgWnd.h"
#include "ui/ResourceManager.h"

#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Loads the shipped skin and the English texts before each test and resets the resource manager
// after, so one test's language cannot carry over.
class MessageBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadShippedSkin();
        CResourceManager::Instance().LoadLanguage(L"lan_en.xml");
    }
    void TearDown() override { CResourceManager::Instance().Reset(); }
    CTempHome home;
    CQtPlatform platform;
};

// What the timer saw while the box was open; open stays false when no box was up at that moment.
struct SSeenBox {
    bool open = false;
    bool cancelVisible = false;
    bool confirmVisible = false;
    int dpi = 0;
    std::wstring text;
};

// Shows a box, looks at it once it is up, then clicks the button.
int RunBox(CWindowWnd* owner, const std::wstring& text, int dpi, int textIsKey, int withCancel, const std::wstring& button,
    SSeenBox& seen)
{
    // Fires 20 ms into ShowMessageBox's wait for an answer, reads the current box, then clicks the
    // button that closes it and lets ShowMessageBox return. seen is captured by reference, which
    // holds because ShowMessageBox blocks until the box closes.
    QTimer::singleShot(20, [&seen, button] {
        CMsgWnd* box = CMsgWnd::Current();
        if (!box)
            return;
        seen.open = true;
        seen.cancelVisible = box->FindControl(L"cancel_btn")->IsVisible();
        seen.confirmVisible = box->FindControl(L"confirm_btn")->IsVisible();
        seen.dpi = box->GetPaintManager()->GetDPI();
        seen.text = box->FindControl(L"MessageText")->GetText();
        ClickControl(*box->GetPaintManager(), button);
    });
    return ShowMessageBox(owner, L"", text, dpi, textIsKey, withCancel);
}

}  // namespace

TEST_F(MessageBox, ButtonsAndCloseCodes)
{
    struct SCase {
        int withCancel;
        const wchar_t* button;
        int result;
        bool cancelShown;
    };
    // Without cancel only confirm is shown; confirm gives 1, cancel and close give 0.
    const SCase cases[] = {
        {0, L"confirm_btn", 1, false},
        {0, L"closebtn", 0, false},   // closing is never a yes, even with OK alone
        {1, L"confirm_btn", 1, true},
        {1, L"cancel_btn", 0, true},
        {1, L"closebtn", 0, true},
    };
    CRecordingShellWnd owner(NoBusOptions());
    ASSERT_TRUE(owner.CreateMainWindow());
    Pump();
    CResourceManager::Instance().LoadLanguage(L"lan_en.xml");
    for (const SCase& c : cases) {
        SSeenBox seen;
        // textIsKey 1 looks message_text_22 up in the English texts.
        EXPECT_EQ(RunBox(&owner, L"message_text_22", 96, 1, c.withCancel, c.button, seen), c.result) << ToUtf8(c.button);
        EXPECT_TRUE(seen.open);
        EXPECT_EQ(seen.cancelVisible, c.cancelShown);
        EXPECT_TRUE(seen.confirmVisible);
        EXPECT_EQ(seen.text, L"Restore the default settings?");
        Pump();
        // After a pump no box is current, so each case starts with none left over.
        EXPECT_EQ(CMsgWnd::Current(), nullptr) << "the box is gone after it closed";
    }
}

TEST_F(MessageBox, PlainTextAndTheDpiRule)
{
    CRecordingShellWnd owner(NoBusOptions());
    ASSERT_TRUE(owner.CreateMainWindow());
    Pump();
    struct SCase {
        int dpi;
        int shown;
        bool complaint;
    };
    // 96, 144 and 48 are kept; 100, 0 and 216 are shown at 96 and leave the error trace.
    for (const SCase& c : {SCase{100, 96, true}, SCase{144, 144, false}, SCase{96, 96, false}, SCase{0, 96, true},
             SCase{216, 96, true}, SCase{48, 48, false}}) {
        // Made for each case, so it holds only the trace written by this box.
        CTraceCapture trace;
        SSeenBox seen;
        // textIsKey 0: the text is shown as given, even when it looks like a key.
        EXPECT_EQ(RunBox(&owner, L"message_text_22", c.dpi, 0, 0, L"confirm_btn", seen), 1);
        EXPECT_EQ(seen.dpi, c.shown) << c.dpi;
        EXPECT_EQ(seen.text, L"message_text_22");
        EXPECT_EQ(trace.Contains("MSG_WND DPI SET ERROR"), c.complaint) << c.dpi;
    }
}

TEST_F(MessageBox, AStartInAnotherSessionIsToldSoInEachLanguage)
{
    struct SCase {
        const wchar_t* file;
        const wchar_t* begins;
    };
    for (const SCase& c : {SCase{L"lan_en.xml", L"Vantoli is already running for this user"},
                           SCase{L"lan_cn.xml", L"Vantoli 已在本用户的另一会话中运行"}}) {
        CResourceManager::Instance().LoadLanguage(c.file);
        bool saved = false;
        QTimer::singleShot(20, [&saved, &c] {
            CMsgWnd* box = CMsgWnd::Current();
            if (!box)
                return;
            // Kept for a look at the wrapped text: VANTOLI_TEST_PNG names a folder.
            if (const char* dir = std::getenv("VANTOLI_TEST_PNG"))
                saved = CQtPlatform::SaveWindowToPng(box, FromUtf8(std::string(dir) + "/already_running_") + c.file + L".png");
            const std::wstring text = box->FindControl(L"MessageText")->GetText();
            EXPECT_EQ(text.rfind(c.begins, 0), 0u) << ToUtf8(text);
            ClickControl(*box->GetPaintManager(), L"confirm_btn");
        });
        // No owner window; textIsKey 1 takes the text from the language just loaded.
        EXPECT_EQ(ShowMessageBox(nullptr, L"", L"already_running_text", 96, 1, 0), 1);
        // saved is true only when the folder variable is set and the picture was written.
        EXPECT_EQ(saved, std::getenv("VANTOLI_TEST_PNG") != nullptr);
    }
}
