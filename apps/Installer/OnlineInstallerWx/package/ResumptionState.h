#pragma once

#include "HttpExchange.h"
#include "PartialPackage.h"

#include <cstdint>
#include <string>
#include <vector>

// What a transfer knows of the file it receives, to resume it after a cut:
// the first answer (or an earlier run's record of it), the size it
// announced, its validator, and whether the answers now continue the file.
class ResumptionState {
public:
    // A fresh transfer's first answer, a 200 announcing so many bytes; with
    // wholeShownOtherwise (a signed build), one that names no validator is
    // resumed within the run all the same (see resumableWithoutValidator).
    void takeFirstAnswer(const AnswerHead& head, std::int32_t announced,
                         bool wholeShownOtherwise = false);
    // The record of an earlier run's partial, which the answers continue;
    // with anyValidator (a signed build continuing it at another source,
    // whose validators are its own), whatever validator they carry.
    void takeRecord(const PartialRecord& record, bool anyValidator = false);
    // Nothing is known of a file any more.
    void forget();

    // Whether the answer continues the file from where the last request
    // asked (see continuesTransfer).
    bool continuedBy(const AnswerHead& head) const;
    // The header lines that ask for the rest after the received bytes, from
    // overlap bytes before them on; the answers continue the file from now on.
    std::vector<std::string> request(std::int64_t received, std::size_t overlap);

    bool resumable() const { return !m_validator.empty() || m_unvalidated; }
    // Whether the file is resumed without a validator: only its signature
    // can show that the joined bytes are one file.
    bool unvalidated() const { return m_unvalidated; }
    bool continuing() const { return m_continuing; }
    std::int32_t announced() const { return m_announced; }
    const std::string& validator() const { return m_validator; }
    // Why the first answer allows no resumption, in English for the log.
    const std::string& unresumable() const { return m_unresumable; }

private:
    std::int32_t m_announced = -1;  // -1: no size announced
    AnswerHead m_firstHead;
    std::string m_validator;  // empty: the transfer cannot be resumed
    std::string m_unresumable;
    bool m_continuing = false;
    bool m_unvalidated = false;
    std::int64_t m_askedFrom = 0;  // where the last range request starts
};
