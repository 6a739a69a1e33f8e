#pragma once

#include <cstddef>
#include <string>

// The certificate authorities that a build brings along (the CA_BUNDLE it
// was built with), installed beside the program as "ca-bundle.pem": in
// "<dir>/../share/corvane-online-installer" (an installation), in
// "<dir>/corvane-online-installer" (a build tree) or, on macOS, in the
// bundle's resources.

// The largest bundle that is read: the whole of a system's store is a few
// hundred kilobytes.
const std::size_t MOST_CA_BUNDLE_BYTES = std::size_t{4} * 1024 * 1024;

// The text of the bundle installed with the program at executablePath (a
// path in the system's bytes), from the first of those folders (the bundle's
// resources last, when given) that holds one that no other user can change
// (see readTrustedFile); empty when there is none.
std::string installedCertificateAuthorities(const std::string& executablePath,
                                            const std::string& resourcesFolder = std::string());
