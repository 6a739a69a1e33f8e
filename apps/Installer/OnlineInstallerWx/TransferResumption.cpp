#include "TransferResumption.h"

#include "TextTrim.h"

#include <strings.h>
#include <cctype>

namespace {

const char* const BYTE_UNIT = "bytes";
const long FIRST_ANSWER_STATUS = 200;
const long PARTIAL_CONTENT_STATUS = 206;
// More digits than a byte count of a package can need, and few enough that
// they never overflow.
const std::size_t MOST_NUMBER_DIGITS = 18;

bool isByteUnit(const std::string& unit) { return ::strcasecmp(unit.c_str(), BYTE_UNIT) == 0; }

// Reads text[at, end) as a number of digits alone.
bool readNumber(const std::string& text, std::size_t at, std::size_t end, std::int64_t* number) {
    if (end <= at || end - at > MOST_NUMBER_DIGITS) {
        return false;
    }
    std::int64_t value = 0;
    for (std::size_t i = at; i < end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    *number = value;
    return true;
}

// Whether an Accept-Ranges value (a list of units) names byte ranges.
bool offersByteRanges(const std::string& acceptRanges) {
    std::size_t start = 0;
    // "<=" lets the empty piece after a trailing comma be looked at too; the last piece sets start
    // to size + 1, which ends the loop.
    while (start <= acceptRanges.size()) {
        std::size_t comma = acceptRanges.find(',', start);
        if (comma == std::string::npos) {
            comma = acceptRanges.size();
        }
        if (isByteUnit(trimmedBlanks(acceptRanges.substr(start, comma - start)))) {
            return true;
        }
        start = comma + 1;
    }
    return false;
}

// A strong entity tag: a quoted string of visible ASCII without quotes.
bool isStrongEntityTag(const std::string& tag) {
    // A weak tag such as W/"abc" fails here, as it does not start with the quote.
    if (tag.size() < 2 || tag.front() != '"' || tag.back() != '"') {
        return false;
    }
    for (std::size_t i = 1; i + 1 < tag.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(tag[i]);
        if (c <= ' ' || c == '"' || c >= 0x7f) {
            return false;
        }
    }
    return true;
}

// A date as it may go back in a header line: printable ASCII alone.
bool isPrintableDate(const std::string& date) {
    if (date.empty()) {
        return false;
    }
    for (const char c : date) {
        if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) >= 0x7f) {
            return false;
        }
    }
    return true;
}

bool sameWhereBothCarryIt(const std::string& first, const std::string& later) {
    return first.empty() || later.empty() || first == later;
}

}  // namespace

bool parseContentRange(const std::string& value, ContentRange* range) {
    const std::size_t space = value.find(' ');
    const std::size_t dash = value.find('-');
    const std::size_t slash = value.find('/');
    if (space == std::string::npos || dash == std::string::npos || slash == std::string::npos ||
        !(space < dash && dash < slash) || !isByteUnit(value.substr(0, space))) {
        return false;
    }
    ContentRange read;
    if (!readNumber(value, space + 1, dash, &read.first) ||
        !readNumber(value, dash + 1, slash, &read.last) ||
        !readNumber(value, slash + 1, value.size(), &read.complete) || read.first > read.last ||
        read.last >= read.complete) {
        return false;
    }
    *range = read;
    return true;
}

std::string resumptionValidator(const AnswerHead& first) {
    if (first.status != FIRST_ANSWER_STATUS || !offersByteRanges(first.acceptRanges)) {
        return std::string();
    }
    if (!first.entityTag.empty()) {
        return isStrongEntityTag(first.entityTag) ? first.entityTag : std::string();
    }
    return isPrintableDate(first.lastModified) ? first.lastModified : std::string();
}

// If-Range makes a server whose file has changed send all of it with status 200, which
// continuesTransfer refuses.
std::vector<std::string> resumptionHeaders(std::int64_t offset, const std::string& validator) {
    return {"Range: bytes=" + std::to_string(offset) + "-", "If-Range: " + validator};
}

bool continuesTransfer(const AnswerHead& answer, const AnswerHead& first, std::int64_t offset,
                       std::int64_t size) {
    ContentRange range;
    std::int64_t length = 0;
    return answer.status == PARTIAL_CONTENT_STATUS &&
           parseContentRange(answer.contentRange, &range) && range.first == offset &&
           range.last == size - 1 && range.complete == size &&
           (answer.contentLength.empty() ||
            (readNumber(answer.contentLength, 0, answer.contentLength.size(), &length) &&
             length == size - offset)) &&
           sameWhereBothCarryIt(first.entityTag, answer.entityTag) &&
           sameWhereBothCarryIt(first.lastModified, answer.lastModified);
}
