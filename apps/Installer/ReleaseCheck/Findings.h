// What tools/release check and status find, one line per step on standard
// output as it comes, or kept and printed as one JSON object for CI.
#pragma once

#include <string>

// Keeps the findings for printFindingsJson instead of printing them.
void keepFindingsForJson();
bool findingsKeptForJson();

// A step that passed or failed; the server's text in it is shown with its
// control characters as "?", so that it never moves the terminal's cursor.
void say(bool passed, const std::string& step, const std::string& text);

// A finding that breaks nothing but costs the users: the check still passes.
void warn(const std::string& step, const std::string& text);

// The findings kept as {"passed": ..., "findings": [{"step", "result", "text"}, ...]}.
void printFindingsJson(bool passed);
