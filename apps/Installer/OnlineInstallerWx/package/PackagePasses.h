#pragma once

#include "DownloadOptions.h"
#include "PackageFile.h"
#include "PartialKeeper.h"
#include "PassWriter.h"
#include "ResumptionState.h"
#include "TransferProgress.h"
#include "TransferResult.h"

#include <cstdint>
#include <string>
#include <vector>

// Receives the package's answers into its file: the first, a 200, and those
// that continue it after a cut (see ResumptionState), each written in passes
// (see PassWriter), with the partial's record kept (see PartialKeeper); it
// decides whether the transfer may be resumed.
class PackagePasses : public HttpReceiver {
public:
    PackagePasses(PackageFile& file, const DownloadOptions& options, TransferProgress& progress,
                  const WebAddress& requested, const std::string& packagePath)
        : m_file(file),
          m_options(options),
          m_progress(progress),
          m_writer(file, options, progress),
          m_keeper(packagePath, requested) {}

    bool answerStarts(const AnswerHead& head) override;
    bool bodyArrives(const char* data, size_t size) override;

    // Takes up the partial that an earlier run left for the same address
    // (see PartialKeeper::takeUp): the address to ask for the rest, or an
    // invalid one when there is none. A whole partial, which only a signature
    // could not yet vouch for, is taken up too (see isWhole).
    WebAddress takeUpEarlierRun();
    // Whether the server refused to continue the earlier run's partial: a
    // 4xx, a redirect, or an answer that does not continue it. A 5xx or no
    // answer at all is an outage, ridden out as in any resumption.
    bool refusedEarlierRun(const FetchResult& last) const;
    // Drops the earlier run's partial and everything known of it.
    void startAfresh();
    // Whether a resumption's answer repeated the bytes before the cut
    // otherwise than they came: the server has another file under the same
    // validator, and nothing of it was joined.
    bool mismatched() const { return m_answers == Answers::Mismatched; }
    // Whether the last exchange cut a package that came coded: its bytes as
    // sent are not the package's, so no range continues it; only a fresh
    // whole answer can.
    bool cutWhileCoded(const FetchResult& last) const {
        return !m_coding.empty() && m_answers == Answers::Receiving &&
               last.ending == HttpEnding::Interrupted;
    }
    // Drops what came, after a mismatch, for the package to come afresh.
    void startOver();

    // Whether every announced byte is written.
    bool isWhole() const {
        return m_state.announced() > 0 && m_writer.received() == m_state.announced();
    }
    // Every byte of every answer so far, whether kept or not, but those that
    // a resumption asked for again to compare them.
    std::int64_t arrived() const { return m_arrived; }
    // Whether a transfer whose last exchange ended so may be resumed: it was
    // cut short of the announced size (an answer that names its range ends
    // short of it only when cut, even when the connection closed in order),
    // or a resumption got no connection or no answer at all; the first answer
    // allowed resumption, and the file took every byte.
    bool canResume(const FetchResult& last) const;
    // Why it is not resumed again, in English for the log; budget says
    // whether attempts are left.
    std::string whyNotResumed(const FetchResult& last, const ResumptionBudget& budget) const;
    // The header lines that ask for the rest; the next answer must continue
    // the file to be received.
    std::vector<std::string> resumptionRequest();
    // The last pass, cut short by the end of the transfer, whose last
    // exchange ended so with that problem.
    TransferResult finish(HttpEnding ending, const std::string& problem);

private:
    bool takeFirstAnswer(const AnswerHead& head);
    // The size of the package that a first answer announces: -1 when it is
    // coded, or says nothing that a size can count.
    std::int32_t packageSizeOf(const AnswerHead& head);
    bool takeContinuation(const AnswerHead& head);
    // Compares the start of a continuation with the overlap; false, the
    // transfer refused, when it differs. data and size then skip what it matched.
    bool overlapMatches(const char*& data, std::size_t& size);
    void dropWhatCame();
    // The most bytes the file may take: what a payload can count, and never
    // more than was announced, whatever the framing.
    std::int32_t limit() const;
    bool saveFailed() const {
        return m_answers == Answers::NotCreated || !m_writer.failure().empty();
    }
    std::string problem() const {
        return m_writer.failure().empty() ? m_problem : m_writer.failure();
    }

    PackageFile& m_file;
    const DownloadOptions& m_options;
    TransferProgress& m_progress;
    PassWriter m_writer;
    PartialKeeper m_keeper;
    ResumptionState m_state;
    // Where the transfer stands with its answers.
    enum class Answers {
        Awaited,          // no 200 yet, or none since a partial was dropped
        Receiving,        // a 200, or an earlier run's partial, is being received
        ReceivingAfresh,  // a 200 answered a range request in this run: the whole new file
        Refused,          // an answer did not continue the file
        NotCreated,       // the file could not be created
        Undecodable,      // the 200 came in a coding that cannot be decoded: no file
        Mismatched,       // a resumption's overlap differs: another file, not joined
    };
    Answers m_answers = Answers::Awaited;
    std::int64_t m_arrived = 0;
    std::string m_problem;  // why the transfer ended on this side
    // The first answer's content coding, decoded as it comes, and the coded
    // length it announced (-1: none).
    std::string m_coding;
    std::int64_t m_codedLength = -1;
    bool m_joinedUnvalidated = false;  // bytes were joined without a validator
    // The last bytes received before a cut, which the answer to the range
    // request must repeat before its rest is joined, and how many are yet to come.
    std::string m_overlap;
    std::size_t m_overlapLeft = 0;
};
