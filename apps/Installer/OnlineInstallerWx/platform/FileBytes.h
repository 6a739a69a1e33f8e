#pragma once

// A file's bytes through its open descriptor, whatever kind of file it is.

#include <cstddef>
#include <string>

// Reads the rest of the open file; false when it cannot, or it holds more
// than mostBytes. Writes every byte; false when the file takes no more. Both
// go on after a signal.
bool readAll(int fd, std::size_t mostBytes, std::string* text);
bool writeAll(int fd, const char* data, std::size_t size);
