#include "BuildSettings.h"

namespace buildSettings {

wxString updateHost() { return wxString::FromUTF8(OI_UPDATE_HOST); }

wxString updateScheme() { return wxString::FromUTF8(OI_UPDATE_SCHEME); }

std::string caBundle() { return OI_CA_BUNDLE; }

std::string packagePublicKey() { return OI_PACKAGE_PUBLIC_KEY; }

std::int64_t oldestPackageTimestamp() { return OI_OLDEST_PACKAGE_TIMESTAMP; }

wxString updateOs() { return wxString::FromUTF8(OI_UPDATE_OS); }

wxString packageFileName() { return wxString::FromUTF8(OI_PACKAGE_FILE_NAME); }

wxString openCommand() { return wxString::FromUTF8(OI_OPEN_COMMAND); }

int downloadChunkBytes() { return OI_DOWNLOAD_CHUNK_BYTES; }

unsigned long downloadPauseMicroseconds() { return OI_DOWNLOAD_PAUSE_US; }

HttpLimits httpLimits() { return HttpLimits(); }

}  // namespace buildSettings
