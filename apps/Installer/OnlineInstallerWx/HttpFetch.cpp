#include "HttpFetch.h"

#include <wx/protocol/http.h>
#include <wx/sstream.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

const char* const INSTALLER_USER_AGENT = "wxWidgets 2.x";

ServerAddress parseServerAddress(const wxString& hostAndPort) {
    ServerAddress address;
    const int colon = hostAndPort.Find(':', true);
    if (colon == wxNOT_FOUND) {
        address.host = hostAndPort;
        return address;
    }
    address.host = hostAndPort.Left(colon);
    unsigned long port = 0;
    if (hostAndPort.Mid(colon + 1).ToULong(&port, 10) && port <= 65535) {
        address.port = static_cast<unsigned short>(port);
    }
    return address;
}

void prepareHttpClient(wxHTTP& http) {
    // The toolkit would announce its own version otherwise.
    http.SetHeader("User-Agent", INSTALLER_USER_AGENT);
}

bool headersArrive(const HttpLimits& limits, std::function<void()> request) {
    struct Completion {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
    };
    auto completion = std::make_shared<Completion>();
    std::thread([completion, request = std::move(request)]() mutable {
        request();
        request = nullptr;  // what it holds is released before the waiter goes on
        std::lock_guard<std::mutex> lock(completion->mutex);
        completion->finished = true;
        completion->done.notify_one();
    }).detach();
    std::unique_lock<std::mutex> lock(completion->mutex);
    return completion->done.wait_for(
        lock, std::chrono::seconds(limits.connectSeconds + limits.stallSeconds),
        [&] { return completion->finished; });
}

void boundBodyReads(wxHTTP& http, const HttpLimits& limits) {
    // The client leaves its socket blocking, where no wait is ever bounded;
    // without that flag every wait ends after the timeout. A stalled read of
    // the stream waits twice before it reports the failure, hence the half.
    if (!http.IsOk() || static_cast<int>(http.GetSocket()) < 0) {
        return;  // already closed: nothing more will be waited for
    }
    http.SetFlags(wxSOCKET_WAITALL);
    http.SetTimeout(std::max(1L, limits.stallSeconds / 2));
}

HttpText fetchText(const ServerAddress& server, const wxString& path, const HttpLimits& limits) {
    struct Exchange {
        wxHTTP http;
        std::unique_ptr<wxInputStream> answer;  // released before the client
    };
    auto exchange = std::make_shared<Exchange>();
    prepareHttpClient(exchange->http);
    exchange->http.Connect(server.host, server.port);  // a failure shows as a missing answer
    HttpText text;
    if (!headersArrive(
            limits,
            [exchange, path] { exchange->answer.reset(exchange->http.GetInputStream(path)); }) ||
        !exchange->answer) {
        return text;
    }
    boundBodyReads(exchange->http, limits);
    text.answered = true;
    wxStringOutputStream body(&text.body, wxConvUTF8);
    exchange->answer->Read(body);
    return text;
}
