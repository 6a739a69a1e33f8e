#pragma once

#include "ProxySetting.h"

#include <chrono>

// The proxy of HTTP_PROXY (see proxyFromEnvironment); a value that is set but
// not used is said on the standard error stream, in the user's language,
// without the value (it may hold a password).
ProxySetting proxyFromEnvironmentSaid(std::chrono::milliseconds within);
