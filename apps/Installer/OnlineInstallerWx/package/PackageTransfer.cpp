#include "PackageTransfer.h"

#include "PackageAddress.h"
#include "PartialPackage.h"
#include "SupportLog.h"
#include "TransferResumption.h"

#include <errno.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const std::int32_t UNKNOWN_SIZE = -1;
const long FIRST_SERVER_ERROR_STATUS = 500;

// Writes the body into the package file in passes. A pass gathers up to a
// chunk of the body, writes it, pauses, and then reports the running total;
// the pass that the end of the transfer cuts short is written but never
// reported. One buffer serves every pass, also across resumptions.
class PackagePasses : public HttpReceiver {
public:
    PackagePasses(PackageFile& file, const DownloadOptions& options, TransferProgress& progress,
                  const WebAddress& requested, const std::string& packagePath)
        : m_file(file),
          m_options(options),
          m_progress(progress),
          m_requested(requested),
          m_packagePath(packagePath) {}

    bool answerStarts(const AnswerHead& head) override {
        if (m_continuing) {
            // The rest of a cut transfer: joined only where it continues this file.
            if (continuesTransfer(head, m_firstHead, received(), m_announced)) {
                return true;
            }
            if (head.status == FIRST_ANSWER_STATUS && !m_restarted) {
                // The server no longer has that file, or ignores ranges: this
                // is the whole new file, from its first byte.
                m_restarted = true;
                logStep(
                    "the range request was answered with a whole file (200): it is received "
                    "afresh");
                dropWhatCame();
                return takeFirstAnswer(head);
            }
            m_problem = shownAddressText(head.address) + ": " +
                        (head.status == FIRST_ANSWER_STATUS
                             ? "a second whole file (200) answered a range request in this run"
                             : "the answer to the range request (HTTP " +
                                   std::to_string(head.status) + ") does not continue the file");
            m_refused = true;
            return false;
        }
        if (head.status != FIRST_ANSWER_STATUS) {
            m_problem = shownAddressText(head.address) + ": the first answer is HTTP " +
                        std::to_string(head.status) + ", not 200";
            return false;  // a part of a file, or another answer: never a package
        }
        return takeFirstAnswer(head);
    }

    // Takes up the partial that an earlier run left for the same address,
    // where its record says that the rest can be asked for: the address to
    // ask, or an invalid one when there is none to take up (whatever partial
    // is there is removed then). A whole partial, which only a signature
    // could not yet vouch for, is taken up in a signed build without a
    // request (see isWhole).
    WebAddress takeUpEarlierRun() {
        if (m_packagePath.empty()) {
            return WebAddress();
        }
        PartialRecord record;
        std::string whyNot;
        WebAddress answered;
        if (!readPartialRecord(m_packagePath, &record)) {
            whyNot = "no record was kept of it";
        } else if (record.requested != m_requested.text()) {
            whyNot = "it came from another address";
        } else if (record.size > m_options.maxTotalBytes) {
            whyNot = "its record names more bytes than a package may have";
        } else if (!(answered = acceptedRedirect(m_requested, record.answered)).valid()) {
            whyNot = "its record names an address that is not followed";
        } else if (!m_file.openExisting(record.size)) {
            whyNot = "the partial is missing, empty, longer than its record or not this user's";
        } else if (m_file.size() == record.size && m_options.publicKey.empty()) {
            m_file.discard();
            whyNot = "it is whole, and nothing in an unsigned build vouches for it";
        }
        if (!whyNot.empty()) {
            if (partialLeftThere(m_packagePath)) {
                logStep("the partial of an earlier run is not continued (" + whyNot + "): removed");
            }
            removePartial(m_packagePath);
            return WebAddress();
        }
        m_answered = m_continuing = m_partialKept = true;
        m_announced = static_cast<std::int32_t>(record.size);
        m_total = static_cast<std::int32_t>(m_file.size());
        m_validator = record.validator;
        m_firstHead = firstAnswerWithValidator(record.validator, record.size);
        m_buffer.resize(static_cast<size_t>(m_options.chunkBytes));
        logStep((isWhole() ? "the earlier run's package is whole, its signature still due: "
                           : "continuing the partial of an earlier run: ") +
                std::to_string(m_total) + " of " + std::to_string(m_announced) + " bytes");
        m_progress.sizeAnnounced(m_announced);
        m_progress.passWritten(m_total);  // the gauge goes on from the bytes there
        return answered;
    }

    // Whether every announced byte is written.
    bool isWhole() const { return m_announced > 0 && received() == m_announced; }

    // Whether the server refused to continue the earlier run's partial: a
    // 4xx, a redirect, or an answer that does not continue it. A 5xx or no
    // answer at all is an outage, ridden out as in any resumption.
    bool refusedEarlierRun(const FetchResult& last) const {
        return m_refused || last.ending == HttpEnding::Redirected ||
               (last.ending == HttpEnding::NoAnswer && !isOutage(last));
    }

    // Drops the earlier run's partial and everything known of it.
    void startAfresh() {
        logStep("the server does not continue the earlier run's partial (" +
                (m_problem.empty() ? std::string("it refused") : m_problem) + "): starting afresh");
        dropWhatCame();
        m_restarted = false;
    }

    bool bodyArrives(const char* data, size_t size) override {
        m_arrived += static_cast<std::int64_t>(size);
        while (size > 0) {
            const size_t allowed = static_cast<size_t>(limit() - m_total) - m_filled;
            const size_t taken = std::min({size, m_buffer.size() - m_filled, allowed});
            std::memcpy(m_buffer.data() + m_filled, data, taken);
            m_filled += taken;
            data += taken;
            size -= taken;
            if (m_filled == m_buffer.size() && !endPass(true)) {
                return false;
            }
            if (size > 0 && taken == allowed) {
                return false;  // more than may be written: keep what fits and stop
            }
        }
        return true;
    }

    // Whether a transfer whose last exchange ended so may be resumed: it was
    // cut short of the announced size (an answer that names its range ends
    // short of it only when cut, even when the connection closed in order),
    // or a resumption got no connection or no answer at all; the first answer
    // allowed resumption, and the file took every byte.
    bool canResume(const FetchResult& last) const {
        const bool cut = last.ending == HttpEnding::Interrupted ||
                         (m_continuing && last.ending == HttpEnding::Complete);
        return (cut || (m_continuing && isOutage(last))) && !m_validator.empty() &&
               m_file.isOpen() && !m_saveFailed && m_announced > 0 && received() < m_announced;
    }

    // Every byte of every answer so far, whether kept or not.
    std::int64_t arrived() const { return m_arrived; }

    // Why a transfer whose last exchange ended so, short of the whole file,
    // is not resumed again, in English for the log; budget says whether
    // attempts are left.
    std::string whyNotResumed(const FetchResult& last, const ResumptionBudget& budget) const {
        if (m_saveFailed) {
            return "the file takes no more bytes";
        }
        if (m_refused || !m_problem.empty()) {
            return m_problem;
        }
        if (m_validator.empty()) {
            return m_unresumable;
        }
        if (last.ending == HttpEnding::Redirected) {
            return "the range request was redirected";
        }
        if (last.ending == HttpEnding::NoAnswer && !isOutage(last)) {
            return "the server refused the range request (HTTP " +
                   std::to_string(last.refusedStatus) + ")";
        }
        if (last.ending == HttpEnding::Abandoned) {
            return "it was given up on this side";
        }
        return budget.exhaustion();
    }

    // Bytes received so far: those written and those of the pass under way.
    std::int64_t received() const { return std::int64_t{m_total} + std::int64_t(m_filled); }

    // The header lines that ask for the rest; the next answer must continue
    // the file to be received.
    std::vector<std::string> resumptionRequest() {
        m_continuing = true;
        logStep("resuming at byte " + std::to_string(received()) + " of " +
                std::to_string(m_announced) + ", If-Range: " + m_validator);
        return resumptionHeaders(received(), m_validator);
    }

    // The last pass, cut short by the end of the transfer, whose last
    // exchange had this problem.
    TransferResult finish(HttpEnding ending, const std::string& problem) {
        TransferResult result;
        result.problem = m_problem.empty() ? problem : m_problem;
        if (!m_answered) {
            return result;
        }
        if (m_file.isOpen()) {
            endPass(false);
        }
        result.end = m_saveFailed ? TransferResult::SaveFailed : TransferResult::Ended;
        result.complete = ending == HttpEnding::Complete;
        result.announcedBytes = m_announced;
        result.partialKept = m_partialKept;
        return result;
    }

private:
    // The first answer, a 200, of a fresh transfer: the file is created for it.
    bool takeFirstAnswer(const AnswerHead& head) {
        m_answered = true;
        if (isOversizedLength(head.contentLength)) {
            m_progress.sizeAnnounced(UNKNOWN_SIZE);
            m_problem = shownAddressText(head.address) + " announces " +
                        std::to_string(head.contentLength) + " bytes, more than a package may have";
            return false;  // more than a size can count: nothing is downloaded
        }
        m_announced = announcedSize(head.contentLength);
        m_progress.sizeAnnounced(m_announced);
        if (!m_file.create()) {
            m_saveFailed = true;
            m_problem = std::string("it could not be created: ") + errorText(errno);
            return false;  // nothing is read from the connection
        }
        m_buffer.resize(static_cast<size_t>(m_options.chunkBytes));
        m_firstHead = head;
        m_validator = resumptionValidator(head);
        m_unresumable = unresumableBecause(head);
        keepRecord(head.address);
        return true;
    }

    // Forgets the file received so far, and removes it with its record.
    void dropWhatCame() {
        m_file.discard();
        if (!m_packagePath.empty()) {
            removePartial(m_packagePath);
        }
        m_answered = m_continuing = m_partialKept = m_refused = false;
        m_announced = UNKNOWN_SIZE;
        m_firstHead = AnswerHead();
        m_validator.clear();
        m_unresumable.clear();
        m_total = 0;
        m_filled = 0;
        m_problem.clear();
    }

    // Keeps the record of a partial that a later run may continue: the first
    // answer named a validator and announced a size.
    void keepRecord(const std::string& answered) {
        if (m_packagePath.empty() || m_validator.empty() || m_announced <= 0) {
            return;
        }
        m_partialKept = keepPartialRecord(
            m_packagePath, PartialRecord{m_requested.text(), answered, m_validator, m_announced});
        if (!m_partialKept) {
            logStep("the partial's record could not be kept: a later run starts afresh");
        }
    }

    // The most bytes the file may take: what a payload can count, and never
    // more than was announced, whatever the framing.
    std::int32_t limit() const {
        return m_announced >= 0 ? std::min(m_options.maxTotalBytes, m_announced)
                                : m_options.maxTotalBytes;
    }

    // False when the pass could not be written. What the earlier passes
    // wrote stays, for a later run to continue.
    bool endPass(bool report) {
        if (m_saveFailed || !m_file.write(m_buffer.data(), m_filled)) {
            if (!m_saveFailed) {
                m_problem = std::string("it could not be written: ") + errorText(errno);
                if (!m_file.truncate(m_total)) {
                    m_partialKept = false;  // the file's end is not known to be sound
                }
            }
            m_saveFailed = true;
            return false;
        }
        m_total += static_cast<std::int32_t>(m_filled);
        m_filled = 0;
        m_options.pause(m_options.pauseMicroseconds);
        if (report) {
            m_progress.passWritten(m_total);
        }
        return true;
    }

    PackageFile& m_file;
    const DownloadOptions& m_options;
    TransferProgress& m_progress;
    const WebAddress& m_requested;
    const std::string m_packagePath;  // empty: no partial record, no earlier run
    bool m_answered = false;          // the first answer was a 200, or an earlier run's
    std::int32_t m_announced = UNKNOWN_SIZE;
    AnswerHead m_firstHead;
    std::string m_validator;  // empty: the transfer cannot be resumed
    bool m_continuing = false;
    std::vector<char> m_buffer;
    size_t m_filled = 0;
    std::int32_t m_total = 0;
    bool m_saveFailed = false;
    bool m_partialKept = false;  // the partial's record is kept
    bool m_refused = false;      // an answer did not continue the file
    bool m_restarted = false;    // a 200 answered a range request, and was taken
    std::int64_t m_arrived = 0;  // every byte of every answer
    std::string m_unresumable;   // why the first answer allows no resumption
    std::string m_problem;       // why the transfer ended on this side
};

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
    for (const std::string& line : passes.resumptionRequest()) {
        exchange.addHeader(line);
    }
    return fetchedBy(exchange, address, passes);
}

}  // namespace

ResumptionBudget resumptionBudget(const DownloadOptions& options) {
    return ResumptionBudget(options.resumptionPauseMicroseconds, options.mostTimeWithoutProgress,
                            static_cast<std::int64_t>(options.http.limits.leastProgressBytes));
}

bool isOutage(const FetchResult& fetched) {
    return fetched.ending == HttpEnding::NoAnswer &&
           (fetched.refusedStatus == 0 || fetched.refusedStatus >= FIRST_SERVER_ERROR_STATUS);
}

std::int32_t announcedSize(std::int64_t contentLength) {
    return contentLength >= 0 && !isOversizedLength(contentLength)
               ? static_cast<std::int32_t>(contentLength)
               : UNKNOWN_SIZE;
}

bool isOversizedLength(std::int64_t contentLength) {
    return contentLength > std::numeric_limits<std::int32_t>::max();
}

bool isAnnouncedPackageSize(std::int64_t fileBytes, std::int32_t announcedBytes) {
    return announcedBytes > 0 && fileBytes == announcedBytes;
}

FetchResult fetchFollowingRedirects(WebAddress address, const DownloadOptions& options,
                                    HttpReceiver& receiver) {
    for (int redirects = 0;; ++redirects) {
        HttpExchange exchange(address, options.http);
        exchange.stopAtRedirects();
        FetchResult result = fetchedBy(exchange, address, receiver);
        if (result.ending != HttpEnding::Redirected) {
            return result;
        }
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
    while (passes.canResume(fetched) && budget.allowsAnother()) {
        const unsigned long pause = budget.nextPauseMicroseconds(fetched.retryAfterSeconds);
        if (isOutage(fetched)) {
            logStep((fetched.refusedStatus != 0 ? "the server cannot be reached now (HTTP " +
                                                      std::to_string(fetched.refusedStatus) + ")"
                                                : std::string("no connection")) +
                    ": reconnecting in " + std::to_string(pause / 1000) + " ms");
            progress.reconnecting();
        }
        options.pause(pause);
        fetched = resumeTransfer(answered, options, passes);
        budget.attempted(passes.arrived(), !isOutage(fetched));
    }
    TransferResult result = passes.finish(fetched.ending, fetched.problem);
    if (result.end != TransferResult::NoAnswer && !passes.isWhole() &&
        !(result.complete && result.announcedBytes < 0)) {
        logStep("the transfer is not resumed: " + passes.whyNotResumed(fetched, budget));
    }
    return result;
}
