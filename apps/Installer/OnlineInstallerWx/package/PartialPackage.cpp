/*
 * Names, writes, reads and removes the two files that lie beside a package while it is incomplete:
 * the partial itself and a small text record of where it came from. partialRecordText and
 * parsePartialRecord are two sides of one format and must change together. The pair is removed as
 * one by removePartial, while removePartialRecord leaves the partial's bytes in place. Nothing is
 * held in memory between calls; the package path alone finds both files.
 */
#include "PartialPackage.h"

#include "DecimalNumber.h"
#include "PrivateFiles.h"
#include "TextLines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

const char* const PARTIAL_SUFFIX = ".part";
const char* const RECORD_SUFFIX = ".part.record";
// Compared exactly when a record is read, so changing this text makes the records already on disk
// unreadable, and their partials are then not continued.
const char* const RECORD_HEADING = OI_COMMAND_NAME " partial 1";
// Two addresses, a validator and a number: far less than this.
const std::size_t MOST_RECORD_BYTES = std::size_t{16} * 1024;

// The file at path is this user's regular file with one link, changed no
// earlier than the oldest time; true too when nothing is there.
bool isFreshOwnFileOrMissing(const std::string& path, std::time_t oldest) {
    struct stat info;
    // lstat looks at a link itself, not at its target. Any failure of it counts as missing, so an
    // absent file alone is no reason to remove the other one.
    if (::lstat(path.c_str(), &info) != 0) return true;
    return isOwnSingleFile(info) && info.st_mtime >= oldest;
}

}  // namespace

std::string partialPathOf(const std::string& packagePath) { return packagePath + PARTIAL_SUFFIX; }

std::string partialRecordPathOf(const std::string& packagePath) {
    return packagePath + RECORD_SUFFIX;
}

std::string partialRecordText(const PartialRecord& record) {
    return std::string(RECORD_HEADING) + "\n" + record.requested + "\n" + record.answered + "\n" +
           record.validator + "\n" + std::to_string(record.size) + "\n";
}

std::optional<PartialRecord> parsePartialRecord(const std::string& text) {
    const std::vector<std::string> lines = linesOf(text);
    // The closing newline shows that the last line is complete: a record cut inside its size,
    // 52428800 becoming 5242, would otherwise read as a valid smaller number. An address or
    // validator containing a line break would change the count of lines, and is refused as well.
    if (!endsWith(text, "\n") || lines.size() != 5 || lines[0] != RECORD_HEADING ||
        lines[1].empty() || lines[2].empty() || lines[3].empty())
        return std::nullopt;
    const std::optional<std::int64_t> size = parseDigits(lines[4]);
    if (!size.has_value() || size.value() <= 0) return std::nullopt;
    return PartialRecord{lines[1], lines[2], lines[3], size.value()};
}

bool keepPartialRecord(const std::string& packagePath, const PartialRecord& record) {
    return replaceFileWhole(partialRecordPathOf(packagePath), partialRecordText(record));
}

std::optional<PartialRecord> readPartialRecord(const std::string& packagePath) {
    std::string text;
    return readOwnFile(partialRecordPathOf(packagePath), MOST_RECORD_BYTES, &text)
               ? parsePartialRecord(text)
               : std::nullopt;
}

bool partialLeftThere(const std::string& packagePath) {
    struct stat info;
    return ::lstat(partialPathOf(packagePath).c_str(), &info) == 0 ||
           ::lstat(partialRecordPathOf(packagePath).c_str(), &info) == 0;
}

void removePartial(const std::string& packagePath) {
    // A link is removed itself, never its target.
    ::unlink(partialPathOf(packagePath).c_str());
    removePartialRecord(packagePath);
}

void removePartialRecord(const std::string& packagePath) {
    ::unlink(partialRecordPathOf(packagePath).c_str());
}

void removeStalePartial(const std::string& packagePath, std::time_t now) {
    const std::time_t oldest = now - MOST_PARTIAL_AGE_SECONDS;
    // One bad half condemns both: a partial or record that is too old or not this user's own file,
    // or a partial whose record is missing or does not parse. When neither file exists, nothing is
    // done.
    if (!isFreshOwnFileOrMissing(partialPathOf(packagePath), oldest) ||
        !isFreshOwnFileOrMissing(partialRecordPathOf(packagePath), oldest) ||
        (partialLeftThere(packagePath) && !readPartialRecord(packagePath)))
        removePartial(packagePath);
}
