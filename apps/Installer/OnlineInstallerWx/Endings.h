#pragma once

// Every ending after the command line was accepted, good or bad: exit status 0
// through the C library, without the toolkit's clean-up.
[[noreturn]] void endInstaller();
