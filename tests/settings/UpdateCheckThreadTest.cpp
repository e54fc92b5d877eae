// The update check's threads, in the ThreadSanitizer set: a transfer ended
// by its stop event, results handed from the check thread to the window,
// and windows closed while their checks are under way.
#include "LoopbackHttpServer.h"
#include "ShellTestSupport.h"

#include "TestSupport.h"
#include "platform/Event.h"
#include "platform/Registry.h"
#include "platform/StringConv.h"
#include "settings/SetWnd.h"
#include "settings/UpdateClient.h"
#include "settings/UpdateInfoListItemUI.h"
#include "ui/ResourceManager.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Holds a CNoProxyForLoopback for the life of each test.
class UpdateClient : public ::testing::Test {
protected:
    CNoProxyForLoopback noProxy;
};

class UpdateCheckThread : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skin, the English texts and the program key must all be in place before any test
        // writes the update address or opens a settings window.
        LoadShippedSkin();
        CResourceManager::Instance().LoadLanguage(L"lan_en.xml");
        ASSERT_TRUE(m_registry.EnsureProgramKey());
    }
    void TearDown() override { CResourceManager::Instance().Reset(); }
    // Builds a 630 by 500 popup CSetWnd with the given entries and shows it without a modal loop.
    // The pointer is handed back and the window is ended by Close, not by the fixture.
    CSetWnd* Open(std::vector<SUpdateEntry> entries)
    {
        auto* w = new CSetWnd;
        w->SetEntries(std::move(entries));
        EXPECT_TRUE(w->Create(nullptr, L"SetWnd", UI_WNDSTYLE_POPUP, UI_WNDSTYLE_EX_TOOLWINDOW, 0, 0, 630, 500));
        w->ShowWindow(true);
        return w;
    }

    CTempHome m_home;
    CNoProxyForLoopback m_noProxy;
    CQtPlatform m_platform;
    CRegistry m_registry;
};

// Every entry answered after a short delay, the keyboard with newer firmware.
std::optional<std::string> SlowAnswer(const SHttpRequestSeen& r)
{
    // The 15 ms delay keeps each request in flight long enough that closing a window at the waits
    // tried below lands during a transfer.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    const size_t at = r.body.find("&version=");
    // The answer echoes the version that was sent: the text after the 9 characters of "&version=".
    // Because the string is built from c_str(), it stops at the body's trailing zero byte. For
    // example, "...&version=1023" gives "1023". A body without "&version=" gives "0".
    std::string version = at == std::string::npos ? "0" : std::string(r.body.c_str() + at + 9);
    // Only the keyboard's key contains "_KB_V1_". It is told about 0106, which is newer than its
    // 0x0105.
    if (r.body.find("_KB_V1_") != std::string::npos)
        version = "0106";
    return R"({"path":"p","name":"n","version_name":"v","version":")" + version + R"(","device_id":1})";
}

}  // namespace

TEST_F(UpdateClient, StopEventEndsATransferTheServerNeverAnswers)
{
    // Returning nullopt means the server never answers, so only the stop event can end the
    // transfer.
    CLoopbackHttpServer server([](const SHttpRequestSeen&) { return std::nullopt; });
    CEvent stop(true);
    CUpdateClient client(server.BaseUrl());
    client.SetStopEvent(&stop);
    // The event is set only after the server has recorded the request. This ensures the abort
    // happens during the transfer and not before it starts.
    std::thread stopper([&] {
        // Stop once the request has reached the server.
        while (server.Requests().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.Set();
    });
    const SUpdateResult r = client.CheckForUpdate("NULL", 0, true);
    stopper.join();
    EXPECT_EQ(client.GetLastHttpError(), static_cast<long>(CURLE_ABORTED_BY_CALLBACK));
    EXPECT_EQ(r.status, 0);
    // An empty name here separates a stopped transfer from an unreachable server, which yields
    // NO_LINK_SERVER instead.
    EXPECT_TRUE(r.name.empty()) << "the request was sent, so the server was reached";
}

TEST_F(UpdateCheckThread, ResultsReachTheWindowOnItsOwnThread)
{
    CLoopbackHttpServer server(SlowAnswer);
    ASSERT_TRUE(m_registry.SetString(CRegistry::kProgramKey, kUpdateUrlValue, FromUtf8(server.BaseUrl())));
    // This creates three devices at 0x0102, 0x0105 and 0x0101 plus the program at 1023, four rows
    // in all.
    CSetWnd* w = Open(MakeUpdateEntries({0x0102, 0x0105, 0x0101}, 1023));
    // The state leaving kStateChecking is not enough on its own. The check thread must also have
    // finished before the rows are read.
    ASSERT_TRUE(PumpUntil([w] { return w->GetState() != CSetWnd::kStateChecking && !w->IsChecking(); }, 5000));
    EXPECT_EQ(w->GetState(), CSetWnd::kStateHaveUpdate);
    const auto rows = w->Rows();
    ASSERT_EQ(rows.size(), 4u);
    // Row 1, the keyboard, gets 0106 against 0x0105, so its status is 1. The other rows hear their
    // own version echoed back and get 7.
    EXPECT_EQ(rows[1]->GetStatus(), 1);
    EXPECT_EQ(rows[1]->GetNewRev(), L"V0106");
    for (size_t i : {0u, 2u, 3u})
        EXPECT_EQ(rows[i]->GetStatus(), 7) << i;
    EXPECT_EQ(server.Requests().size(), 4u);
    w->Close(0);
    EXPECT_TRUE(PumpUntil([] { return CSetWnd::Current() == nullptr; }));
}

TEST_F(UpdateCheckThread, WindowsClosedAtAnyPointOfTheirCheckGoCleanly)
{
    CLoopbackHttpServer server(SlowAnswer);
    ASSERT_TRUE(m_registry.SetString(CRegistry::kProgramKey, kUpdateUrlValue, FromUtf8(server.BaseUrl())));
    CTraceCapture trace;
    // The waits run from before the first answer to well past several 15 ms answers, so the close
    // hits different points of the check.
    for (int wait : {0, 5, 20, 35, 50, 80}) {
        CSetWnd* w = Open(MakeUpdateEntries({0x0102, 0x0105, 0x0101}, 1023));
        Pump(wait);
        w->Close(0);
        ASSERT_TRUE(PumpUntil([] { return CSetWnd::Current() == nullptr; })) << wait;
    }
    // This trace text would report a check thread that outlived the time allowed for it to stop.
    EXPECT_FALSE(trace.Contains("did not stop in time"));
}
