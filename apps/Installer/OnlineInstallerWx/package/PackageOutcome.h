#pragma once

#include "PrivateFiles.h"

#include <string>

// What became of the package: the download worker's one verdict, which the
// window acts on and words for the user.
enum class PackageVerdict {
    Whole,        // complete, and verified in a signed build: it may be handed on
    Incomplete,   // short of the announced size, or of no known size
    SaveFailed,   // it could not be created or written at its path
    NotVerified,  // a signed build's package whose signature did not verify
    // a signed build's package that this build can never accept (signed by a
    // key it does not trust, or older than it accepts): running it again
    // cannot help, a newer installer is needed
    NeedsNewerInstaller,
    // a signed build's package older than one this user has verified: an old
    // release replayed, or a server not yet up to date; later may help
    OlderThanVerified,
    // a signed build's package dated more than a day after the clocks: this
    // computer's clock or the vendor's is wrong
    SignedAhead,
    DownloadFailed,  // no answer came to the package request
    // the server sent the package in a content coding that cannot be
    // decoded: nothing was saved
    UndecodableCoding,
};

struct PackageOutcome {
    PackageVerdict verdict = PackageVerdict::Incomplete;
    std::string path;    // Whole and SaveFailed: the package's path
    FileIdentity file;   // Whole: the very file that was written and checked
    std::string reason;  // what became of it and why, in English for the support log
    std::string coding;  // UndecodableCoding: the coding as the server named it
};

// Whether the outcome is a whole package whose path still names the file that
// was judged: the one file that may be handed to the open command.
inline bool mayBeHandedOn(const PackageOutcome& outcome) {
    return outcome.verdict == PackageVerdict::Whole && pathNamesFile(outcome.path, outcome.file);
}
