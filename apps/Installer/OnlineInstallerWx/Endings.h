#pragma once

// Every ending after the command line was accepted, good or bad: exit status 0,
// at once, whatever thread is still running, without the toolkit's clean-up.
[[noreturn]] void endInstaller();
