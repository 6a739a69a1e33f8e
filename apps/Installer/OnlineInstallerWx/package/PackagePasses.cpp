#include "PackagePasses.h"

#include "SupportLog.h"

#include <algorithm>

bool PackagePasses::answerStarts(const AnswerHead& head) {
    if (m_continuing) {
        return takeContinuation(head);
    }
    if (head.status != FIRST_ANSWER_STATUS) {
        m_problem = shownAddressText(head.address) + ": the first answer is HTTP " +
                    std::to_string(head.status) + ", not 200";
        return false;  // a part of a file, or another answer: never a package
    }
    return takeFirstAnswer(head);
}

// The rest of a cut transfer: joined only where it continues this file.
bool PackagePasses::takeContinuation(const AnswerHead& head) {
    if (continuesTransfer(head, m_firstHead, m_writer.received(), m_announced)) {
        return true;
    }
    if (head.status == FIRST_ANSWER_STATUS && !m_restarted) {
        // The server no longer has that file, or ignores ranges: this is the
        // whole new file, from its first byte.
        m_restarted = true;
        logStep("the range request was answered with a whole file (200): it is received afresh");
        dropWhatCame();
        return takeFirstAnswer(head);
    }
    m_problem = shownAddressText(head.address) + ": " +
                (head.status == FIRST_ANSWER_STATUS
                     ? "a second whole file (200) answered a range request in this run"
                     : "the answer to the range request (HTTP " + std::to_string(head.status) +
                           ") does not continue the file");
    m_refused = true;
    return false;
}

// The first answer, a 200, of a fresh transfer: the file is created for it.
bool PackagePasses::takeFirstAnswer(const AnswerHead& head) {
    m_answered = true;
    if (isOversizedLength(head.contentLength)) {
        m_progress.sizeAnnounced(-1);
        m_problem = shownAddressText(head.address) + " announces " +
                    std::to_string(head.contentLength) + " bytes, more than a package may have";
        return false;  // more than a size can count: nothing is downloaded
    }
    m_announced = announcedSize(head.contentLength);
    m_progress.sizeAnnounced(m_announced);
    if (!m_file.create()) {
        m_notCreated = true;
        m_problem = "it could not be created: " + m_file.failure();
        return false;  // nothing is read from the connection
    }
    m_writer.begin(0);
    m_firstHead = head;
    m_validator = resumptionValidator(head);
    m_unresumable = unresumableBecause(head);
    m_keeper.keep(head.address, m_validator, m_announced);
    return true;
}

bool PackagePasses::bodyArrives(const char* data, size_t size) {
    m_arrived += static_cast<std::int64_t>(size);
    if (m_writer.take(data, size, limit())) {
        return true;
    }
    if (!m_writer.endIsSound()) {
        m_keeper.lose();
    }
    return false;
}

WebAddress PackagePasses::takeUpEarlierRun() {
    const std::optional<EarlierPartial> earlier = m_keeper.takeUp(m_file, m_options);
    if (!earlier) {
        return WebAddress();
    }
    const PartialRecord& record = earlier->record;
    m_answered = m_continuing = true;
    m_announced = static_cast<std::int32_t>(record.size);
    m_validator = record.validator;
    m_firstHead = firstAnswerWithValidator(record.validator, record.size);
    m_writer.begin(static_cast<std::int32_t>(m_file.size()));
    logStep((isWhole() ? "the earlier run's package is whole, its signature still due: "
                       : "continuing the partial of an earlier run: ") +
            std::to_string(m_writer.written()) + " of " + std::to_string(m_announced) + " bytes");
    m_progress.sizeAnnounced(m_announced);
    m_progress.passWritten(m_writer.written());  // the gauge goes on from the bytes there
    return earlier->answered;
}

bool PackagePasses::refusedEarlierRun(const FetchResult& last) const {
    return m_refused || last.ending == HttpEnding::Redirected ||
           (last.ending == HttpEnding::NoAnswer && !isOutage(last));
}

void PackagePasses::startAfresh() {
    logStep("the server does not continue the earlier run's partial (" +
            (m_problem.empty() ? std::string("it refused") : m_problem) + "): starting afresh");
    dropWhatCame();
    m_restarted = false;
}

// Forgets the file received so far, and removes it with its record.
void PackagePasses::dropWhatCame() {
    m_keeper.drop(m_file);
    m_writer.forget();
    m_answered = m_continuing = m_refused = false;
    m_announced = -1;
    m_firstHead = AnswerHead();
    m_validator.clear();
    m_unresumable.clear();
    m_problem.clear();
}

bool PackagePasses::canResume(const FetchResult& last) const {
    const bool cut = last.ending == HttpEnding::Interrupted ||
                     (m_continuing && last.ending == HttpEnding::Complete);
    return (cut || (m_continuing && isOutage(last))) && !m_validator.empty() && m_file.isOpen() &&
           !saveFailed() && m_announced > 0 && m_writer.received() < m_announced;
}

std::string PackagePasses::whyNotResumed(const FetchResult& last,
                                         const ResumptionBudget& budget) const {
    if (saveFailed()) {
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
        return "the server refused the range request (HTTP " + std::to_string(last.refusedStatus) +
               ")";
    }
    if (last.ending == HttpEnding::Abandoned) {
        return "it was given up on this side";
    }
    return budget.exhaustion();
}

std::vector<std::string> PackagePasses::resumptionRequest() {
    m_continuing = true;
    logStep("resuming at byte " + std::to_string(m_writer.received()) + " of " +
            std::to_string(m_announced) + ", If-Range: " + m_validator);
    return resumptionHeaders(m_writer.received(), m_validator);
}

TransferResult PackagePasses::finish(HttpEnding ending, const std::string& problem) {
    TransferResult result;
    if (!m_answered) {
        result.problem = m_problem.empty() ? problem : m_problem;
        return result;
    }
    if (m_file.isOpen() && !m_writer.endPass(false) && !m_writer.endIsSound()) {
        m_keeper.lose();
    }
    result.problem = this->problem().empty() ? problem : this->problem();
    result.end = saveFailed() ? TransferResult::SaveFailed : TransferResult::Ended;
    result.complete = ending == HttpEnding::Complete;
    result.announcedBytes = m_announced;
    result.partialKept = m_keeper.kept();
    return result;
}

std::int32_t PackagePasses::limit() const {
    return m_announced >= 0 ? std::min(m_options.maxTotalBytes, m_announced)
                            : m_options.maxTotalBytes;
}
