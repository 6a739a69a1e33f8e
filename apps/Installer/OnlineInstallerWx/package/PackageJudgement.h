#pragma once

#include "DownloadOptions.h"
#include "PackageFile.h"
#include "PackageOutcome.h"
#include "PackageTransfer.h"

// The one verdict on a transferred package, decided on the descriptor that
// wrote it: whole only when the transfer ended complete, everything written
// is on the disk, and the file holds the announced size (for a coded
// package, every coded byte announced came; in a signed build, of no
// announced size, the signature shows it whole); in a signed build
// also only when the signature beside the package address verifies for that
// very file, whose path still names it. A whole package takes the name
// packagePath (file being its partial), and the partial's record goes. What
// is incomplete stays, for the next run to continue where its record was kept
// (and to remove otherwise); what could not be written or verified is removed
// with its record.
PackageOutcome judgePackage(const WebAddress& address, PackageFile& file,
                            const TransferResult& transfer, const DownloadOptions& options,
                            const std::string& packagePath);
