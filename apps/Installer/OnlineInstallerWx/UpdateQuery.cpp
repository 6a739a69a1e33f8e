/*
 * Builds the query sent to the update server and cuts the download address out of its answer. The
 * time zone in the query is a whole number of hours, which localUtcOffsetHours derives from the
 * clock through wholeHoursOf. The answer is searched as plain text, case-sensitively and without
 * decoding.
 */
#include "UpdateQuery.h"

#include <wx/datetime.h>

#include <iterator>
#include <vector>

const char* const DEFAULT_QUERY_BUILD = "000.000.000.001";

namespace {

const char* const ADDRESS_MARKER = "url=";
const size_t SEPARATOR_LENGTH = 1;  // the character between "url=" and the address
const char* const PACKAGE_EXTENSIONS[] = {".exe", ".dmg"};
const long MINUTES_PER_HOUR = 60;

}  // namespace

wxString updateQueryPath(int utcOffsetHours, bool developer, const wxString& os,
                         const wxString& build) {
    wxString path = "/?";
    path << "a=OnlineInstaller-Master"
         << "&b=" << build << "&o=" << os << "&tz=UTC+" << utcOffsetHours << "&brand="
         << "QRZ";
    if (developer) {
        path << "&devel=1";
    }
    return path;
}

int wholeHoursOf(long offsetMinutes) {
    // 330 minutes gives 5, and -210 gives -3 rather than -4.
    return static_cast<int>(offsetMinutes / MINUTES_PER_HOUR);  // truncates toward zero
}

int localUtcOffsetHours() {
    const wxDateTime now = wxDateTime::Now();
    // Both times are read as local clock fields, so their difference is the zone's offset,
    // positive east of UTC.
    const wxDateTime utc = now.ToUTC(false);  // daylight saving counts
    return wholeHoursOf((now - utc).GetMinutes());
}

wxString packageExtension(const wxString& packageFileName) {
    const size_t dot = packageFileName.rfind('.');
    return dot == wxString::npos ? wxString() : packageFileName.substr(dot);
}

bool findDownloadAddress(const wxString& answer, const wxString& packageExtension,
                         wxString* address) {
    const size_t marker = answer.find(ADDRESS_MARKER);
    if (marker == wxString::npos) {
        return false;
    }
    const size_t start = marker + wxStrlen(ADDRESS_MARKER) + SEPARATOR_LENGTH;
    // Nothing follows the separator: the marker was found, so this still counts as success, with
    // an empty address.
    if (start >= answer.length()) {
        address->clear();
        return true;
    }
    size_t end = wxString::npos;  // just past the extension of the address
    std::vector<wxString> extensions(std::begin(PACKAGE_EXTENSIONS), std::end(PACKAGE_EXTENSIONS));
    // An empty extension would be found at start itself and cut the address to nothing.
    if (!packageExtension.empty()) {
        extensions.push_back(packageExtension);
    }
    for (const wxString& extension : extensions) {
        const size_t found = answer.find(extension, start);
        if (found == wxString::npos) {
            continue;
        }
        const size_t candidate = found + extension.length();
        // The earliest end wins, whatever the order of the list: in "url= h/a.deb z.exe" with
        // ".deb" given, start is 5 and the ends are 18 and 12, so the address is "h/a.deb".
        if (end == wxString::npos || candidate < end) {
            end = candidate;
        }
    }
    *address = answer.substr(start, end == wxString::npos ? end : end - start);
    return true;
}
