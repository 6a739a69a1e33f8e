#include "PackageJudgement.h"

#include "NewestSignature.h"
#include "PackageAddress.h"
#include "PackageSignature.h"
#include "PartialPackage.h"
#include "SupportLog.h"

namespace {

PackageOutcome verdict(PackageVerdict verdict, const std::string& path, const std::string& reason) {
    PackageOutcome outcome;
    outcome.verdict = verdict;
    outcome.path = path;
    outcome.reason = reason;
    return outcome;
}

// The package could not be saved at path, for that reason.
PackageOutcome saveFailed(const std::string& path, const std::string& why) {
    return verdict(PackageVerdict::SaveFailed, path,
                   "the package could not be saved to " + path + ": " + why);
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

// How the signature of a package was judged.
enum class SignatureCheck {
    Fetched,     // it came whole: to be checked
    Verified,    // it came whole and signs the very file
    NotFetched,  // it did not come whole: nothing is known of the package
    Refused,     // it came, and does not vouch for the file
};

// Fetches the signature beside the package address whole, following
// redirects as the package does; cuts, stalls, outages and 5xx answers are
// tried again as a cut package is (see ResumptionBudget). NotFetched, with
// why, when it did not come whole; Refused when it came longer than a
// signature may be.
SignatureCheck fetchSignature(const WebAddress& address, const DownloadOptions& options,
                              std::string* bytes, std::string* problem, JudgingClocks* clocks) {
    const WebAddress at = signatureAddress(address);
    ResumptionBudget budget = resumptionBudget(options);
    for (;;) {
        BodyCollector signature(MOST_SIGNATURE_BYTES);  // a longer one is abandoned
        const FetchResult fetched = fetchFollowingRedirects(at, options, signature);
        if (fetched.ending == HttpEnding::Complete) {
            *bytes = signature.bytes();
            // The server's clock counts where the network could not set it.
            *clocks = judgingClocks(fetched.answered.scheme() == TLS_SCHEME ? signature.date()
                                                                            : std::string());
            return SignatureCheck::Fetched;
        }
        if (fetched.ending == HttpEnding::Abandoned && fetched.problem.empty()) {
            *problem =
                "the signature is longer than " + std::to_string(MOST_SIGNATURE_BYTES) + " bytes";
            return SignatureCheck::Refused;
        }
        *problem = "no whole signature came" +
                   (fetched.problem.empty() ? std::string() : ": " + fetched.problem);
        // Fetched whole each time, a signature makes no progress: five cut
        // answers in a row end it, and outages the time without progress.
        const bool outage = isOutage(fetched);
        budget.attempted(0, !outage);
        if ((!outage && fetched.ending != HttpEnding::Interrupted) || !budget.allowsAnother() ||
            options.stopRequested())
            return SignatureCheck::NotFetched;
        const unsigned long pause = budget.nextPauseMicroseconds(fetched.retryAfterSeconds);
        logStep("fetching the signature again in " + std::to_string(pause / 1000) + " ms");
        options.wait(pause);
        if (options.stopRequested()) return SignatureCheck::NotFetched;
    }
}

// Whether the signature beside the package address signs the written file
// with one of the build's keys, for the file name that the address announced,
// in a channel the run takes, no earlier than the build's bound and the
// newest package verified before, and not ahead of the clocks; and the path
// still names that file. The memory then keeps its signing time. judged gets
// why not, and what kind of refusal it is.
SignatureCheck packageVerified(const WebAddress& address, const PackageFile& file,
                               const DownloadOptions& options, SignatureJudgement* judged) {
    PackageClaims claims;
    claims.fileName = packageFileName(address);
    claims.oldestTimestamp = options.oldestPackageTimestamp;
    claims.developerChannel = options.developerChannel;
    if (claims.fileName.empty()) {
        judged->refusal = "the package address names no file a signature could name";
        return SignatureCheck::Refused;
    }
    std::string signature;
    JudgingClocks clocks;
    const SignatureCheck fetched =
        fetchSignature(address, options, &signature, &judged->refusal, &clocks);
    if (fetched != SignatureCheck::Fetched) return fetched;
    const SignatureMemory memory(options.stateFolder, options.developerChannel, options.publicKey);
    claims.newestSeen = memory.newestSeen(clocks);
    claims.latestClock = clocks.latest();
    *judged = packageSignatureVerifies(file.descriptor(), options.publicKey, signature, claims);
    if (!*judged) return SignatureCheck::Refused;
    const std::optional<FileIdentity> written = file.identity();
    if (!written || !pathNamesFile(file.path(), *written)) {
        judged->refusal = "its path no longer names the file that was verified";
        return SignatureCheck::Refused;
    }
    if (memory.isKept() && !memory.remember(judged->keyId, judged->signedAt, clocks)) {
        // The package is sound; only a later run's guard is weaker.
        logFailure("the signing time could not be kept in " + memory.pathFor(judged->keyId) +
                   ": a later run does not refuse releases older than this one");
    }
    return SignatureCheck::Verified;
}

// The verdict and the user's remedy for a signature that was refused.
PackageVerdict refusalVerdict(SignatureCheck check, SignatureRefusal kind) {
    if (check != SignatureCheck::Refused) return PackageVerdict::NotVerified;
    switch (kind) {
        case SignatureRefusal::UntrustedKey:
        case SignatureRefusal::BeforeOldestAccepted:
            return PackageVerdict::NeedsNewerInstaller;
        case SignatureRefusal::OlderThanVerified:
            return PackageVerdict::OlderThanVerified;
        case SignatureRefusal::SignedAhead:
            return PackageVerdict::SignedAhead;
        case SignatureRefusal::Other:
            break;
    }
    return PackageVerdict::NotVerified;
}

// What the log adds to a refusal: what helps.
const char* refusalRemedy(PackageVerdict verdict) {
    switch (verdict) {
        case PackageVerdict::NeedsNewerInstaller:
            return "; this installer can never accept it: a newer one is needed";
        case PackageVerdict::OlderThanVerified:
            return "; an older release replayed, or a server not yet up to date: a later run may "
                   "get the newest";
        case PackageVerdict::SignedAhead:
            return "; a clock is wrong, this computer's or the signing machine's";
        default:
            return "";
    }
}

// Removes what a later run could not use: the file, where its path still
// names it, and the partial's record.
void removeAll(PackageFile& file, const std::string& packagePath) {
    file.remove();
    if (!packagePath.empty()) removePartialRecord(packagePath);
}

// What a judgement looks at, step by step.
struct Judging {
    const WebAddress& address;
    PackageFile& file;
    const TransferResult& transfer;
    const DownloadOptions& options;
    const std::string& packagePath;
    std::string path;  // where the package goes: its name, whatever file it is received in

    // Removes what a later run could not use.
    void removeAll() { ::removeAll(file, packagePath); }
};

using Verdict = std::optional<PackageOutcome>;

// The steps of a judgement, in their order: each gives the verdict where the
// package ends there, or none to go on.

Verdict answered(Judging& j) {
    if (j.transfer.end != TransferResult::NoAnswer) return std::nullopt;
    return verdict(PackageVerdict::DownloadFailed, j.path,
                   "the package request got no answer" +
                       (j.transfer.problem.empty() ? std::string() : ": " + j.transfer.problem));
}

// A coding that cannot be decoded left nothing to judge.
Verdict decoded(Judging& j) {
    if (!j.transfer.undecodable) return std::nullopt;
    PackageOutcome outcome = verdict(PackageVerdict::UndecodableCoding, j.path,
                                     j.transfer.problem + "; nothing was saved");
    outcome.coding = j.transfer.coding;
    return outcome;
}

Verdict saved(Judging& j) {
    if (j.transfer.end == TransferResult::SaveFailed) {
        // What was written stays for the next run to continue, where its
        // record was kept and it is on the disk.
        const bool kept = j.transfer.partialKept && j.file.isOpen() && j.file.sync();
        if (!kept) j.removeAll();
        return saveFailed(
            j.path, j.transfer.problem + (kept ? "; the bytes written stay for the next run" : ""));
    }
    if (!j.file.isOpen() || j.file.sync()) return std::nullopt;
    const std::string why = "it did not reach the disk: " + j.file.failure();
    j.removeAll();  // nothing unsound stays behind
    return saveFailed(j.path, why);
}

Verdict whole(Judging& j) {
    if (isWholePackage(j.file, j.transfer)) return std::nullopt;
    // Of a size that nothing announced, a signature that verifies shows it whole.
    if (!j.options.publicKey.empty() && endedOfNoKnownSize(j.file, j.transfer)) {
        logStep("the package ended in order at " + std::to_string(j.file.size()) +
                " bytes of a size that was not announced: its signature judges it whole");
        return std::nullopt;
    }
    // The partial stays, never handed on, where its record was kept: the
    // next run continues it. Without one no run could: it goes.
    if (!j.transfer.partialKept) j.removeAll();
    return verdict(PackageVerdict::Incomplete, j.path,
                   incompleteness(j.file, j.transfer) +
                       (j.transfer.partialKept ? "; the partial stays for the next run"
                                               : "; no record was kept: the partial is removed"));
}

Verdict verified(Judging& j) {
    if (j.options.publicKey.empty()) return std::nullopt;  // an unsigned build
    SignatureJudgement signature;
    const SignatureCheck check = packageVerified(j.address, j.file, j.options, &signature);
    if (check == SignatureCheck::Verified) return std::nullopt;
    if (check == SignatureCheck::NotFetched && j.transfer.partialKept) {
        // Nothing is known against the package: it stays, whole, with its
        // record, and the next run fetches only the signature.
        return verdict(PackageVerdict::Incomplete, j.path,
                       "the package's signature did not come: " + signature.refusal +
                           "; the whole package stays for the next run, which fetches only its "
                           "signature");
    }
    j.removeAll();
    const PackageVerdict refused = refusalVerdict(check, signature.kind);
    return verdict(
        refused, j.path,
        "the package's signature did not verify: " + signature.refusal + refusalRemedy(refused));
}

// Only now, complete (and verified), does it take the package's name.
Verdict named(Judging& j) {
    if (j.packagePath.empty()) return std::nullopt;
    if (!j.file.moveTo(j.packagePath)) {
        const std::string why = j.file.failure();
        j.removeAll();
        return saveFailed(j.path, "it could not take its name: " + why);
    }
    removePartialRecord(j.packagePath);  // the partial is the package now
    return std::nullopt;
}

// The very file, told apart from any other, is what may be handed on.
PackageOutcome handedOver(Judging& j) {
    const bool isSigned = !j.options.publicKey.empty();
    PackageOutcome outcome =
        verdict(PackageVerdict::Whole, j.file.path(),
                "the package is whole: " + std::to_string(j.file.size()) + " bytes" +
                    (isSigned ? ", its signature verified" : ", not signed (an unsigned build)"));
    const std::optional<FileIdentity> identity = j.file.identity();
    if (identity) {
        outcome.file = *identity;
    } else {
        outcome.verdict = PackageVerdict::Incomplete;  // nothing to vouch for
        outcome.reason = "the package file can no longer be told apart from others";
    }
    return outcome;
}

PackageOutcome judged(const WebAddress& address, PackageFile& file, const TransferResult& transfer,
                      const DownloadOptions& options, const std::string& packagePath) {
    Judging j{address, file,        transfer,
              options, packagePath, packagePath.empty() ? file.path() : packagePath};
    for (Verdict (*step)(Judging&) : {answered, decoded, saved, whole, verified, named})
        if (Verdict ending = step(j)) return *ending;
    return handedOver(j);
}

}  // namespace

PackageOutcome judgePackage(const WebAddress& address, PackageFile& file,
                            const TransferResult& transfer, const DownloadOptions& options,
                            const std::string& packagePath) {
    PackageOutcome outcome = judged(address, file, transfer, options, packagePath);
    if (outcome.verdict == PackageVerdict::Whole)
        logStep(outcome.reason);  // a failure is said once, where the user is told of it
    return outcome;
}
