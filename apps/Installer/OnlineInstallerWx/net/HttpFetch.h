#pragma once

#include "HttpExchange.h"
#include "Utf8Text.h"
#include "WebAddress.h"

#include <cstddef>
#include <string>
#include <vector>

// What a plain GET brought back.
struct HttpText {
    // false: unreachable or silent server, head too long or too slow, 4xx or
    // 5xx status, a body longer than the text limit, the exchange's time
    // limit passed, or a body cut short over https or short of its announced
    // length. Never a body cut at a limit.
    bool answered = false;
    // The body's UTF-8, up to its first byte that is not. Where the
    // body stopped arriving for the stall limit or the connection broke, a
    // plain HTTP answer without Content-Length counts, with what had come
    // until then; an https one, or one that announced its length, does not.
    std::string body;
    // Not answered: what went wrong, in English for a log (see
    // HttpExchange::problem).
    std::string problem;
    // Not answered: the 4xx or 5xx status that came, 0 for none.
    long refusedStatus = 0;
    // Answered: its Cache-Control, empty when it gave none.
    std::string cacheControl;
};

// The address of path on a server that the build names as "host" or
// "host:port" (an IPv6 address in brackets), reached over scheme ("http" or
// "https"); invalid when the library cannot read it so.
WebAddress serverAddress(const std::string& scheme, const std::string& hostAndPort,
                         const std::string& path);

// One plain GET of an address, within the setup's text limits and through its
// proxy, with the header lines given beside those of every request (the
// installer's own requests add none). Redirects are not followed: a 3xx
// answer's own body is the text.
HttpText fetchText(const WebAddress& address, const HttpSetup& setup = HttpSetup(),
                   const std::vector<std::string>& headers = {});
