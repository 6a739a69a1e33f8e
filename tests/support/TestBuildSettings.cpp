// Build settings of the test build of the installer: the same values as the
// installer's, except that the tests pick the update server (their own
// scripted server on an ephemeral port, over http or https), the open command,
// the certificate authority, the signing key they make at test time, the
// oldest signing time accepted, the system the query names and the package's
// file name, and may shorten the waits of an exchange.
#include "BuildSettingTable.h"
#include "BuildSettings.h"
#include "CertificateAuthorities.h"
#include "NativePath.h"
#include "PrivateFiles.h"

#include <cstdlib>
#include <string>

namespace {

std::string environmentOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

long long numberFromEnvironment(const char* name, long long fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtoll(value, nullptr, 10) : fallback;
}

}  // namespace

InstallerSettings buildSettings() {
    // Each setting as the test's OI_TEST_<NAME> gives it, else as configured;
    // the open command is the test's recorder, whatever a test asks.
    InstallerSettings settings = settingsFrom(
        [](const char* name, const char* configured) {
            return std::string(name) == "OPEN_COMMAND"
                       ? std::string(configured)
                       : environmentOr(("OI_TEST_" + std::string(name)).c_str(), configured);
        },
        OI_TEST_OPEN_COMMAND);
    // The tests' own authority, read from where the test made it; else the
    // build's, as the installer reads them.
    if (const char* authority = std::getenv("OI_TEST_CA_BUNDLE")) {
        settings.http.ownAuthorities = true;
        readOwnFile(authority, MOST_CA_BUNDLE_BYTES, &settings.http.caBundle);
    } else if (OI_OWN_CA_BUNDLE) {
        settings.http.ownAuthorities = true;
        settings.http.caBundle =
            installedCertificateAuthorities(executableFile(), bundleResources());
    }
    // The waits that would make the tests slow can be shortened.
    HttpLimits& limits = settings.http.limits;
    const auto secondsFromEnvironment = [](const char* name, HttpLimits::Duration fallback) {
        return HttpLimits::Duration(std::chrono::seconds(numberFromEnvironment(
            name, std::chrono::duration_cast<std::chrono::seconds>(fallback).count())));
    };
    limits.connect = secondsFromEnvironment("OI_TEST_CONNECT_SECONDS", limits.connect);
    limits.stall = secondsFromEnvironment("OI_TEST_STALL_SECONDS", limits.stall);
    limits.textExchange = secondsFromEnvironment("OI_TEST_EXCHANGE_SECONDS", limits.textExchange);
    return settings;
}
