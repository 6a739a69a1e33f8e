#include "ResumptionState.h"

#include "SupportLog.h"
#include "TransferResumption.h"

void ResumptionState::takeFirstAnswer(const AnswerHead& head, std::int32_t announced,
                                      bool wholeShownOtherwise) {
    m_announced = announced;
    m_firstHead = head;
    m_validator = resumptionValidator(head);
    m_unresumable = unresumableBecause(head);
    m_unvalidated = m_validator.empty() && wholeShownOtherwise && resumableWithoutValidator(head);
    if (m_unvalidated)
        logStep("the first answer names no validator (" + m_unresumable +
                "): a cut is resumed within this run, and the signature judges the joined file");
}

void ResumptionState::takeRecord(const PartialRecord& record, bool anyValidator) {
    m_announced = static_cast<std::int32_t>(record.size);
    m_validator = anyValidator ? std::string() : record.validator;
    m_unvalidated = anyValidator;
    m_firstHead = firstAnswerWithValidator(record.validator, record.size);
    m_continuing = true;
}

void ResumptionState::forget() { *this = ResumptionState(); }

bool ResumptionState::continuedBy(const AnswerHead& head) const {
    // Without a validator to hold it to, any answer that names the rest of a
    // file of the size does: only the signature can judge the joined file.
    return continuesTransfer(head, m_firstHead, m_askedFrom, m_announced,
                             !m_validator.empty() || !m_unvalidated);
}

std::vector<std::string> ResumptionState::request(std::int64_t received, std::size_t overlap) {
    m_continuing = true;
    m_askedFrom = received - static_cast<std::int64_t>(overlap);
    logStep("resuming at byte " + std::to_string(received) + " of " + std::to_string(m_announced) +
            ", asking from byte " + std::to_string(m_askedFrom) +
            (m_validator.empty() ? std::string(", without a validator")
                                 : ", If-Range: " + m_validator));
    return resumptionHeaders(m_askedFrom, m_validator);
}
