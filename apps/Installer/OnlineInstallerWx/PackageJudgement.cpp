#include "PackageJudgement.h"

#include "NewestSignature.h"
#include "PackageAddress.h"
#include "PackageSignature.h"
#include "PartialPackage.h"
#include "SupportLog.h"

#include <errno.h>

namespace {

PackageOutcome verdict(PackageVerdict verdict, const wxString& path, const std::string& reason) {
    PackageOutcome outcome;
    outcome.verdict = verdict;
    outcome.path = path;
    outcome.reason = reason;
    return outcome;
}

// Why a package that the transfer left is not whole.
std::string incompleteness(const PackageFile& file, const TransferResult& transfer) {
    std::string why = "the package is incomplete: " + std::to_string(file.size()) + " bytes";
    why += transfer.announcedBytes < 0
               ? " of an unknown size"
               : " of " + std::to_string(transfer.announcedBytes) + " announced";
    if (!transfer.complete) {
        why += "; the transfer ended early" +
               (transfer.problem.empty() ? std::string() : ": " + transfer.problem);
    }
    return why;
}

// Whether the signature beside the package address signs the written file
// with one of the build's keys, for the file name that the address announced,
// in a channel the run takes, and no earlier than the build's bound and the
// newest package verified before; and the path still names that file. The
// newest signing time seen is then this one's, when it is newer. refusal
// gets why not.
bool packageVerified(const WebAddress& address, const PackageFile& file,
                     const DownloadOptions& options, std::string* refusal) {
    BodyCollector signature(MOST_SIGNATURE_BYTES);  // a longer one is abandoned: not verified
    PackageClaims claims;
    claims.fileName = packageFileName(address);
    claims.oldestTimestamp = options.oldestPackageTimestamp;
    if (!options.newestSignaturePath.empty()) {
        claims.newestSeen = newestSignatureSeen(options.newestSignaturePath);
    }
    claims.developerChannel = options.developerChannel;
    if (claims.fileName.empty()) {
        *refusal = "the package address names no file a signature could name";
        return false;
    }
    const FetchResult fetched = fetchFollowingRedirects(
        WebAddress::parse(address.text() + SIGNATURE_SUFFIX), options, signature);
    if (fetched.ending != HttpEnding::Complete) {
        *refusal = "no whole signature came" +
                   (fetched.problem.empty() ? std::string() : ": " + fetched.problem);
        return false;
    }
    std::int64_t signedAt = 0;
    FileIdentity written;
    if (!packageSignatureVerifies(file.descriptor(), options.publicKey, signature.bytes(), claims,
                                  &signedAt, refusal)) {
        return false;
    }
    if (!file.identity(&written) || !pathNamesFile(file.path(), written)) {
        *refusal = "its path no longer names the file that was verified";
        return false;
    }
    if (!options.newestSignaturePath.empty()) {
        // Not kept, the next run is as safe as this one was: no reason to refuse.
        rememberNewestSignature(options.newestSignaturePath, signedAt);
    }
    return true;
}

// Removes what a later run could not use: the file, where its path still
// names it, and the partial's record.
void removeAll(PackageFile& file, const wxString& packagePath) {
    file.remove();
    if (!packagePath.empty()) {
        removePartialRecord(packagePath);
    }
}

PackageOutcome judged(const WebAddress& address, PackageFile& file, const TransferResult& transfer,
                      const DownloadOptions& options, const wxString& packagePath) {
    // Where the package goes: its name, whatever file it is received in.
    const wxString path = packagePath.empty() ? file.path() : packagePath;
    if (transfer.end == TransferResult::NoAnswer) {
        return verdict(PackageVerdict::DownloadFailed, path,
                       "the package request got no answer" +
                           (transfer.problem.empty() ? std::string() : ": " + transfer.problem));
    }
    if (transfer.end == TransferResult::SaveFailed || (file.isOpen() && !file.sync())) {
        const std::string why = transfer.end == TransferResult::SaveFailed
                                    ? transfer.problem
                                    : std::string("it did not reach the disk: ") + errorText(errno);
        removeAll(file, packagePath);  // no partial package stays behind
        return verdict(PackageVerdict::SaveFailed, path,
                       "the package could not be saved to " + path.utf8_string() + ": " + why);
    }
    const bool isSigned = !options.publicKey.empty();
    if (!file.isOpen() || !transfer.complete ||
        !isAnnouncedPackageSize(file.size(), transfer.announcedBytes)) {
        // The partial stays, never handed on: the next run continues it where
        // its record was kept, and removes it otherwise.
        return verdict(PackageVerdict::Incomplete, path,
                       incompleteness(file, transfer) +
                           (transfer.partialKept ? "; the partial stays for the next run" : ""));
    }
    std::string refusal;
    if (isSigned && !packageVerified(address, file, options, &refusal)) {
        removeAll(file, packagePath);
        return verdict(PackageVerdict::NotVerified, path,
                       "the package's signature did not verify: " + refusal);
    }
    // Only now, complete (and verified), does it take the package's name.
    if (!packagePath.empty() && !file.moveTo(packagePath)) {
        const std::string why = errorText(errno);
        removeAll(file, packagePath);
        return verdict(PackageVerdict::SaveFailed, path,
                       "the package could not be saved to " + path.utf8_string() +
                           ": it could not take its name: " + why);
    }
    if (!packagePath.empty()) {
        removePartialRecord(packagePath);  // the partial is the package now
    }
    PackageOutcome outcome =
        verdict(PackageVerdict::Whole, file.path(),
                "the package is whole: " + std::to_string(file.size()) + " bytes" +
                    (isSigned ? ", its signature verified" : ", not signed (an unsigned build)"));
    if (!file.identity(&outcome.file)) {
        outcome.verdict = PackageVerdict::Incomplete;  // nothing to vouch for
        outcome.reason = "the package file can no longer be told apart from others";
    }
    return outcome;
}

}  // namespace

PackageOutcome judgePackage(const WebAddress& address, PackageFile& file,
                            const TransferResult& transfer, const DownloadOptions& options,
                            const wxString& packagePath) {
    PackageOutcome outcome = judged(address, file, transfer, options, packagePath);
    logStep(outcome.reason);
    return outcome;
}
