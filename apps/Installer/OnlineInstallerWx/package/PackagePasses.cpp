#include "PackagePasses.h"

#include "SupportLog.h"

#include <algorithm>

bool PackagePasses::answerStarts(const AnswerHead& head) {
    if (m_state.continuing()) return takeContinuation(head);
    if (head.status != FIRST_ANSWER_STATUS) {
        m_problem = shownAddressText(head.address) + ": the first answer is HTTP " +
                    std::to_string(head.status) + ", not 200";
        return false;  // a part of a file, or another answer: never a package
    }
    return takeFirstAnswer(head);
}

// The rest of a cut transfer: joined only where it continues this file.
bool PackagePasses::takeContinuation(const AnswerHead& head) {
    if (m_state.continuedBy(head)) {
        m_joinedUnvalidated |= m_state.unvalidated();
        m_overlapLeft = m_overlap.size();
        return true;
    }
    if (head.status == FIRST_ANSWER_STATUS && m_answers != Answers::ReceivingAfresh) {
        // The server no longer has that file, or ignores ranges: this is the
        // whole new file, from its first byte.
        logStep("the range request was answered with a whole file (200): it is received afresh");
        dropWhatCame();
        const bool taken = takeFirstAnswer(head);
        if (m_answers == Answers::Receiving) m_answers = Answers::ReceivingAfresh;
        return taken;
    }
    m_problem = shownAddressText(head.address) + ": " +
                (head.status == FIRST_ANSWER_STATUS
                     ? "a second whole file (200) answered a range request in this run"
                     : "the answer to the range request (HTTP " + std::to_string(head.status) +
                           ") does not continue the file");
    m_answers = Answers::Refused;
    return false;
}

// The first answer, a 200, of a fresh transfer: the file is created for it.
bool PackagePasses::takeFirstAnswer(const AnswerHead& head) {
    m_answers = Answers::Receiving;
    if (isOversizedLength(head.contentLength)) {
        m_progress.sizeAnnounced(-1);
        m_problem = shownAddressText(head.address) + " announces " +
                    std::to_string(head.contentLength) + " bytes, more than a package may have";
        return false;  // more than a size can count: nothing is downloaded
    }
    const std::int32_t announced = packageSizeOf(head);
    m_progress.sizeAnnounced(announced);
    if (m_answers == Answers::Undecodable) return false;  // nothing can be saved of it
    m_state.takeFirstAnswer(head, announced, !m_options.publicKey.empty());
    if (!m_file.create()) {
        m_answers = Answers::NotCreated;
        m_problem = "it could not be created: " + m_file.failure();
        return false;  // nothing is read from the connection
    }
    m_writer.begin(0);
    m_keeper.keep(head.address, m_state.validator(), announced);
    return true;
}

std::int32_t PackagePasses::packageSizeOf(const AnswerHead& head) {
    m_coding = head.contentCoding;
    m_codedLength = head.contentLength;
    if (m_coding.empty()) return announcedSize(head.contentLength);
    if (!isDecodedCoding(m_coding)) {
        m_answers = Answers::Undecodable;
        m_problem = shownAddressText(head.address) + " sends the package coded as \"" + m_coding +
                    "\" (Content-Encoding), which this installer cannot decode";
    } else {
        // Served so although the request asks for no coding: the vendor's
        // bytes are what the decoding gives, of a size that nothing says.
        logStep(shownAddressText(head.address) + " sends the package coded as \"" + m_coding +
                "\" (Content-Encoding), unasked: it is decoded as it comes");
    }
    return -1;
}

bool PackagePasses::overlapMatches(const char*& data, std::size_t& size) {
    const std::size_t compared = std::min(size, m_overlapLeft);
    const std::size_t at = m_overlap.size() - m_overlapLeft;
    if (m_overlap.compare(at, compared, data, compared) != 0) {
        m_problem = "the " + std::to_string(m_overlap.size()) +
                    " bytes before the cut came back otherwise than they came: the server has "
                    "another file under the same validator, and nothing of it is joined";
        logStep(m_problem);
        m_answers = Answers::Mismatched;
        m_overlapLeft = 0;
        return false;
    }
    m_overlapLeft -= compared;
    data += compared;
    size -= compared;
    return true;
}

bool PackagePasses::bodyArrives(const char* data, size_t size) {
    if (m_overlapLeft > 0 && !overlapMatches(data, size)) return false;
    m_arrived += static_cast<std::int64_t>(size);  // what came again is no progress
    if (size == 0) return true;
    if (m_writer.take(data, size, limit())) return true;
    if (!m_writer.endIsSound()) m_keeper.lose();
    return false;
}

WebAddress PackagePasses::takeUpEarlierRun() {
    const std::optional<EarlierPartial> earlier = m_keeper.takeUp(m_file, m_options);
    if (!earlier) return WebAddress();
    m_answers = Answers::Receiving;
    // In a signed build the signature judges the whole, wherever its parts
    // came from; an unsigned build holds the rest to the record's validator.
    m_state.takeRecord(earlier->record, earlier->fromAnotherSource && !m_options.publicKey.empty());
    m_writer.begin(static_cast<std::int32_t>(m_file.size()));
    logStep((isWhole() ? "the earlier run's package is whole, its signature still due: "
                       : "continuing the partial of an earlier run: ") +
            std::to_string(m_writer.written()) + " of " + std::to_string(m_state.announced()) +
            " bytes");
    m_progress.sizeAnnounced(m_state.announced());
    m_progress.passWritten(m_writer.written());  // the gauge goes on from the bytes there
    return earlier->answered;
}

bool PackagePasses::refusedEarlierRun(const FetchResult& last) const {
    return m_answers == Answers::Refused || m_answers == Answers::Mismatched ||
           last.ending == HttpEnding::Redirected ||
           (last.ending == HttpEnding::NoAnswer && !isOutage(last));
}

void PackagePasses::startAfresh() {
    logStep("the server does not continue the earlier run's partial (" +
            (m_problem.empty() ? std::string("it refused") : m_problem) + "): starting afresh");
    dropWhatCame();
}

void PackagePasses::startOver() {
    logStep("the package is fetched afresh, whole: " +
            (mismatched() ? m_problem
                          : "it came coded as \"" + m_coding + "\", which no range continues"));
    dropWhatCame();
}

// Forgets the file received so far, and removes it with its record.
void PackagePasses::dropWhatCame() {
    m_keeper.drop(m_file);
    m_writer.forget();
    m_state.forget();
    m_answers = Answers::Awaited;
    m_problem.clear();
    m_joinedUnvalidated = false;
    m_overlap.clear();
    m_overlapLeft = 0;
}

bool PackagePasses::canResume(const FetchResult& last) const {
    const bool continuing = m_state.continuing();
    const bool cut = last.ending == HttpEnding::Interrupted ||
                     (continuing && last.ending == HttpEnding::Complete);
    return (cut || (continuing && isOutage(last))) && m_state.resumable() && !mismatched() &&
           m_file.isOpen() && !saveFailed() && m_state.announced() > 0 &&
           m_writer.received() < m_state.announced();
}

std::string PackagePasses::whyNotResumed(const FetchResult& last,
                                         const ResumptionBudget& budget) const {
    if (saveFailed()) return "the file takes no more bytes";
    if (m_answers == Answers::Refused || !m_problem.empty()) return m_problem;
    if (!m_state.resumable()) return m_state.unresumable();
    if (last.ending == HttpEnding::Redirected) return "the range request was redirected";
    if (last.ending == HttpEnding::NoAnswer && !isOutage(last)) {
        return "the server refused the range request (HTTP " + std::to_string(last.refusedStatus) +
               ")";
    }
    if (last.ending == HttpEnding::Abandoned) return "it was given up on this side";
    return budget.exhaustion();
}

std::vector<std::string> PackagePasses::resumptionRequest() {
    const std::int64_t received = m_writer.received();
    const std::size_t overlap = static_cast<std::size_t>(received - resumedFrom(received));
    m_overlap = m_writer.lastBytes(overlap);
    // Bytes of its own that the file cannot give back hold nothing to: the
    // rest is asked for from the end, without an overlap.
    std::vector<std::string> lines =
        m_state.request(received, m_overlap.size() == overlap ? overlap : 0);
    if (m_overlap.size() != overlap) m_overlap.clear();
    return lines;
}

TransferResult PackagePasses::finish(HttpEnding ending, const std::string& problem) {
    TransferResult result;
    if (m_answers == Answers::Awaited) {
        result.problem = m_problem.empty() ? problem : m_problem;
        return result;
    }
    result.coding = m_coding;
    result.codedLengthMet =
        !m_coding.empty() && m_codedLength >= 0 && ending == HttpEnding::Complete;
    result.undecodable = m_answers == Answers::Undecodable;
    result.joinedUnvalidated = m_joinedUnvalidated;
    if (m_file.isOpen() && !m_writer.endPass(false) && !m_writer.endIsSound()) m_keeper.lose();
    result.problem = this->problem().empty() ? problem : this->problem();
    result.end = saveFailed() ? TransferResult::SaveFailed : TransferResult::Ended;
    result.complete = ending == HttpEnding::Complete;
    result.announcedBytes = m_state.announced();
    result.partialKept = m_keeper.kept();
    return result;
}

std::int32_t PackagePasses::limit() const {
    const std::int32_t announced = m_state.announced();
    return announced >= 0 ? std::min(m_options.maxTotalBytes, announced) : m_options.maxTotalBytes;
}
