/*
 * Walks the list of sources with one PackageFile and one package path, so that each attempt finds
 * on disk what the one before it left. Each attempt runs transferPackage on its own copy of the
 * options, in which only the time without progress is changed, and sourceFailed then decides
 * whether the walk goes on. The caller gets the result of the last attempt made, whether or not it
 * succeeded.
 */
#include "PackageSources.h"

#include "PackageAddress.h"
#include "PackageTransfer.h"
#include "SupportLog.h"

#include <algorithm>

namespace {

// The budget of the source at index, of count, with spent gone already.
std::chrono::milliseconds budgetOf(std::size_t index, std::size_t count,
                                   std::chrono::milliseconds whole,
                                   std::chrono::milliseconds spent) {
    if (index + 1 < count) return std::min(whole, MOST_TIME_WITHOUT_PROGRESS_PER_SOURCE);
    // The clock runs from the first source on. With a whole budget of 120 s and 60 s spent, the
    // last source gets 60 s; with 110 s spent it gets 30 s, not 10. A whole budget under 30 s caps
    // both branches, and an overspent one cannot turn negative here.
    return std::max(whole - spent, std::min(whole, MOST_TIME_WITHOUT_PROGRESS_PER_SOURCE));
}

std::string whySourceFailed(const TransferResult& transfer) {
    if (!transfer.problem.empty()) return transfer.problem;
    return transfer.end == TransferResult::NoAnswer ? "no answer" : "the package was left short";
}

}  // namespace

bool sourceFailed(const PackageFile& file, const TransferResult& transfer) {
    if (transfer.end == TransferResult::NoAnswer) return true;
    // Tested before the file is judged: a file that could not be written is not whole either, and
    // would otherwise count against the source.
    if (transfer.end == TransferResult::SaveFailed) return false;
    return !isWholePackage(file, transfer) && !endedOfNoKnownSize(file, transfer);
}

SourcedTransfer transferFromSources(const std::vector<WebAddress>& sources, PackageFile& file,
                                    const DownloadOptions& options, TransferProgress& progress,
                                    const std::string& packagePath) {
    const auto start = std::chrono::steady_clock::now();
    SourcedTransfer sourced;
    for (std::size_t index = 0; index < sources.size(); ++index) {
        DownloadOptions here = options;
        here.mostTimeWithoutProgress =
            budgetOf(index, sources.size(), options.mostTimeWithoutProgress,
                     std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - start));
        // What the last source left is taken up again from the disk, with its record.
        file.close();
        sourced.transfer = transferPackage(sources[index], file, here, progress, packagePath);
        sourced.source = sources[index];
        const bool failed = sourceFailed(file, sourced.transfer);
        if (!failed && index > 0)
            logFailure("the package came from source " + std::to_string(index + 1) + " of " +
                       std::to_string(sources.size()) + ", " + loggedAddress(sources[index]));
        // The test for the last index also guards sources[index + 1] in the log line below. With
        // no sources the loop never runs, and a default result is returned.
        if (!failed || index + 1 == sources.size() || options.stopRequested()) break;
        logFailure("the package source " + loggedAddress(sources[index]) +
                   " failed: " + whySourceFailed(sourced.transfer) + "; trying " +
                   loggedAddress(sources[index + 1]));
    }
    return sourced;
}
