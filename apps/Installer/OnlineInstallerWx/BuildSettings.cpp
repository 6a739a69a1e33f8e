#include "BuildSettings.h"

#include "CertificateAuthorities.h"
#include "NativePath.h"

#include <wx/stdpaths.h>

InstallerSettings buildSettings() {
    InstallerSettings settings;
    settings.updateHost = wxString::FromUTF8(OI_UPDATE_HOST);
    settings.updateScheme = wxString::FromUTF8(OI_UPDATE_SCHEME);
    settings.updateOs = wxString::FromUTF8(OI_UPDATE_OS);
    settings.updateQueryBuild = wxString::FromUTF8(OI_UPDATE_QUERY_BUILD);
    settings.http.userAgent = OI_HTTP_USER_AGENT;
    settings.packageFileName = wxString::FromUTF8(OI_PACKAGE_FILE_NAME);
    settings.openCommand = wxString::FromUTF8(OI_OPEN_COMMAND);
    settings.vendorDownloadPage = wxString::FromUTF8(OI_VENDOR_DOWNLOAD_PAGE);
    settings.packagePublicKey = OI_PACKAGE_PUBLIC_KEY;
    settings.oldestPackageTimestamp = OI_OLDEST_PACKAGE_TIMESTAMP;
    settings.downloadChunkBytes = OI_DOWNLOAD_CHUNK_BYTES;
    settings.downloadPauseMicroseconds = OI_DOWNLOAD_PAUSE_US;
    if (OI_OWN_CA_BUNDLE) {
        settings.http.ownAuthorities = true;
        settings.http.caBundle =
            installedCertificateAuthorities(executableFile(), bundleResources());
    }
    return settings;
}
