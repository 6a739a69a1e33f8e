#include "HttpFetch.h"

WebAddress serverAddress(const std::string& scheme, const std::string& hostAndPort,
                         const std::string& path) {
    return WebAddress::parse(scheme + "://" + hostAndPort + path);
}

HttpText fetchText(const WebAddress& address, const HttpSetup& setup,
                   const std::vector<std::string>& headers) {
    HttpExchange exchange(address, setup);
    for (const std::string& header : headers) exchange.addHeader(header);
    exchange.limitTotalTime(setup.limits.textExchange);
    BodyCollector receiver(setup.limits.maxTextBytes);  // never a truncated list or answer
    const HttpEnding ending = exchange.run(receiver);
    HttpText text;
    // Over TLS a cut is told from an end, so that a text cut short by someone
    // on the way is no answer; plain HTTP tells them apart only by the length
    // that the answer announced.
    text.answered = ending == HttpEnding::Complete ||
                    (ending == HttpEnding::Interrupted && address.scheme() != TLS_SCHEME &&
                     receiver.announcedLength() < 0);
    if (text.answered) {
        const std::string& bytes = receiver.bytes();
        text.body = bytes.substr(0, validUtf8Length(bytes.data(), bytes.size()));
        text.cacheControl = receiver.cacheControl();
        return text;
    }
    text.problem = exchange.problem();
    text.refusedStatus = exchange.refusedStatus();
    if (ending == HttpEnding::Abandoned && text.problem.empty()) {
        text.problem = "more than " + std::to_string(setup.limits.maxTextBytes) +
                       " bytes, a head over the bound, or longer than the time allowed";
    } else if (ending == HttpEnding::Interrupted) {
        text.problem = "cut short: " + text.problem;
    } else if (text.problem.empty()) {
        text.problem = "no answer";
    }
    return text;
}
