#pragma once

#include "DownloadOptions.h"
#include "PackageFile.h"
#include "PackageOutcome.h"
#include "PackageTransfer.h"

// The one verdict on a transferred package, decided on the descriptor that
// wrote it: whole only when the transfer ended complete, everything written
// is on the disk, and the file holds the announced size; in a signed build
// also only when the signature beside the package address verifies for that
// very file, whose path still names it. What is not handed on is removed
// where it could not be written, and in a signed build always.
PackageOutcome judgePackage(const WebAddress& address, PackageFile& file,
                            const TransferResult& transfer, const DownloadOptions& options);
