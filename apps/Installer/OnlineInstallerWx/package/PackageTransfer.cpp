#include "PackageTransfer.h"

#include "PackageAddress.h"
#include "PackagePasses.h"
#include "SupportLog.h"

namespace {

// How many times a coded package, which no range continues, is fetched
// whole in a run when cuts end it.
const int MOST_CODED_STARTS = 3;

// Runs an exchange set up for address: what it brought, whose answer went to
// the receiver unless it was a redirect.
FetchResult fetchedBy(HttpExchange& exchange, const WebAddress& address, HttpReceiver& receiver) {
    FetchResult result;
    result.ending = exchange.run(receiver);
    result.answered = address;
    result.refusedStatus = exchange.refusedStatus();
    result.retryAfterSeconds = exchange.retryAfterSeconds();
    result.problem = exchange.problem();
    return result;
}

// Asks the address that answered for the rest of a cut transfer, as the
// package is requested but for the range; no redirect is followed.
FetchResult resumeTransfer(const WebAddress& address, const DownloadOptions& options,
                           PackagePasses& passes) {
    HttpExchange exchange(address, options.http);
    exchange.stopAtRedirects();
    exchange.askAsHttp11();  // Range is HTTP/1.1's
    for (const std::string& line : passes.resumptionRequest()) exchange.addHeader(line);
    return fetchedBy(exchange, address, passes);
}

// Resumes a cut transfer at the address that answered for as long as the
// budget allows and the server continues the file; fetched is the last
// exchange's result.
void resumeWhileItMayBe(const DownloadOptions& options, TransferProgress& progress,
                        PackagePasses& passes, ResumptionBudget& budget, const WebAddress& answered,
                        FetchResult& fetched) {
    while (passes.canResume(fetched) && budget.allowsAnother() && !options.stopRequested()) {
        const unsigned long pause = budget.nextPauseMicroseconds(fetched.retryAfterSeconds);
        if (isOutage(fetched)) {
            logStep((fetched.refusedStatus != 0 ? "the server cannot be reached now (HTTP " +
                                                      std::to_string(fetched.refusedStatus) + ")"
                                                : std::string("no connection")) +
                    ": reconnecting in " + std::to_string(pause / 1000) + " ms");
            progress.reconnecting(std::chrono::milliseconds(pause / 1000));
        }
        options.wait(pause);
        if (options.stopRequested()) break;  // what came stays for the next run
        fetched = resumeTransfer(answered, options, passes);
        budget.attempted(passes.arrived(), !isOutage(fetched));
    }
}

}  // namespace

ResumptionBudget resumptionBudget(const DownloadOptions& options) {
    return ResumptionBudget(options.resumptionPauseMicroseconds, options.mostTimeWithoutProgress,
                            static_cast<std::int64_t>(options.http.limits.leastProgressBytes()));
}

bool isWholePackage(const PackageFile& file, const TransferResult& transfer) {
    if (!file.isOpen() || transfer.end != TransferResult::Ended || !transfer.complete) return false;
    if (transfer.announcedBytes > 0) return file.size() == transfer.announcedBytes;
    return transfer.codedLengthMet && file.size() > 0;
}

bool endedOfNoKnownSize(const PackageFile& file, const TransferResult& transfer) {
    return file.isOpen() && transfer.end == TransferResult::Ended && transfer.complete &&
           transfer.announcedBytes < 0 && file.size() > 0;
}

FetchResult fetchFollowingRedirects(WebAddress address, const DownloadOptions& options,
                                    HttpReceiver& receiver) {
    for (int redirects = 0;; ++redirects) {
        HttpExchange exchange(address, options.http);
        exchange.stopAtRedirects();
        FetchResult result = fetchedBy(exchange, address, receiver);
        if (result.ending != HttpEnding::Redirected) return result;
        WebAddress target = acceptedRedirect(address, exchange.redirectLocation());
        result.answered = WebAddress();  // no answer came to the receiver
        if (!target.valid()) {
            result.problem = loggedAddress(address) + ": a redirect to " +
                             shownAddressText(exchange.redirectLocation()) +
                             ", which is not followed (http or https only, never from https "
                             "to http, no credentials)";
            return result;
        }
        if (redirects == MOST_PACKAGE_REDIRECTS) {
            result.problem = loggedAddress(address) + ": more than " +
                             std::to_string(MOST_PACKAGE_REDIRECTS) + " redirects";
            return result;
        }
        address = std::move(target);
    }
}

TransferResult transferPackage(const WebAddress& address, PackageFile& file,
                               const DownloadOptions& options, TransferProgress& progress,
                               const std::string& packagePath) {
    ResumptionBudget budget = resumptionBudget(options);
    PackagePasses passes(file, options, progress, address, packagePath);
    WebAddress answered = passes.takeUpEarlierRun();
    FetchResult fetched;
    if (answered.valid() && passes.isWhole()) {
        fetched.ending = HttpEnding::Complete;  // nothing is left to ask for
        return passes.finish(fetched.ending, fetched.problem);
    }
    if (answered.valid()) {
        fetched = resumeTransfer(answered, options, passes);
        if (passes.refusedEarlierRun(fetched)) {
            passes.startAfresh();
            answered = WebAddress();
        }
    }
    if (!answered.valid()) {
        fetched = fetchFollowingRedirects(address, options, passes);
        answered = fetched.answered;
    }
    budget.attempted(passes.arrived(), !isOutage(fetched));
    bool startedOver = false;
    int codedStarts = 1;
    for (;;) {
        resumeWhileItMayBe(options, progress, passes, budget, answered, fetched);
        // Another file under the same validator: once afresh, whole, in this
        // run; a coded package cut: afresh, whole, a few times.
        const bool again = passes.mismatched()
                               ? !startedOver
                               : passes.cutWhileCoded(fetched) && codedStarts < MOST_CODED_STARTS &&
                                     budget.allowsAnother();
        if (!again || options.stopRequested()) break;
        startedOver = startedOver || passes.mismatched();
        codedStarts += passes.cutWhileCoded(fetched) ? 1 : 0;
        options.wait(budget.nextPauseMicroseconds(fetched.retryAfterSeconds));
        if (options.stopRequested()) break;
        passes.startOver();
        fetched = fetchFollowingRedirects(address, options, passes);
        answered = fetched.answered;
        budget.attempted(passes.arrived(), !isOutage(fetched));
    }
    TransferResult result = passes.finish(fetched.ending, fetched.problem);
    if (result.end != TransferResult::NoAnswer && !passes.isWhole() &&
        !(result.complete && result.announcedBytes < 0))
        logStep("the transfer is not resumed: " + passes.whyNotResumed(fetched, budget));
    return result;
}
