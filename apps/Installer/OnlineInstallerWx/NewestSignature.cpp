#include "NewestSignature.h"

#include "DecimalNumber.h"
#include "PrivateFiles.h"

#include <string>

namespace {

const char* const RELEASED_RUN_FILE_NAME = "corvane-online-installer.newest";
const char* const DEVELOPER_RUN_FILE_NAME = "corvane-online-installer.newest-devel";

// The 19 digits of the largest signed 64-bit number, and a line end.
const std::size_t MOST_FILE_BYTES = 20;

}  // namespace

const char* newestSignatureFileName(bool developerRun) {
    return developerRun ? DEVELOPER_RUN_FILE_NAME : RELEASED_RUN_FILE_NAME;
}

std::int64_t newestSignatureSeen(const wxString& path) {
    std::string text;
    if (!readOwnFile(path, MOST_FILE_BYTES, &text) || text.empty()) {
        return 0;
    }
    if (text.back() == '\n') {
        text.pop_back();
    }
    std::int64_t seconds = 0;
    return parseDigits(text, &seconds) ? seconds : 0;
}

bool rememberNewestSignature(const wxString& path, std::int64_t signedAt) {
    return signedAt <= newestSignatureSeen(path) ||
           replaceFileWhole(path, std::to_string(signedAt) + "\n");
}
