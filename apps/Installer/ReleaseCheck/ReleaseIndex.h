// The index that tools/release publish keeps beside the answers: one line for
// each package it has switched an answer to,
//
//   os=linux channel=release version=1.2.0 file=corvane-driver-1.2.0.deb signed=1767225600
//   key=0123456789ABCDEF
//
// so that a check can tell a rollback from a release, and status can name
// what each system and channel has had.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where the index is served, beside the list and the answers.
extern const char* const RELEASE_INDEX_PATH;

struct PublishedRelease {
    std::string os;       // as UPDATE_OS names it
    std::string channel;  // "release" or "devel"
    std::string version;
    std::string file;       // the package's file name
    std::int64_t signedAt;  // the signature's "timestamp:"
    std::string keyId;      // the signing key's id, as minisign shows it
};

// The entry's line, without its line feed.
std::string indexLine(const PublishedRelease& release);

// The entries of an index; lines that are not entries are counted in
// unreadLines and otherwise passed over.
std::vector<PublishedRelease> parseReleaseIndex(const std::string& text, std::size_t* unreadLines);

// The entry signed last among those for a system and channel made with one of
// the keys (ids as minisign shows them; all keys when empty), the one added
// last among those signed at the same time; null for none.
const PublishedRelease* newestRelease(const std::vector<PublishedRelease>& index,
                                      const std::string& os, const std::string& channel,
                                      const std::vector<std::string>& keyIds);

// The channel's name in the index.
std::string channelName(bool developerChannel);
