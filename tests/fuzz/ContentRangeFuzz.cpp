// The headers that decide whether a cut package transfer is resumed: the
// Content-Range of a partial answer, and the validator that a first answer
// offers (which goes back to the server in a header line).
#include "FuzzText.h"
#include "TransferResumption.h"

#include <string>

namespace {

bool holdsControlCharacter(const std::string& text) {
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up could be negative where char is signed, and UTF-8
        // text would count as control characters.
        if (static_cast<unsigned char>(c) < ' ' || c == 0x7f) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzText input(data, size);
    const std::optional<ContentRange> parsed = parseContentRange(input.raw);
    // Input that is no range still goes on to the validator checks below, with a default range in
    // its place.
    const ContentRange range = parsed.value_or(ContentRange{});
    if (parsed) {
        // For example "bytes 0-99/200" gives first 0, last 99 and complete 200; last is inclusive,
        // so it must stay below complete.
        fuzzCheck(0 <= range.first && range.first <= range.last && range.last < range.complete,
                  "a range within its file");
        const std::optional<ContentRange> again =
            parseContentRange("bytes " + std::to_string(range.first) + "-" +
                              std::to_string(range.last) + "/" + std::to_string(range.complete));
        fuzzCheck(again && again->first == range.first && again->last == range.last &&
                      again->complete == range.complete,
                  "a range reads back");
    }

    AnswerHead first;
    first.status = 200;
    first.acceptRanges = "bytes";
    first.entityTag = input.raw;
    first.lastModified = input.raw;
    // The same input is tried as an entity tag, then with the tag cleared so that only the date
    // can serve as validator.
    for (const AnswerHead& head : {first, [&] {
                                       AnswerHead dated = first;
                                       dated.entityTag.clear();
                                       return dated;
                                   }()}) {
        const std::string validator = resumptionValidator(head);
        fuzzCheck(validator.empty() || validator == input.raw, "the validator as received");
        for (const std::string& line : resumptionHeaders(0, validator)) {
            fuzzCheck(!holdsControlCharacter(line), "no header line can be split");
        }
    }

    AnswerHead partial = first;
    partial.status = 206;
    partial.contentRange = input.raw;
    // Offset and size come from the parsed range itself, so start and size agree and the end is
    // what remains to be judged: "bytes 0-99/200" must not continue the transfer, while "bytes
    // 0-199/200" may.
    const std::int64_t offset = range.first;
    const std::int64_t complete = range.complete;
    if (continuesTransfer(partial, first, offset, complete)) {
        fuzzCheck(range.last == complete - 1, "the rest runs to the end of the file");
    }
    return 0;
}
