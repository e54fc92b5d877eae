#pragma once
// The update service client: one POST per update entry to the server's
// "updates" address, and the answer turned into an update result. Runs on
// the settings window's worker thread; each client keeps its own settings
// and last error, so nothing is shared between checks.
#include "settings/UpdateModel.h"

#include <cstddef>
#include <string>

class CEvent;

class CUpdateClient {
public:
    // Replies are cut to kReplyBufferSize - 1 bytes; the transfer stops there.
    static constexpr size_t kReplyBufferSize = 102400;
    static constexpr long kConnectTimeoutMs = 60000;
    // No byte moving for this long ends a send or a receive.
    static constexpr long kTransferStallSeconds = 30;

    // baseUrl: the server's address ending in '/' (GetUpdateBaseUrl).
    explicit CUpdateClient(std::string baseUrl);

    // A set stop event aborts the transfer under way.
    void SetStopEvent(const CEvent* stop) { m_stop = stop; }

    // A result of status 0 says in failure why there is no answer: an
    // unreachable server, an HTTP error status or an unusable reply.
    SUpdateResult CheckForUpdate(const std::string& appKey, uint32_t currentVersion, bool hexVersion);
    // "app_key=<key>&version=<hex or decimal>"
    static std::string MakeRequestBody(const std::string& appKey, uint32_t currentVersion, bool hexVersion);
    // Turns a reply into a result. stored: the bytes HttpRequest kept. Only a
    // JSON object whose "version" is a number is an answer; anything else
    // gives status 0 (BadReply).
    static SUpdateResult ParseReply(const std::string& reply, int stored, uint32_t currentVersion, bool hexVersion);

    // Bytes stored in reply (at most kReplyBufferSize - 1), or -1 for a verb
    // other than GET/POST, an empty URL or no HTTP session. A request that was
    // never sent stores nothing and leaves "NO_LINK_SERVER" in reply.
    int HttpRequest(const std::string& verb, const std::string& url, const char* body, size_t bodyLength,
        std::string& reply);
    // The libcurl code of the last failure, 0 when none.
    long GetLastHttpError() const { return m_lastError; }
    // The HTTP status of the last answer, 0 when none came.
    long GetLastHttpStatus() const { return m_httpStatus; }

private:
    std::string m_baseUrl;
    const CEvent* m_stop = nullptr;
    long m_lastError = 0;
    long m_httpStatus = 0;
};
