/*
 * Searches the trusted program folders in order and returns the first certificate bundle that can
 * be read and is not empty, or an empty string.
 */
#include "CertificateAuthorities.h"
#include "NativePath.h"

#include "TrustedFolder.h"

#include <wx/stdpaths.h>

namespace {

const char* const DATA_FOLDER = OI_DATA_FOLDER;
const char* const BUNDLE_FILE_NAME = "/ca-bundle.pem";

}  // namespace

std::string installedCertificateAuthorities(const wxString& executablePath) {
    std::vector<std::string> folders =
        trustedProgramFolders(nativePath(executablePath), DATA_FOLDER);
#ifdef __APPLE__
    // Appended last, so the bundle's resources are tried only after the other folders gave
    // nothing.
    folders.push_back(nativePath(wxStandardPaths::Get().GetResourcesDir()));
#endif
    std::string bundle;
    for (const std::string& folder : folders) {
        if (readTrustedFile(folder + BUNDLE_FILE_NAME, MOST_CA_BUNDLE_BYTES, &bundle) &&
            !bundle.empty()) {
            return bundle;
        }
    }
    return std::string();
}
