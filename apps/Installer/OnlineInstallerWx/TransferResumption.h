#pragma once

#include "HttpExchange.h"

#include <cstdint>
#include <string>
#include <vector>

// A package transfer that the network cuts is resumed only where the server
// promised that the rest can be asked for (byte ranges) and named the file it
// sent (a validator), and only with an answer that continues exactly that
// file: no byte of one file is ever joined to another.

// The status of the package's first answer: the whole file, and nothing else.
const long FIRST_ANSWER_STATUS = 200;

// The most times one package transfer is resumed.
const int MOST_RESUMPTIONS = 3;
// The pause before each resumption.
const unsigned long RESUMPTION_PAUSE_MICROSECONDS = 1000000;

// The byte range that a Content-Range header names.
struct ContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t complete = 0;  // the size of the whole file
};

// Reads "bytes FIRST-LAST/COMPLETE" (the unit in any case, digits alone, first
// <= last < complete); false for anything else, an unknown size ("*") too.
bool parseContentRange(const std::string& value, ContentRange* range);

// The validator with which a cut transfer of this answer may be resumed: a
// 200 that offers byte ranges, with a strong ETag, or else (no ETag at all) a
// Last-Modified date, as received. Empty when the transfer cannot be resumed:
// a weak or malformed ETag counts as no validator.
std::string resumptionValidator(const AnswerHead& first);

// The header lines that ask for the rest of the file from offset on, as long
// as it is still the file that the validator names.
std::vector<std::string> resumptionHeaders(std::int64_t offset, const std::string& validator);

// Whether an answer to that request continues the transfer of a file of size
// bytes at offset: a 206 whose range runs from offset to the end of a file of
// that size, whose Content-Length (if any) is what is left, and which carries
// the very validator of the first answer: the same strong ETag, or, where the
// first carried no ETag, no ETag either and the same Last-Modified.
bool continuesTransfer(const AnswerHead& answer, const AnswerHead& first, std::int64_t offset,
                       std::int64_t size);
