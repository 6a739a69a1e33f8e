#pragma once

// A package being received is written as a partial file beside the package's
// name, with a record of where it came from, so that a run that ends early
// (the window closed, the process killed, the power gone) leaves something
// that the next run continues. Only a complete package takes the name.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

// "online.dmg.part" for "online.dmg", and its record.
std::string partialPathOf(const std::string& packagePath);
std::string partialRecordPathOf(const std::string& packagePath);

// Partials are removed at start once this old.
const std::time_t MOST_PARTIAL_AGE_SECONDS = std::time_t{14} * 24 * 60 * 60;

// What the record says of a partial package.
struct PartialRecord {
    std::string requested;  // the package address that the update answer named
    std::string answered;   // the address whose answer was received, after redirects
    std::string validator;  // as the first answer gave it (see resumptionValidator)
    std::int64_t size = 0;  // the size that the first answer announced
};

// The record as a small text file, and read back: none for anything that is
// not a whole record of that form, or (readPartialRecord) not held whole by
// this user's regular file with one link. keepPartialRecord replaces the
// one before whole; false when it could not.
std::string partialRecordText(const PartialRecord& record);
std::optional<PartialRecord> parsePartialRecord(const std::string& text);
bool keepPartialRecord(const std::string& packagePath, const PartialRecord& record);
std::optional<PartialRecord> readPartialRecord(const std::string& packagePath);

// Whether anything (a link too) stands at the partial's path or its record's.
bool partialLeftThere(const std::string& packagePath);

// Removes the partial and its record, or the record alone.
void removePartial(const std::string& packagePath);
void removePartialRecord(const std::string& packagePath);

// At start: removes the partial and its record when either is older than
// MOST_PARTIAL_AGE_SECONDS at now, or is not this user's regular file with
// one link, or when there is no sound record (no run could continue it).
void removeStalePartial(const std::string& packagePath, std::time_t now);
