#include "PackageJudgement.h"

#include "PackageAddress.h"
#include "PackageSignature.h"

namespace {

PackageOutcome verdict(PackageVerdict verdict, const PackageFile& file) {
    PackageOutcome outcome;
    outcome.verdict = verdict;
    outcome.path = file.path();
    return outcome;
}

// Whether the signature beside the package address signs the written file
// with the build's key, for the file name that the address announced and
// recently enough, and the path still names that file.
bool packageVerified(const WebAddress& address, const PackageFile& file,
                     const DownloadOptions& options) {
    BodyCollector signature(MOST_SIGNATURE_BYTES);  // a longer one is abandoned: not verified
    PackageClaims claims;
    claims.fileName = packageFileName(address);
    claims.oldestTimestamp = options.oldestPackageTimestamp;
    claims.developerChannel = options.developerChannel;
    FileIdentity written;
    return !claims.fileName.empty() &&
           fetchFollowingRedirects(WebAddress::parse(address.text() + SIGNATURE_SUFFIX), options,
                                   signature) == HttpEnding::Complete &&
           packageSignatureVerifies(file.descriptor(), options.publicKey, signature.bytes(),
                                    claims) &&
           file.identity(&written) && pathNamesFile(file.path(), written);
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
