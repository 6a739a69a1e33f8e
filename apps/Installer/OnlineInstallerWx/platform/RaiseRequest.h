#pragma once

#include <sys/types.h>

// A second start of the installer asks the run that holds the lock (see
// lockInstallerRuns) to bring its window to the front, with a signal to the
// process that the lock names.

// From now on the signal is a request, no longer the end of the process:
// called before the lock is taken, so that no holder can be ended by it.
void listenForRaiseRequests();

// Whether a request has come since the last call; any thread.
bool raiseRequested();

// Asks the holder of the lock to bring its window to the front, where it is
// this program run by this user; any other process is left alone.
void askToRaise(pid_t holder);
