#include "TransferResumption.h"

#include "HttpLimits.h"

#include "DecimalNumber.h"
#include "TextLines.h"
#include "TextTrim.h"

#include <strings.h>

#include <algorithm>
#include <string_view>

namespace {

const char* const BYTE_UNIT = "bytes";
const long PARTIAL_CONTENT_STATUS = 206;
bool isByteUnit(const std::string& unit) { return ::strcasecmp(unit.c_str(), BYTE_UNIT) == 0; }

// Whether an Accept-Ranges value (a list of units) names byte ranges.
bool offersByteRanges(const std::string& acceptRanges) {
    const std::vector<std::string> units = piecesOf(acceptRanges, ',');
    return std::any_of(units.begin(), units.end(),
                       [](const std::string& unit) { return isByteUnit(trimmedBlanks(unit)); });
}

// Whether every character lies from first to DEL, DEL excluded.
bool allWithin(std::string_view text, unsigned char first) {
    return std::all_of(
        text.begin(), text.end(),
        [first](char c) {
            return static_cast<unsigned char>(c) >= first && static_cast<unsigned char>(c) < 0x7f;
        });
}

// A strong entity tag: a quoted string of visible ASCII without quotes.
bool isStrongEntityTag(const std::string& tag) {
    if (tag.size() < 2 || tag.front() != '"' || tag.back() != '"') return false;
    const std::string_view inside = std::string_view(tag).substr(1, tag.size() - 2);
    return allWithin(inside, '!') && inside.find('"') == std::string_view::npos;
}

// A date as it may go back in a header line: printable ASCII alone.
bool isPrintableDate(const std::string& date) { return !date.empty() && allWithin(date, ' '); }

// Whether a later answer names the file by the very validator that the first
// answer gave: its strong ETag, or its date when it carried no ETag.
bool carriesTheValidator(const AnswerHead& later, const AnswerHead& first) {
    if (!first.entityTag.empty()) return later.entityTag == first.entityTag;
    return later.entityTag.empty() && later.lastModified == first.lastModified;
}

}  // namespace

std::optional<ContentRange> parseContentRange(const std::string& value) {
    const std::size_t space = value.find(' ');
    const std::size_t dash = value.find('-');
    const std::size_t slash = value.find('/');
    if (space == std::string::npos || dash == std::string::npos || slash == std::string::npos ||
        !(space < dash && dash < slash) || !isByteUnit(value.substr(0, space)))
        return std::nullopt;
    const std::string_view text(value);
    const std::optional<std::int64_t> first = parseDigits(text.substr(space + 1, dash - space - 1));
    const std::optional<std::int64_t> last = parseDigits(text.substr(dash + 1, slash - dash - 1));
    const std::optional<std::int64_t> complete = parseDigits(text.substr(slash + 1));
    if (!first || !last || !complete || *first > *last || *last >= *complete) return std::nullopt;
    return ContentRange{*first, *last, *complete};
}

namespace {

// Why no range can continue a cut of this first answer, whatever its
// validator; empty when one can.
std::string unrangeableBecause(const AnswerHead& first) {
    if (first.status != FIRST_ANSWER_STATUS) return "the answer is no 200";
    if (!first.contentCoding.empty())
        return "the server codes the package (Content-Encoding: " + first.contentCoding +
               "): the bytes it counts are not the package's";
    if (first.contentLength <= 0) return "the first answer announced no length";
    if (first.conflictingValidators)
        return "the first answer gave its validators twice, differently";
    if (!first.acceptRanges.empty() && !offersByteRanges(first.acceptRanges))
        return "the server takes no byte ranges (Accept-Ranges: " + first.acceptRanges + ")";
    return std::string();
}

}  // namespace

std::string unresumableBecause(const AnswerHead& first) {
    std::string unrangeable = unrangeableBecause(first);
    if (!unrangeable.empty()) return unrangeable;
    if (!first.entityTag.empty()) {
        return isStrongEntityTag(first.entityTag)
                   ? std::string()
                   : "the first answer's ETag is weak or malformed, no validator";
    }
    return isPrintableDate(first.lastModified)
               ? std::string()
               : "the first answer named no validator (no strong ETag, no Last-Modified)";
}

bool resumableWithoutValidator(const AnswerHead& first) {
    return unrangeableBecause(first).empty();
}

std::string resumptionValidator(const AnswerHead& first) {
    if (!unresumableBecause(first).empty()) return std::string();
    return first.entityTag.empty() ? first.lastModified : first.entityTag;
}

AnswerHead firstAnswerWithValidator(const std::string& validator, std::int64_t size) {
    AnswerHead first;
    first.status = FIRST_ANSWER_STATUS;
    first.contentLength = size;
    first.acceptRanges = BYTE_UNIT;
    // A strong tag is quoted; a date never starts with a quote.
    (isStrongEntityTag(validator) ? first.entityTag : first.lastModified) = validator;
    return first;
}

std::vector<std::string> resumptionHeaders(std::int64_t offset, const std::string& validator) {
    std::vector<std::string> lines{"Range: bytes=" + std::to_string(offset) + "-"};
    if (!validator.empty()) lines.push_back("If-Range: " + validator);
    return lines;
}

bool continuesTransfer(const AnswerHead& answer, const AnswerHead& first, std::int64_t offset,
                       std::int64_t size, bool heldToValidator) {
    const std::optional<ContentRange> range = parseContentRange(answer.contentRange);
    return answer.status == PARTIAL_CONTENT_STATUS && !answer.conflictingValidators &&
           answer.contentCoding.empty() && range && range->first == offset &&
           range->last == size - 1 && range->complete == size &&
           (answer.contentLength < 0 || answer.contentLength == size - offset) &&
           (!heldToValidator || carriesTheValidator(answer, first));
}

ResumptionBudget::ResumptionBudget(unsigned long firstPauseMicroseconds,
                                   std::chrono::milliseconds mostTimeWithoutProgress,
                                   std::int64_t leastProgressBytes)
    : m_firstPause(firstPauseMicroseconds),
      m_mostWithoutProgress(mostTimeWithoutProgress),
      m_leastProgress(std::max<std::int64_t>(leastProgressBytes, 1)) {}

void ResumptionBudget::attempted(std::int64_t arrivedBytes, bool answered) {
    if (arrivedBytes - m_progressBytes >= m_leastProgress) {
        m_progressBytes = arrivedBytes;
        m_fruitless = m_empty = 0;
        m_lastProgress = Clock::now();
        return;
    }
    ++m_empty;
    if (answered) ++m_fruitless;
}

std::string ResumptionBudget::exhaustion() const {
    if (m_fruitless >= MOST_FRUITLESS_RESUMPTIONS)
        return std::to_string(m_fruitless) + " answers in a row without progress";
    if (Clock::now() - m_lastProgress >= m_mostWithoutProgress)
        return "no progress for " + durationText(m_mostWithoutProgress);
    return std::string();
}

unsigned long ResumptionBudget::nextPauseMicroseconds(long retryAfterSeconds) const {
    unsigned long pause = m_firstPause;
    for (int doubling = 0; doubling < m_empty && pause < LONGEST_RESUMPTION_PAUSE_MICROSECONDS;
         ++doubling)
        pause *= 2;
    pause = std::min(pause, std::max(m_firstPause, LONGEST_RESUMPTION_PAUSE_MICROSECONDS));
    if (retryAfterSeconds >= 0 && retryAfterSeconds <= LONGEST_HONOURED_RETRY_AFTER_SECONDS)
        pause = std::max(pause, static_cast<unsigned long>(retryAfterSeconds) * 1000000UL);
    return pause;
}
