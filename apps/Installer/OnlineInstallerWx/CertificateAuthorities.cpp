/*
 * Searches the program's trusted folders, and on macOS the bundle's resources last, for the first
 * certificate bundle that can be read.
 */
#include "CertificateAuthorities.h"

#include "TrustedFolder.h"

#include <wx/stdpaths.h>

namespace {

const char* const DATA_FOLDER = OI_DATA_FOLDER;
const char* const BUNDLE_FILE_NAME = "/ca-bundle.pem";

}  // namespace

std::string installedCertificateAuthorities(const wxString& executablePath) {
    wxArrayString folders = trustedProgramFolders(executablePath, DATA_FOLDER);
#ifdef __APPLE__
    folders.Add(wxStandardPaths::Get().GetResourcesDir());
#endif
    std::string bundle;
    for (const wxString& folder : folders) {
        // An empty file counts as a missing one: the search goes on to the next folder.
        if (readTrustedFile(folder + BUNDLE_FILE_NAME, MOST_CA_BUNDLE_BYTES, &bundle) &&
            !bundle.empty()) {
            return bundle;
        }
    }
    return std::string();
}
