#pragma once

// The one table of the build settings: each setting's name, the value the
// build was configured with (the OI_* definitions), and where it goes. The
// installer takes the configured values; its test build lets a test choose
// some of them (OI_TEST_<NAME>). Included only where the definitions are.

#include "InstallerSettings.h"

#include <cstdlib>
#include <functional>
#include <string>

#define OI_SETTING_TEXT_(value) #value
#define OI_SETTING_TEXT(value) OI_SETTING_TEXT_(value)

// The value to take for a setting, given its name ("UPDATE_HOST") and the
// value the build was configured with.
using SettingValue = std::function<std::string(const char* name, const char* configured)>;

// The settings, each as value gives it; openCommand: the program that gets
// the package.
inline InstallerSettings settingsFrom(const SettingValue& value, const char* openCommand) {
    const auto number = [&value](const char* name, const char* configured) {
        return std::strtoll(value(name, configured).c_str(), nullptr, 10);
    };
    InstallerSettings settings;
    settings.updateHost = value("UPDATE_HOST", OI_UPDATE_HOST);
    settings.updateScheme = value("UPDATE_SCHEME", OI_UPDATE_SCHEME);
    settings.updateOs = value("UPDATE_OS", OI_UPDATE_OS);
    settings.updateQueryBuild = value("UPDATE_QUERY_BUILD", OI_UPDATE_QUERY_BUILD);
    settings.http.userAgent = value("HTTP_USER_AGENT", OI_HTTP_USER_AGENT);
    settings.packageFileName = value("PACKAGE_FILE_NAME", OI_PACKAGE_FILE_NAME);
    settings.openCommand = value("OPEN_COMMAND", openCommand);
    settings.vendorDownloadPage = value("VENDOR_DOWNLOAD_PAGE", OI_VENDOR_DOWNLOAD_PAGE);
    settings.download.chunkBytes =
        static_cast<int>(number("DOWNLOAD_CHUNK_BYTES", OI_SETTING_TEXT(OI_DOWNLOAD_CHUNK_BYTES)));
    settings.download.pauseMicroseconds = static_cast<unsigned long>(
        number("DOWNLOAD_PAUSE_US", OI_SETTING_TEXT(OI_DOWNLOAD_PAUSE_US)));
    settings.download.publicKey = value("PACKAGE_PUBLIC_KEY", OI_PACKAGE_PUBLIC_KEY);
    settings.download.oldestPackageTimestamp =
        number("OLDEST_PACKAGE_TIMESTAMP", OI_SETTING_TEXT(OI_OLDEST_PACKAGE_TIMESTAMP));
    return settings;
}
