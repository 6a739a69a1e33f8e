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

// Writes the body into the package file in passes. A pass gathers up to a
// chunk of the body, writes it, pauses, and then reports the running total;
// the pass that the end of the transfer cuts short is written but never
// reported. One buffer serves every pass, also across resumptions.
class PackagePasses : public HttpReceiver {
public:
    PackagePasses(PackageFile& file, const DownloadOptions& options, TransferProgress& progress,
                  const WebAddress& requested, const wxString& packagePath)
        : m_file(file),
          m_options(options),
          m_progress(progress),
          m_requested(requested),
          m_packagePath(packagePath) {}

    bool answerStarts(const AnswerHead& head) override {
        if (m_continuing) {
            // The rest of a cut transfer: joined only where it continues this file.
            if (!continuesTransfer(head, m_firstHead, received(), m_announced)) {
                m_problem = "the answer to the resumption does not continue the file";
                m_refused = true;
                return false;
            }
            return true;
        }
        if (head.status != FIRST_ANSWER_STATUS) {
            m_problem = "the first answer is HTTP " + std::to_string(head.status) + ", not 200";
            return false;  // a part of a file, or another answer: never a package
        }
        m_answered = true;
        if (isOversizedLength(head.contentLength)) {
            m_progress.sizeAnnounced(UNKNOWN_SIZE);
            m_problem = "it announces " + std::to_string(head.contentLength) +
                        " bytes, more than a package may have";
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
        keepRecord(head.address);
        return true;
    }

    // Takes up the partial that an earlier run left for the same address,
    // where its record says that the rest can be asked for: the address to
    // ask, or an invalid one when there is none to take up (whatever partial
    // is there is removed then).
    WebAddress takeUpEarlierRun() {
        PartialRecord record;
        WebAddress answered;
        if (m_packagePath.empty()) {
            return answered;
        }
        if (readPartialRecord(m_packagePath, &record) && record.requested == m_requested.text() &&
            record.size <= m_options.maxTotalBytes) {
            answered = acceptedRedirect(m_requested, record.answered);
        }
        if (!answered.valid() || !m_file.openExisting(record.size)) {
            if (partialLeftThere(m_packagePath)) {
                logStep(
                    "the partial of an earlier run is not continued (another address, or "
                    "no sound record or file): removed");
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
        logStep("continuing the partial of an earlier run: " + std::to_string(m_total) + " of " +
                std::to_string(m_announced) + " bytes");
        m_progress.sizeAnnounced(m_announced);
        m_progress.passWritten(m_total);  // the gauge goes on from the bytes there
        return answered;
    }

    // Whether the server refused to continue the earlier run's partial.
    bool refusedEarlierRun(const FetchResult& last) const {
        return m_refused || last.ending == HttpEnding::Redirected ||
               (last.ending == HttpEnding::NoAnswer && last.refusedStatus != 0);
    }

    // Drops the earlier run's partial and everything known of it.
    void startAfresh() {
        logStep("the server does not continue the earlier run's partial: starting afresh");
        m_file.discard();
        removePartial(m_packagePath);
        m_answered = m_continuing = m_partialKept = m_refused = false;
        m_announced = UNKNOWN_SIZE;
        m_firstHead = AnswerHead();
        m_validator.clear();
        m_total = 0;
        m_filled = 0;
        m_problem.clear();
    }

    bool bodyArrives(const char* data, size_t size) override {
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

    // Whether an exchange got no connection, or no answer: not one that the
    // server refused (a status), nor one that this side ended.
    static bool isOutage(const FetchResult& last) {
        return last.ending == HttpEnding::NoAnswer && last.refusedStatus == 0;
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
    // Keeps the record of a partial that a later run may continue: the first
    // answer offered ranges with a validator and announced a size.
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

    // False when the pass could not be written.
    bool endPass(bool report) {
        if (m_saveFailed || !m_file.write(m_buffer.data(), m_filled)) {
            if (!m_saveFailed) {
                m_problem = std::string("it could not be written: ") + errorText(errno);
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
    const wxString m_packagePath;  // empty: no partial record, no earlier run
    bool m_answered = false;       // the first answer was a 200, or an earlier run's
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
    std::string m_problem;       // why the transfer ended on this side
};

// Runs an exchange set up for address: what it brought, whose answer went to
// the receiver unless it was a redirect.
FetchResult fetchedBy(HttpExchange& exchange, const WebAddress& address, HttpReceiver& receiver) {
    FetchResult result;
    result.ending = exchange.run(receiver);
    result.answered = address;
    result.refusedStatus = exchange.refusedStatus();
    result.problem = exchange.problem();
    return result;
}

// Asks the address that answered for the rest of a cut transfer, as the
// package is requested but for the range; no redirect is followed.
FetchResult resumeTransfer(const WebAddress& address, const DownloadOptions& options,
                           PackagePasses& passes) {
    HttpExchange exchange(address, options.http);
    exchange.stopAtRedirects();
    for (const std::string& line : passes.resumptionRequest()) {
        exchange.addHeader(line);
    }
    return fetchedBy(exchange, address, passes);
}

}  // namespace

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
        result.ending = HttpEnding::NoAnswer;
        result.answered = WebAddress();  // no answer came to the receiver
        if (!target.valid()) {
            result.problem = "a redirect to " + withoutQuery(exchange.redirectLocation()) +
                             ", which is not followed (http or https only, never from https "
                             "to http, no credentials)";
            return result;
        }
        if (redirects == MOST_PACKAGE_REDIRECTS) {
            result.problem = "more than " + std::to_string(MOST_PACKAGE_REDIRECTS) + " redirects";
            return result;
        }
        address = std::move(target);
    }
}

TransferResult transferPackage(const WebAddress& address, PackageFile& file,
                               const DownloadOptions& options, TransferProgress& progress,
                               const wxString& packagePath) {
    PackagePasses passes(file, options, progress, address, packagePath);
    WebAddress answered = passes.takeUpEarlierRun();
    FetchResult fetched;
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
    ResumptionBudget budget(options.resumptionPauseMicroseconds, options.mostSecondsWithoutAByte);
    budget.attempted(passes.received(), true);
    while (passes.canResume(fetched) && budget.allowsAnother()) {
        const unsigned long pause = budget.nextPauseMicroseconds();
        if (PackagePasses::isOutage(fetched)) {
            logStep("no connection: reconnecting in " + std::to_string(pause / 1000) + " ms");
            progress.reconnecting();
        }
        options.pause(pause);
        fetched = resumeTransfer(answered, options, passes);
        budget.attempted(passes.received(), !PackagePasses::isOutage(fetched));
    }
    return passes.finish(fetched.ending, fetched.problem);
}
