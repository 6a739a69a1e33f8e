#include "PackageJudgement.h"

#include "NewestSignature.h"
#include "PackageAddress.h"
#include "PackageSignature.h"

#include <algorithm>

namespace {

PackageOutcome verdict(PackageVerdict verdict, const PackageFile& file) {
    PackageOutcome outcome;
    outcome.verdict = verdict;
    outcome.path = file.path();
    return outcome;
}

// Whether the signature beside the package address signs the written file
// with one of the build's keys, for the file name that the address announced,
// in a channel the run takes, and no earlier than the build's bound and the
// newest package verified before; and the path still names that file. The
// newest signing time seen is then this one's, when it is newer.
bool packageVerified(const WebAddress& address, const PackageFile& file,
                     const DownloadOptions& options) {
    BodyCollector signature(MOST_SIGNATURE_BYTES);  // a longer one is abandoned: not verified
    PackageClaims claims;
    claims.fileName = packageFileName(address);
    claims.oldestTimestamp = options.oldestPackageTimestamp;
    if (!options.newestSignaturePath.empty()) {
        claims.oldestTimestamp =
            std::max(claims.oldestTimestamp, newestSignatureSeen(options.newestSignaturePath));
    }
    claims.developerChannel = options.developerChannel;
    std::int64_t signedAt = 0;
    FileIdentity written;
    const bool verified =
        !claims.fileName.empty() &&
        fetchFollowingRedirects(WebAddress::parse(address.text() + SIGNATURE_SUFFIX), options,
                                signature) == HttpEnding::Complete &&
        packageSignatureVerifies(file.descriptor(), options.publicKey, signature.bytes(), claims,
                                 &signedAt) &&
        file.identity(&written) && pathNamesFile(file.path(), written);
    if (verified && !options.newestSignaturePath.empty()) {
        // Not kept, the next run is as safe as this one was: no reason to refuse.
        rememberNewestSignature(options.newestSignaturePath, signedAt);
    }
    return verified;
}

}  // namespace

PackageOutcome judgePackage(const WebAddress& address, PackageFile& file,
                            const TransferResult& transfer, const DownloadOptions& options) {
    if (transfer.end == TransferResult::NoAnswer) {
        return verdict(PackageVerdict::DownloadFailed, file);
    }
    if (transfer.end == TransferResult::SaveFailed || (file.isOpen() && !file.sync())) {
        file.remove();  // no partial package stays behind
        return verdict(PackageVerdict::SaveFailed, file);
    }
    const bool isSigned = !options.publicKey.empty();
    const bool whole = file.isOpen() && transfer.complete &&
                       isAnnouncedPackageSize(file.size(), transfer.announcedBytes);
    if (!whole) {
        if (isSigned) {
            file.remove();  // nothing unverified stays behind
        }
        return verdict(PackageVerdict::Incomplete, file);
    }
    if (isSigned && !packageVerified(address, file, options)) {
        file.remove();
        return verdict(PackageVerdict::NotVerified, file);
    }
    PackageOutcome outcome = verdict(PackageVerdict::Whole, file);
    if (!file.identity(&outcome.file)) {
        outcome.verdict = PackageVerdict::Incomplete;  // nothing to vouch for
    }
    return outcome;
}
