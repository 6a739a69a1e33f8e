#pragma once

// The device check: checkMouseConnection, getMouseListFromServer and
// getMouseListFromClient of OnlineInstallerApp (main.h), built on the plain
// functions of the presence check.
#include "DevicePresence.h"
#include "main.h"
