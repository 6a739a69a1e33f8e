// What tools/release asks of release_check: the server, the keys the field
// trusts, the system and channel, and what to do.
#pragma once

#include "DownloadOptions.h"

#include <string>
#include <vector>

struct ReleaseRequest {
    std::string url;   // scheme://host[:port]
    std::string keys;  // minisign public key lines, separated by spaces
    std::string os;
    std::string extension;  // as given; empty: the system's (see packageExtension)
    bool devel = false;
    std::string caFile;
    std::string queryBuild;
    std::string userAgent;
    std::vector<std::string> devices;  // "VID=..&PID=.." that the list must name
    // The key lines that each kind of installer in the field trusts, during
    // a change of keys: each must verify the package.
    std::vector<std::string> fields;
    // A package staged for publishing: judged instead of the one the answer
    // names, which need not exist yet.
    std::string staged;
    // With staged: the same package at the mirrors it is published to.
    std::vector<std::string> stagedMirrors;
    // With staged: where to write its index entry once it passes, and its version.
    std::string record;
    std::string version;
    bool status = false;  // say what is live instead of checking
    bool json = false;

    // The extension of the packages that installers for the system asked
    // for take: the one given, else the system's.
    std::string packageExtension() const;
};

// The request of release_check's arguments; false for arguments it does not take.
bool readReleaseRequest(int argc, char** argv, ReleaseRequest* request);

// The scheme and "host[:port]" of the server address, as the installer's
// UPDATE_SCHEME and UPDATE_HOST name it; false for anything else.
bool serverOf(const std::string& url, std::string* scheme, std::string* hostAndPort);

// The extension of the packages that installers built for a system take
// (their PACKAGE_FILE_NAME's): .dmg for mac, .deb for linux, .exe otherwise.
std::string defaultExtension(const std::string& os);

// The options an installer built for the request downloads with, without
// the pauses between passes.
DownloadOptions releaseDownloadOptions(const ReleaseRequest& request);
