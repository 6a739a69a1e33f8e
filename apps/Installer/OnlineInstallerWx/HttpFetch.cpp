#include "HttpFetch.h"

#include <string>

namespace {

// The length of the UTF-8 sequence that starts with lead, 0 if none does.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 0;
}

// The range the second byte of a sequence must lie in: it excludes overlong
// forms, UTF-16 surrogates and code points beyond U+10FFFF.
bool validSecondByte(unsigned char lead, unsigned char second) {
    switch (lead) {
        case 0xe0:
            return second >= 0xa0 && second <= 0xbf;
        case 0xed:
            return second >= 0x80 && second <= 0x9f;
        case 0xf0:
            return second >= 0x90 && second <= 0xbf;
        case 0xf4:
            return second >= 0x80 && second <= 0x8f;
        default:
            return second >= 0x80 && second <= 0xbf;
    }
}

}  // namespace

std::size_t validUtf8Length(const char* data, std::size_t size) {
    std::size_t valid = 0;
    while (valid < size) {
        const unsigned char lead = static_cast<unsigned char>(data[valid]);
        const std::size_t length = sequenceLength(lead);
        if (length == 0 || length > size - valid) {
            break;
        }
        bool whole =
            length == 1 || validSecondByte(lead, static_cast<unsigned char>(data[valid + 1]));
        for (std::size_t i = 2; whole && i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(data[valid + i]);
            whole = next >= 0x80 && next <= 0xbf;
        }
        if (!whole) {
            break;
        }
        valid += length;
    }
    return valid;
}

WebAddress serverAddress(const wxString& scheme, const wxString& hostAndPort,
                         const wxString& path) {
    return WebAddress::parse((scheme + "://" + hostAndPort + path).utf8_string());
}

HttpText fetchText(const WebAddress& address, const HttpSetup& setup) {
    HttpExchange exchange(address, setup);
    exchange.limitTotalSeconds(setup.limits.textExchangeSeconds);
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
        text.body = wxString::FromUTF8(bytes.data(), validUtf8Length(bytes.data(), bytes.size()));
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
