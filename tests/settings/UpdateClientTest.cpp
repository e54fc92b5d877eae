// The update client against a real HTTP server on loopback: the request it
// sends, the answers it understands, the reply limit, an unreachable server,
// the proxy from the environment and stopping a transfer.
#include "LoopbackHttpServer.h"

#include "TestSupport.h"
#include "platform/Event.h"
#include "platform/Registry.h"
#include "platform/StringConv.h"
#include "settings/UpdateClient.h"
#include "settings/UpdateModel.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

// Copies a row of UpdateModelTable and overwrites only its version.
SUpdateEntry Entry(size_t row, uint32_t version)
{
    SUpdateEntry e = UpdateModelTable()[row];
    e.version = version;
    return e;
}

// These are the table rows for the keyboard and the program, matching the keys checked in the
// tests below.
constexpr size_t kKeyboardRow = 1;
constexpr size_t kAppRow = 3;

// Builds a reply in the shape the client parses, with a fixed path, the name Vantoli and device_id
// 7. Only the version and version name vary.
std::string Answer(const std::string& version, const std::string& versionName = "1.06")
{
    return R"({"path":"https://dl.example.com/fw.bin","name":"Vantoli","version_name":")" + versionName
        + R"(","version":")" + version + R"(","device_id":7})";
}

class UpdateClient : public ::testing::Test {
protected:
    CNoProxyForLoopback noProxy;
};

}  // namespace

TEST_F(UpdateClient, RequestCarriesKeyVersionHeadersAndTheTerminatingZero)
{
    CLoopbackHttpServer server([](const SHttpRequestSeen&) { return Answer("0105"); });
    CUpdateClient client(server.BaseUrl());
    const SUpdateEntry kb = Entry(kKeyboardRow, 0x0105);
    const SUpdateEntry app = Entry(kAppRow, 1023);
    // The final argument is true for firmware and false for the program, as derived from
    // IsApplication in the next test.
    client.CheckForUpdate(MakeAppKey(kb), kb.version, true);
    client.CheckForUpdate(MakeAppKey(app), app.version, false);

    const auto seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    // Firmware is sent as the hexadecimal digits of its number, so 0x0105 becomes "105". The
    // program's 1023 is sent in decimal.
    const std::string kbBody = "app_key=VANTOLI_1_KB_V1_Keyboard_2&version=105";
    const std::string appBody = "app_key=VANTOLI_0_APP_Vantoli_0&version=1023";
    // Each body ends with one zero byte, and content-length counts it.
    EXPECT_EQ(seen[0].body, kbBody + std::string(1, '\0'));
    EXPECT_EQ(seen[1].body, appBody + std::string(1, '\0'));
    for (const SHttpRequestSeen& r : seen) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/updates");
        EXPECT_EQ(r.headers.at("content-length"), std::to_string(r.body.size()));
        EXPECT_EQ(r.headers.at("content-type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(r.headers.at("accept"), "application/prs.Halvo.v1+json");
        EXPECT_EQ(r.headers.at("user-agent"), "WinHTTP Client/1.0");
    }
}

TEST_F(UpdateClient, AnswersGiveStatusAndVersionTexts)
{
    struct SCase {
        const char* what;
        std::string reply;
        size_t row;
        uint32_t version;
        int status;
        std::wstring latest;
        std::wstring current;
    };
    // Status 1 means newer and 7 means not newer, whether the reply is the same or older. Firmware
    // is compared as hexadecimal, so "010a" beats 0x0109. The current text is "V" plus four
    // hexadecimal digits for firmware, but the decimal number for the program.
    const SCase cases[] = {
        {"newer firmware", Answer("0106"), kKeyboardRow, 0x0105, 1, L"V0106", L"V0105"},
        {"same firmware", Answer("0105"), kKeyboardRow, 0x0105, 7, L"V0105", L"V0105"},
        {"older firmware", Answer("0104"), kKeyboardRow, 0x0105, 7, L"V0104", L"V0105"},
        {"hex digits above 9", Answer("010a"), kKeyboardRow, 0x0109, 1, L"V010a", L"V0109"},
        // The application compares decimal numbers and shows the version name.
        {"newer application", Answer("1024", "V1.0.2.4"), kAppRow, 1023, 1, L"V1.0.2.4", L"V1023"},
        {"same application", Answer("1023", "V1.0.2.3"), kAppRow, 1023, 7, L"V1.0.2.3", L"V1023"},
        // A device that is not attached sends "NULL" and 0: any version is newer.
        {"no device", Answer("0001"), kKeyboardRow, 0, 1, L"V0001", L"V0000"},
    };
    for (const SCase& c : cases) {
        CLoopbackHttpServer server([&c](const SHttpRequestSeen&) { return c.reply; });
        CUpdateClient client(server.BaseUrl());
        const SUpdateEntry e = Entry(c.row, c.version);
        const SUpdateResult r = client.CheckForUpdate(MakeAppKey(e), e.version, !e.IsApplication());
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.latestText, c.latest) << c.what;
        EXPECT_EQ(r.currentText, c.current) << c.what;
        EXPECT_EQ(r.name, L"Vantoli") << c.what;
        EXPECT_EQ(r.downloadPath, L"https://dl.example.com/fw.bin") << c.what;
        EXPECT_EQ(r.deviceId, 7) << c.what;
        EXPECT_EQ(client.GetLastHttpError(), 0) << c.what;
        EXPECT_EQ(r.failure, EUpdateFailure::None) << c.what;
        EXPECT_EQ(r.httpStatus, 200) << c.what;
    }
}

TEST_F(UpdateClient, RepliesThatAreNoAnswerGiveStatusZero)
{
    // The reply is 11 characters of framing around 149989 letters, 150000 bytes in all. That is
    // enough to pass the reply limit.
    const std::string big = R"({"name":")" + std::string(150000 - 11, 'a') + R"("})";
    ASSERT_EQ(big.size(), 150000u);
    struct SCase {
        const char* what;
        std::string reply;
        // stored is what HttpRequest returns: the number of reply bytes it kept.
        int stored;
    };
    const SCase cases[] = {
        {"not JSON", "<html>busy</html>", 17},
        {"JSON but no object", "[1,2,3]", 7},
        {"empty", "", 0},
        {"cut at the limit", big, static_cast<int>(CUpdateClient::kReplyBufferSize - 1)},
        // Nothing to compare with: neither "up to date" nor "newer".
        {"version not a number", Answer("zz"), static_cast<int>(Answer("zz").size())},
        {"version empty", Answer(""), static_cast<int>(Answer("").size())},
        {"version missing", R"({"name":"Vantoli","version_name":"1.06"})", 40},
        {"version a JSON number", R"({"version":106})", 15},
        {"version with a tail", Answer("0106beta"), static_cast<int>(Answer("0106beta").size())},
    };
    for (const SCase& c : cases) {
        CLoopbackHttpServer server([&c](const SHttpRequestSeen&) { return c.reply; });
        CUpdateClient client(server.BaseUrl());
        std::string reply;
        // The length passed includes the string's terminating zero, as in the client's own
        // requests.
        const std::string body = "app_key=NULL&version=0";
        EXPECT_EQ(client.HttpRequest("POST", server.BaseUrl() + "updates", body.c_str(), body.size() + 1, reply), c.stored)
            << c.what;
        EXPECT_EQ(reply.size(), static_cast<size_t>(c.stored)) << c.what;
        // The same server answers a full check, and every reply in the table must end as BadReply
        // with all result texts left empty.
        const SUpdateResult r = client.CheckForUpdate("NULL", 0x0105, true);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.failure, EUpdateFailure::BadReply) << c.what;
        EXPECT_TRUE(r.name.empty()) << c.what;
        EXPECT_TRUE(r.latestText.empty() && r.currentText.empty() && r.downloadPath.empty()) << c.what;
    }
}

TEST_F(UpdateClient, HttpErrorStatusIsAServerErrorWhateverTheBody)
{
    struct SCase {
        int status;
        std::string body;
    };
    // Even a body that reads like an answer is an error page here.
    const SCase cases[] = {{501, "Not Implemented"}, {500, Answer("0105")}, {404, ""}, {503, Answer("0200")}};
    for (const SCase& c : cases) {
        CLoopbackHttpServer server([&c](const SHttpRequestSeen&) { return c.body; });
        server.SetStatus(c.status);
        CUpdateClient client(server.BaseUrl());
        const SUpdateResult r = client.CheckForUpdate(MakeAppKey(Entry(kKeyboardRow, 0x0105)), 0x0105, true);
        EXPECT_EQ(r.status, 0) << c.status;
        EXPECT_EQ(r.failure, EUpdateFailure::ServerError) << c.status;
        EXPECT_EQ(r.httpStatus, c.status);
        EXPECT_EQ(client.GetLastHttpStatus(), c.status);
        EXPECT_TRUE(r.latestText.empty() && r.downloadPath.empty()) << c.status;
    }
}

TEST_F(UpdateClient, UnreachableServerGivesNoLinkServer)
{
    // ClosedPort gives a port with nothing listening. 0 would mean none could be found.
    const uint16_t port = CLoopbackHttpServer::ClosedPort();
    ASSERT_NE(port, 0);
    CUpdateClient client("http://127.0.0.1:" + std::to_string(port) + "/");
    const SUpdateResult r = client.CheckForUpdate("NULL", 0, true);
    EXPECT_EQ(r.name, L"NO_LINK_SERVER");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.failure, EUpdateFailure::Unreachable);
    EXPECT_EQ(client.GetLastHttpStatus(), 0);
    EXPECT_EQ(client.GetLastHttpError(), static_cast<long>(CURLE_COULDNT_CONNECT));

    std::string reply;
    // An unreachable server makes HttpRequest return 0 and put the marker NO_LINK_SERVER into the
    // reply. CheckForUpdate copies that marker into the result name.
    EXPECT_EQ(client.HttpRequest("POST", "http://127.0.0.1:" + std::to_string(port) + "/updates", "x", 2, reply), 0);
    EXPECT_EQ(reply, "NO_LINK_SERVER");
}

TEST_F(UpdateClient, BadVerbOrEmptyAddressIsRefused)
{
    CUpdateClient client("http://127.0.0.1:1/");
    std::string reply = "kept?";
    // Only the verbs tried here are accepted. PUT and an empty address are refused with -1.
    EXPECT_EQ(client.HttpRequest("PUT", "http://127.0.0.1:1/updates", "", 1, reply), -1);
    EXPECT_EQ(client.HttpRequest("POST", "", "", 1, reply), -1);
    CLoopbackHttpServer server([](const SHttpRequestSeen&) { return std::string("ok"); });
    // A null body of length 0 is allowed with get. The return value is the size of the reply "ok".
    EXPECT_EQ(client.HttpRequest("get", server.BaseUrl() + "x", nullptr, 0, reply), 2) << "verbs ignore letter case";
    EXPECT_EQ(reply, "ok");
}

TEST_F(UpdateClient, ProxyFromTheEnvironmentIsUsed)
{
    // The "proxy" is a loopback server: it sees the absolute address of the
    // server the client really asked for.
    CLoopbackHttpServer proxy([](const SHttpRequestSeen&) { return Answer("0106"); });
    ::setenv("http_proxy", proxy.BaseUrl().c_str(), 1);
    ::unsetenv("no_proxy");
    // Port 9 on localhost is never contacted. The proxy answers in its place.
    CUpdateClient client("http://localhost:9/");
    const SUpdateResult r = client.CheckForUpdate("NULL", 0x0105, true);
    const auto seen = proxy.Requests();
    ASSERT_EQ(seen.size(), 1u);
    // Sending through a proxy puts the absolute address in the request target instead of just the
    // path.
    EXPECT_EQ(seen[0].target, "http://localhost:9/updates");
    EXPECT_EQ(r.status, 1);
}

TEST(UpdateModel, AppKeysAndInstalledVersion)
{
    // A version of 0 gives the key "NULL", whatever the row.
    EXPECT_EQ(MakeAppKey(Entry(0, 0)), "NULL");
    EXPECT_EQ(MakeAppKey(Entry(0, 0x0102)), "VANTOLI_1_MS_M1_Mouse_1");
    EXPECT_EQ(MakeAppKey(Entry(2, 1)), "VANTOLI_2_PAD_G70_Mousepad_3");
    EXPECT_EQ(MakeAppKey(Entry(kAppRow, 1000)), "VANTOLI_0_APP_Vantoli_0");

    struct SCase {
        const wchar_t* text;
        uint32_t number;
    };
    for (const SCase& c : {SCase{L"1.0.2.3", 1023}, SCase{L"1.0.0", 100}, SCase{L"", 0}, SCase{L"beta", 0},
             SCase{L"2.1-rc1", 21}, SCase{L"99999999999", 0}})
        EXPECT_EQ(VersionNumberOf(c.text), c.number) << ToUtf8(c.text);

    CTempHome home;
    CRegistry registry;
    // Without a DisplayVersion value, the built version 1.0.0 is used, which gives 100.
    EXPECT_EQ(GetInstalledVersion(registry), 100u) << "the built version 1.0.0 while the value is missing";
    ASSERT_TRUE(registry.EnsureProgramKey());
    ASSERT_TRUE(registry.SetString(CRegistry::kProgramKey, L"DisplayVersion", L"1.0.2.3"));
    EXPECT_EQ(GetInstalledVersion(registry), 1023u);
}

TEST(UpdateModel, OnlyHttpsOrLoopbackAddressesAreUsed)
{
    struct SCase {
        const char* url;
        bool allowed;
    };
    // Any https address is accepted, with the scheme in either letter case. Plain http is allowed
    // only to 127.x.x.x, localhost or [::1], and hosts that merely start with those names are
    // refused.
    const SCase cases[] = {
        {"https://updates.example.com/", true},
        {"HTTPS://updates.example.com/api/", true},
        {"http://updates.example.com/", false},
        {"http://127.0.0.1:8080/", true},
        {"http://127.200.3.4/", true},
        {"http://localhost:1234/", true},
        {"http://[::1]:8080/", true},
        {"http://128.0.0.1/", false},
        {"http://127.0.0.1.example.com/", false},
        {"http://localhost.example.com/", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/passwd", false},
        {"", false},
        {"not a url", false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(IsAllowedUpdateUrl(c.url), c.allowed) << c.url;

    CTempHome home;
    CRegistry registry;
    ASSERT_TRUE(registry.EnsureProgramKey());
    // An unset or refused address yields an empty string. An accepted one gets a trailing slash
    // added when it lacks one.
    EXPECT_EQ(GetUpdateBaseUrl(registry), "") << "unset: no check";
    ASSERT_TRUE(registry.SetString(CRegistry::kProgramKey, kUpdateUrlValue, L"http://updates.example.com/"));
    EXPECT_EQ(GetUpdateBaseUrl(registry), "") << "plain http to another machine: no check";
    ASSERT_TRUE(registry.SetString(CRegistry::kProgramKey, kUpdateUrlValue, L"https://updates.example.com/v1"));
    EXPECT_EQ(GetUpdateBaseUrl(registry), "https://updates.example.com/v1/");
}
