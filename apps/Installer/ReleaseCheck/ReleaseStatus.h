// tools/release status: what is live on the update server, for each system
// and channel that its index names (and the one asked for): the answer's
// version and package address, where that redirects to and whether the host
// there has it (its size and validator), the signature's key and signing time,
// and the newest signing time the index names. Status 1 when a package that an
// answer names cannot be had.
#pragma once

#include "ReleaseRequest.h"

int showStatus(const ReleaseRequest& request);
