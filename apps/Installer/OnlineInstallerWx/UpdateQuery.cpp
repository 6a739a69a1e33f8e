#include "UpdateQuery.h"

#include <wx/datetime.h>

namespace {

const char* const ADDRESS_MARKER = "url=";
const size_t SEPARATOR_LENGTH = 1;  // the character between "url=" and the address
const char* const PACKAGE_EXTENSIONS[] = {".exe", ".dmg"};
const long MINUTES_PER_HOUR = 60;

}  // namespace

wxString updateQueryPath(int utcOffsetHours, bool developer) {
    wxString path = "/?";
    path << "a=OnlineInstaller-Master"
         << "&b=000.000.000.001"
         << "&o="
         << "mac"
         << "&tz=UTC+" << utcOffsetHours << "&brand="
         << "QRZ";
    if (developer) {
        path << "&devel=1";
    }
    return path;
}

int wholeHoursOf(long offsetMinutes) {
    return static_cast<int>(offsetMinutes / MINUTES_PER_HOUR);  // truncates toward zero
}

int localUtcOffsetHours() {
    const wxDateTime now = wxDateTime::Now();
    const wxDateTime utc = now.ToUTC(false);  // daylight saving counts
    return wholeHoursOf((now - utc).GetMinutes());
}

bool findDownloadAddress(const wxString& answer, wxString* address) {
    const size_t marker = answer.find(ADDRESS_MARKER);
    if (marker == wxString::npos) {
        return false;
    }
    const size_t start = marker + wxStrlen(ADDRESS_MARKER) + SEPARATOR_LENGTH;
    if (start >= answer.length()) {
        address->clear();
        return true;
    }
    size_t end = wxString::npos;  // just past the extension of the address
    for (const char* extension : PACKAGE_EXTENSIONS) {
        const size_t found = answer.find(extension, start);
        if (found == wxString::npos) {
            continue;
        }
        const size_t candidate = found + wxStrlen(extension);
        if (end == wxString::npos || candidate < end) {
            end = candidate;
        }
    }
    *address = answer.substr(start, end == wxString::npos ? end : end - start);
    return true;
}
