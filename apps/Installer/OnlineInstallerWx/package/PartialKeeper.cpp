/*
 * Decides whether a partial on disk may be continued, and keeps its record in step with the
 * transfer. takeUp reads the record, has whyNotContinued check it and open the file, and either
 * hands back the record with the address to ask or removes partial and record together. keep
 * writes the record for later runs, and drop clears file and record. m_kept follows whether a
 * record on disk stands for the current file.
 */
#include "PartialKeeper.h"

#include "PackageAddress.h"
#include "SupportLog.h"

// An empty result means yes: file is then open and *answered is set. The checks on the record
// alone come first, so that a partial it rules out is never opened.
std::string PartialKeeper::whyNotContinued(const PartialRecord& record, PackageFile& file,
                                           const DownloadOptions& options,
                                           WebAddress* answered) const {
    const std::string name = packageFileName(WebAddress::parse(record.requested));
    if (name.empty() || name != packageFileName(m_requested))
        return "it is a partial of another package (" + shownAddressText(record.requested) + ")";
    if (record.size > options.maxTotalBytes)
        return "its record names more bytes than a package may have";
    // Another source of the same package is asked itself for the rest.
    *answered = record.requested == m_requested.text()
                    ? acceptedRedirect(m_requested, record.answered)
                    : m_requested;
    if (!answered->valid()) return "its record names an address that is not followed";
    if (!file.openExisting(record.size))
        return "the partial is missing, empty, longer than its record or not this user's";
    // With a full-size partial nothing is left to ask a server for, so only a signature could
    // still show that the bytes are right. Without a public key it is fetched anew.
    if (file.size() == record.size && options.publicKey.empty()) {
        file.discard();
        return "it is whole, and nothing in an unsigned build vouches for it";
    }
    return std::string();
}

std::optional<EarlierPartial> PartialKeeper::takeUp(PackageFile& file,
                                                    const DownloadOptions& options) {
    if (m_packagePath.empty()) return std::nullopt;
    const std::optional<PartialRecord> record = readPartialRecord(m_packagePath);
    EarlierPartial earlier;
    const std::string whyNot = !record ? "no record was kept of it"
                                       : whyNotContinued(*record, file, options, &earlier.answered);
    if (!whyNot.empty()) {
        // Logged only when something was there, so that an ordinary first run, which has no record
        // either, stays quiet.
        if (partialLeftThere(m_packagePath))
            logStep("the partial of an earlier run is not continued (" + whyNot + "): removed");
        removePartial(m_packagePath);
        return std::nullopt;
    }
    m_kept = true;
    earlier.record = *record;
    earlier.fromAnotherSource = record->requested != m_requested.text();
    return earlier;
}

void PartialKeeper::keep(const std::string& answered, const std::string& validator,
                         std::int32_t size) {
    // All three are needed later: parsePartialRecord refuses a record with an empty validator or a
    // size that is not positive.
    if (m_packagePath.empty() || validator.empty() || size <= 0) return;
    m_kept = keepPartialRecord(m_packagePath,
                               PartialRecord{m_requested.text(), answered, validator, size});
    if (!m_kept) logStep("the partial's record could not be kept: a later run starts afresh");
}

void PartialKeeper::drop(PackageFile& file) {
    file.discard();
    if (!m_packagePath.empty()) removePartial(m_packagePath);
    m_kept = false;
}
