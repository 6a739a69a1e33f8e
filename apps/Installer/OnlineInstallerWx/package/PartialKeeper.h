#pragma once

#include "DownloadOptions.h"
#include "PackageFile.h"
#include "PartialPackage.h"
#include "WebAddress.h"

#include <cstdint>
#include <optional>
#include <string>

// A partial that an earlier run left, which this one continues.
struct EarlierPartial {
    PartialRecord record;
    WebAddress answered;             // where the rest is asked for
    bool fromAnotherSource = false;  // begun at another address of the same package
};

// The record of the partial that a transfer writes into the package's
// partial file (see PartialPackage.h), so that a later run may continue it;
// and the partial that an earlier run left, taken up where its record allows.
// Without a package path there is neither.
class PartialKeeper {
public:
    PartialKeeper(const std::string& packagePath, const WebAddress& requested)
        : m_packagePath(packagePath), m_requested(requested) {}

    // Opens the partial that an earlier run, or an earlier source, left of the
    // same package (the same file name, at this address or another) in file,
    // where its record says that the rest can be asked for; else removes
    // whatever partial is there, and says why in the log.
    std::optional<EarlierPartial> takeUp(PackageFile& file, const DownloadOptions& options);
    // Keeps the record of a first answer that named a validator and a size.
    void keep(const std::string& answered, const std::string& validator, std::int32_t size);
    // The file is dropped: its partial and record go.
    void drop(PackageFile& file);
    // The record can no longer be vouched for.
    void lose() { m_kept = false; }
    bool kept() const { return m_kept; }

private:
    std::string whyNotContinued(const PartialRecord& record, PackageFile& file,
                                const DownloadOptions& options, WebAddress* answered) const;

    const std::string m_packagePath;  // empty: no record, no earlier run
    const WebAddress& m_requested;
    bool m_kept = false;
};
