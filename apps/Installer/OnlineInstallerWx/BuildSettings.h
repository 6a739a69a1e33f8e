#pragma once

#include "InstallerSettings.h"

// The values fixed when the installer is built (without the proxy, which
// comes from the environment). The installer and the test build of the
// installer each link their own definition; the library below links none.
InstallerSettings buildSettings();
