#include "CertificateAuthorities.h"

#include "TrustedFolder.h"

#include <vector>

namespace {

const char* const DATA_FOLDER = OI_COMMAND_NAME;
const char* const BUNDLE_FILE_NAME = "/ca-bundle.pem";

}  // namespace

std::string installedCertificateAuthorities(const std::string& executablePath,
                                            const std::string& resourcesFolder) {
    std::vector<std::string> folders = trustedProgramFolders(executablePath, DATA_FOLDER);
    if (!resourcesFolder.empty()) folders.push_back(resourcesFolder);
    std::string bundle;
    for (const std::string& folder : folders)
        if (readTrustedFile(folder + BUNDLE_FILE_NAME, MOST_CA_BUNDLE_BYTES, &bundle) &&
            !bundle.empty())
            return bundle;
    return std::string();
}
