// Build settings of the test build of the installer: the same values as the
// installer's, except that the tests pick the update server (their own
// scripted server on an ephemeral port, over http or https), the open command,
// the certificate authority, the signing key they make at test time, the
// oldest signing time accepted, the system the query names and the package's
// file name, and may shorten the waits of an exchange.
#include "BuildSettings.h"
#include "CertificateAuthorities.h"
#include "NativePath.h"

#include <wx/stdpaths.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

wxString environmentOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return wxString::FromUTF8(value != nullptr ? value : fallback);
}

long numberFromEnvironment(const char* name, long fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtol(value, nullptr, 10) : fallback;
}

std::string fileText(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

InstallerSettings buildSettings() {
    InstallerSettings settings;
    settings.updateHost = environmentOr("OI_TEST_UPDATE_HOST", OI_UPDATE_HOST);
    settings.updateScheme = environmentOr("OI_TEST_UPDATE_SCHEME", OI_UPDATE_SCHEME);
    settings.updateOs = environmentOr("OI_TEST_UPDATE_OS", OI_UPDATE_OS);
    settings.updateQueryBuild = environmentOr("OI_TEST_UPDATE_QUERY_BUILD", OI_UPDATE_QUERY_BUILD);
    settings.http.userAgent =
        environmentOr("OI_TEST_HTTP_USER_AGENT", OI_HTTP_USER_AGENT).utf8_string();
    settings.packageFileName = environmentOr("OI_TEST_PACKAGE_FILE_NAME", OI_PACKAGE_FILE_NAME);
    settings.openCommand = wxString::FromUTF8(OI_OPEN_COMMAND);
    settings.vendorDownloadPage =
        environmentOr("OI_TEST_VENDOR_DOWNLOAD_PAGE", OI_VENDOR_DOWNLOAD_PAGE);
    settings.packagePublicKey =
        environmentOr("OI_TEST_PACKAGE_PUBLIC_KEY", OI_PACKAGE_PUBLIC_KEY).utf8_string();
    const char* oldest = std::getenv("OI_TEST_OLDEST_PACKAGE_TIMESTAMP");
    settings.oldestPackageTimestamp =
        oldest != nullptr ? std::strtoll(oldest, nullptr, 10) : OI_OLDEST_PACKAGE_TIMESTAMP;
    settings.downloadChunkBytes = OI_DOWNLOAD_CHUNK_BYTES;
    settings.downloadPauseMicroseconds = OI_DOWNLOAD_PAUSE_US;
    // The tests' own authority, read from where the test made it; else the
    // build's, as the installer reads them.
    if (const char* authority = std::getenv("OI_TEST_CA_BUNDLE")) {
        settings.http.ownAuthorities = true;
        settings.http.caBundle = fileText(authority);
    } else if (OI_OWN_CA_BUNDLE) {
        settings.http.ownAuthorities = true;
        settings.http.caBundle =
            installedCertificateAuthorities(executableFile(), bundleResources());
    }
    // The waits that would make the tests slow can be shortened.
    HttpLimits& limits = settings.http.limits;
    limits.connectSeconds = numberFromEnvironment("OI_TEST_CONNECT_SECONDS", limits.connectSeconds);
    limits.stallSeconds = numberFromEnvironment("OI_TEST_STALL_SECONDS", limits.stallSeconds);
    limits.textExchangeSeconds =
        numberFromEnvironment("OI_TEST_EXCHANGE_SECONDS", limits.textExchangeSeconds);
    return settings;
}
