#pragma once

#include <cstddef>
#include <string>

// The largest bundle that is read: a whole system's store is a few hundred KiB.
const std::size_t MOST_CA_BUNDLE_BYTES = std::size_t{4} * 1024 * 1024;

// The certificate authorities that a build brings along (its CA_BUNDLE),
// installed as "ca-bundle.pem" in the program's data folder (see
// trustedProgramFolders) or, on macOS, in the bundle's resources (last, when
// given): the first that no other user can change (see readTrustedFile);
// empty when there is none.
std::string installedCertificateAuthorities(const std::string& executablePath,
                                            const std::string& resourcesFolder = std::string());
