/*
 * Takes each configured value unchanged, then, where the build has its own certificate
 * authorities, adds the bundle found for the running program.
 */
#include "BuildSettings.h"

#include "BuildSettingTable.h"

#include "CertificateAuthorities.h"
#include "NativePath.h"

InstallerSettings buildSettings() {
    InstallerSettings settings = settingsFrom(
        [](const char*, const char* configured) { return configured; }, OI_OPEN_COMMAND);
    if (OI_OWN_CA_BUNDLE) {
        settings.http.ownAuthorities = true;
        settings.http.caBundle =
            installedCertificateAuthorities(executableFile(), bundleResources());
    }
    return settings;
}
