#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

// A program that a test starts beside itself. It is started with
// posix_spawn: no code of the test runs in the child, so that a thread of the
// test (a server's) that holds a lock when it starts cannot leave the child
// waiting for it for ever.
struct ChildProcess {
    std::vector<std::string> command;  // the program (looked for in PATH) and its arguments
    // Changes to the test's environment: an empty value removes the variable.
    std::map<std::string, std::string> environment;
    std::string inputPath = "/dev/null";
    std::string outputPath;        // standard output; empty: the test's own
    std::string errorPath;         // standard error; empty: the test's own
    bool appendOutput = false;     // to the end of outputPath (and errorPath), else from empty
    bool ownProcessGroup = false;  // a group of its own, which a kill of -pid ends whole
};

// Starts the child; its process id, or -1 when it could not be started.
pid_t startChild(const ChildProcess& child);
