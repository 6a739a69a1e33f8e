#pragma once

#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The fuzzer's bytes as the installer decodes outside text: the longest
// prefix that is valid UTF-8, as a wide string.
struct FuzzText {
    FuzzText(const std::uint8_t* data, std::size_t size);

    std::string raw;    // every byte
    std::string bytes;  // the valid UTF-8 prefix
    wxString text;      // that prefix decoded
};

// Stops the run with a crash that the fuzzer records, when a check fails.
void fuzzCheck(bool holds, const char* what);
