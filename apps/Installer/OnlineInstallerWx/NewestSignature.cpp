#include "NewestSignature.h"

#include "DecimalNumber.h"
#include "PrivateFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

namespace {

const char* const RELEASED_RUN_FILE_NAME = "corvane-online-installer.newest";
const char* const DEVELOPER_RUN_FILE_NAME = "corvane-online-installer.newest-devel";

const char* const NEW_FILE_SUFFIX = ".new";
// The 19 digits of the largest signed 64-bit number, and a line end.
const std::size_t MOST_FILE_BYTES = 20;

}  // namespace

const char* newestSignatureFileName(bool developerRun) {
    return developerRun ? DEVELOPER_RUN_FILE_NAME : RELEASED_RUN_FILE_NAME;
}

std::int64_t newestSignatureSeen(const wxString& path) {
    const int fd = openOwnRegularFile(path, O_RDONLY);
    if (fd < 0) {
        return 0;
    }
    char bytes[MOST_FILE_BYTES + 1];
    const ssize_t got = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    if (got <= 0 || static_cast<std::size_t>(got) > MOST_FILE_BYTES) {
        return 0;
    }
    std::string_view text(bytes, static_cast<std::size_t>(got));
    if (text.back() == '\n') {
        text.remove_suffix(1);
    }
    std::int64_t seconds = 0;
    return parseDigits(text, &seconds) ? seconds : 0;
}

bool rememberNewestSignature(const wxString& path, std::int64_t signedAt) {
    if (signedAt <= newestSignatureSeen(path)) {
        return true;
    }
    // The new file is made afresh: whatever a run that ended half-way left
    // under its name goes first.
    const wxString newPath = path + NEW_FILE_SUFFIX;
    ::unlink(newPath.fn_str());
    const int fd = openOwnRegularFile(newPath, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) {
        return false;
    }
    const std::string text = std::to_string(signedAt) + "\n";
    const bool written = writeAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(newPath.fn_str(), path.fn_str()) != 0) {
        ::unlink(newPath.fn_str());
        return false;
    }
    return true;
}
