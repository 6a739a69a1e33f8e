#include "BuildSettings.h"

#include "CertificateAuthorities.h"
#include "NativePath.h"

InstallerSettings buildSettings() {
    InstallerSettings settings;
    settings.updateHost = OI_UPDATE_HOST;
    settings.updateScheme = OI_UPDATE_SCHEME;
    settings.updateOs = OI_UPDATE_OS;
    settings.updateQueryBuild = OI_UPDATE_QUERY_BUILD;
    settings.http.userAgent = OI_HTTP_USER_AGENT;
    settings.packageFileName = OI_PACKAGE_FILE_NAME;
    settings.openCommand = OI_OPEN_COMMAND;
    settings.vendorDownloadPage = OI_VENDOR_DOWNLOAD_PAGE;
    settings.download = {OI_DOWNLOAD_CHUNK_BYTES, OI_DOWNLOAD_PAUSE_US, OI_PACKAGE_PUBLIC_KEY,
                         OI_OLDEST_PACKAGE_TIMESTAMP};
    if (OI_OWN_CA_BUNDLE) {
        settings.http.ownAuthorities = true;
        settings.http.caBundle =
            installedCertificateAuthorities(executableFile(), bundleResources());
    }
    return settings;
}
