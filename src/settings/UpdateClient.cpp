/*
 * Asks the update server about one entry and turns its answer into an SUpdateResult.
 * CheckForUpdate builds the form body and HttpRequest sends it as a POST through a libcurl easy
 * handle. Perform drives that handle in short polling steps, so the client's stop event can end
 * it. OnReplyBytes collects the reply up to a fixed size. A failed transfer, an HTTP status
 * outside 2xx and a reply ParseReply cannot use each give status 0 with a different failure.
 * HttpRequest resets the last error and HTTP status, so they describe only the latest request.
 */
#include "settings/UpdateClient.h"

#include "platform/DebugTrace.h"
#include "platform/Event.h"
#include "platform/JsonText.h"
#include "platform/StringConv.h"

#include <curl/curl.h>
#include <json/value.h>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// Write-callback state: the string the reply goes into, and whether the size limit cut it short.
struct STransfer {
    std::string* reply = nullptr;
    bool cut = false;
};

// Keeps at most kReplyBufferSize - 1 bytes in all. Example: with 102000 bytes kept and 1000
// arriving, room is 399, so those 399 are appended. Returning 0 then makes libcurl stop with a
// write error, which HttpRequest accepts because cut is set.
size_t OnReplyBytes(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<STransfer*>(user);
    const size_t bytes = size * count;
    const size_t room = CUpdateClient::kReplyBufferSize - 1 - t->reply->size();
    if (bytes > room) {
        // Past the limit nothing more is wanted: keep what fits and end the transfer.
        t->reply->append(data, room);
        t->cut = true;
        return 0;
    }
    t->reply->append(data, bytes);
    return bytes;
}

struct SCurlMultiFree {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// Runs the transfer in steps of at most kStopPollMs so that a set stop event
// ends it soon, whatever phase it is in.
constexpr int kStopPollMs = 50;

// Uses a multi handle so the loop can look at the stop event between steps. The result stays
// CURLE_ABORTED_BY_CALLBACK when the stop event ends the loop, and becomes the transfer's own code
// once nothing is running. The handle is taken off before the multi handle is freed, so the caller
// can still query and free it.
CURLcode Perform(CURL* c, const CEvent* stop)
{
    std::unique_ptr<CURLM, SCurlMultiFree> multi(curl_multi_init());
    if (!multi || curl_multi_add_handle(multi.get(), c) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    int running = 1;
    for (;;) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (!running) {
            int left = 0;
            // If no done message names this handle, the aborted code stays.
            while (CURLMsg* m = curl_multi_info_read(multi.get(), &left))
                if (m->msg == CURLMSG_DONE && m->easy_handle == c)
                    result = m->data.result;
            break;
        }
        if (stop && stop->IsSet())
            break;
        curl_multi_poll(multi.get(), nullptr, 0, kStopPollMs, nullptr);
    }
    curl_multi_remove_handle(multi.get(), c);
    return result;
}

struct SCurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// libcurl's global setup runs once per process, even when several clients start at the same time.
void InitCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A missing or non-string field gives an empty string, so a numeric JSON "version": 5 reads as
// empty and then fails to parse.
std::string StringField(const Json::Value& root, const char* key)
{
    const Json::Value& v = root[key];
    return v.isString() ? v.asString() : std::string();
}

// The whole text as a number (spaces around it allowed); nullopt otherwise.
std::optional<uint64_t> ParseUnsigned(const std::string& text, int base)
{
    uint64_t value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(*first)))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(last[-1])))
        --last;
    // Unsigned parsing takes no sign. " 1a " in base 16 gives 26, while "1a" in base 10 stops at
    // 'a' and gives nullopt. So do "-1", an empty text and a value over 64 bits.
    const auto r = std::from_chars(first, last, value, base);
    if (r.ec != std::errc() || r.ptr != last)
        return std::nullopt;
    return value;
}

// The current version as the row shows it: 0x12 in hex gives "V0012", 1023 in decimal gives
// "V1023".
std::wstring CurrentText(uint32_t version, bool hexVersion)
{
    char text[32];
    if (hexVersion)
        std::snprintf(text, sizeof text, "V%04x", version);
    else
        std::snprintf(text, sizeof text, "V%u", version);
    return FromUtf8(text);
}

}  // namespace

CUpdateClient::CUpdateClient(std::string baseUrl) : m_baseUrl(std::move(baseUrl))
{
}

std::string CUpdateClient::MakeRequestBody(const std::string& appKey, uint32_t currentVersion, bool hexVersion)
{
    char version[32];
    // Hex versions go without leading zeros or prefix: 0x1a2 is sent as "1a2", the same value in
    // decimal as "418".
    std::snprintf(version, sizeof version, hexVersion ? "%x" : "%u", currentVersion);
    return "app_key=" + appKey + "&version=" + version;
}

SUpdateResult CUpdateClient::ParseReply(const std::string& reply, int stored, uint32_t currentVersion, bool hexVersion)
{
    SUpdateResult result;
    // The reply is text: it ends at its first zero byte.
    const std::string text(reply.c_str());
    // With nothing stored the raw text becomes the name; a parsed answer replaces it below.
    if (stored <= 0)
        result.name = FromUtf8(text);
    // The reply comes from the network: the reader that never throws.
    Json::Value root;
    // BadReply stays until the version number has been read.
    result.failure = EUpdateFailure::BadReply;
    if (!ParseJsonText(text, root) || !root.isObject())
        return result;
    // Without a version number there is nothing to compare: no answer, not
    // "up to date".
    const std::optional<uint64_t> latest = ParseUnsigned(StringField(root, "version"), hexVersion ? 16 : 10);
    if (!latest)
        return result;
    result.failure = EUpdateFailure::None;
    result.downloadPath = FromUtf8(StringField(root, "path"));
    result.name = FromUtf8(StringField(root, "name"));
    result.versionName = FromUtf8(StringField(root, "version_name"));
    const std::string version = StringField(root, "version");
    result.latestText = L"V" + FromUtf8(version);
    result.deviceId = root["device_id"].isInt() ? root["device_id"].asInt() : 0;
    result.currentText = CurrentText(currentVersion, hexVersion);
    // For the application the shown latest version is the server's version_name, not "V" and the
    // number.
    if (!hexVersion)
        result.latestText = result.versionName;
    // Example: current 0x0100 against a reply of "0101" gives 256 < 257, status 1; an equal or
    // older server version gives 7.
    result.status = currentVersion < *latest ? 1 : 7;
    return result;
}

SUpdateResult CUpdateClient::CheckForUpdate(const std::string& appKey, uint32_t currentVersion, bool hexVersion)
{
    m_lastError = 0;
    const std::string url = m_baseUrl + "updates";
    const std::string body = MakeRequestBody(appKey, currentVersion, hexVersion);
    std::string reply;
    // The server expects the body's terminating zero byte, counted in its length.
    const int stored = HttpRequest("POST", url, body.c_str(), body.size() + 1, reply);
    // A failed transfer leaves the reply empty or "NO_LINK_SERVER", and that text becomes the
    // name. A -1 from a bad verb, an empty URL or a failed handle setup also counts as
    // unreachable.
    if (m_lastError != 0 || stored < 0) {
        SUpdateResult failed;
        failed.name = FromUtf8(reply.c_str());
        failed.failure = EUpdateFailure::Unreachable;
        return failed;
    }
    // Redirects are not followed, so a 3xx answer lands here too.
    if (m_httpStatus < 200 || m_httpStatus > 299) {
        // An error page (or an error object) is no answer about the version.
        DebugTraceF("update: the server answered HTTP %ld", m_httpStatus);
        SUpdateResult failed;
        failed.failure = EUpdateFailure::ServerError;
        failed.httpStatus = m_httpStatus;
        return failed;
    }
    SUpdateResult result = ParseReply(reply, stored, currentVersion, hexVersion);
    result.httpStatus = m_httpStatus;
    if (result.failure == EUpdateFailure::BadReply)
        DebugTrace("update: the server's answer is no version answer");
    return result;
}

int CUpdateClient::HttpRequest(const std::string& verb, const std::string& url, const char* body, size_t bodyLength,
    std::string& reply)
{
    m_lastError = 0;
    m_httpStatus = 0;
    reply.clear();
    // The verb is compared case-insensitively: "post" is accepted as POST.
    std::string upper = verb;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if ((upper != "GET" && upper != "POST") || url.empty())
        return -1;
    InitCurlOnce();
    std::unique_ptr<CURL, SCurlFree> curl(curl_easy_init());
    if (!curl)
        return -1;

    STransfer transfer{&reply, false};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_USERAGENT, "WinHTTP Client/1.0");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    // Less than 1 byte per second for kTransferStallSeconds aborts the transfer.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kTransferStallSeconds);
    // Plain web requests only, and no redirects to anywhere else. The proxy
    // comes from http_proxy / https_proxy / no_proxy, which libcurl reads itself.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnReplyBytes);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

    // Declared outside the branch so the header list lives until Perform is done with it.
    std::unique_ptr<curl_slist, SCurlFree> headers;
    if (upper == "POST") {
        const std::string length = "Content-Length: " + std::to_string(bodyLength);
        curl_slist* list = nullptr;
        // A failed append keeps the headers added so far.
        for (const std::string& h : {length, std::string("Content-Type: application/x-www-form-urlencoded"),
                 std::string("Accept:application/prs.Halvo.v1+json")}) {
            curl_slist* next = curl_slist_append(list, h.c_str());
            if (!next)
                break;
            list = next;
        }
        headers.reset(list);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // The size is set before the data, so libcurl sends exactly bodyLength bytes, including a
        // zero byte, instead of measuring the text. libcurl does not copy the body, so it must
        // stay valid through Perform.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? bodyLength : 0));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, body ? body : "");
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode rc = Perform(c, m_stop);
    long httpStatus = 0;
    // Read even after a failure; it stays 0 when no answer came.
    if (curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &httpStatus) == CURLE_OK)
        m_httpStatus = httpStatus;
    // A reply cut at the size limit counts as received, with the part that fit.
    if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && transfer.cut))
        return static_cast<int>(reply.size());

    m_lastError = static_cast<long>(rc);
    long requestBytes = 0;
    curl_easy_getinfo(c, CURLINFO_REQUEST_SIZE, &requestBytes);
    DebugTraceF("update: request failed (%d: %s)", static_cast<int>(rc), curl_easy_strerror(rc));
    reply.clear();
    // No request bytes sent means the server was never reached, which the caller sees as
    // kNoLinkServer in the reply.
    if (requestBytes == 0)
        reply = kNoLinkServer;
    return 0;
}
