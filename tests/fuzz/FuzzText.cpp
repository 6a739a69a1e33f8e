/*
 * Derives the forms of the input that the fuzz targets share, and ends the process when a check
 * fails.
 */
#include "FuzzText.h"

#include "HttpFetch.h"

#include <cstdio>
#include <cstdlib>

// Each member is built from the one before it, so their declaration order matters.
FuzzText::FuzzText(const std::uint8_t* data, std::size_t size)
    : raw(reinterpret_cast<const char*>(data), size),
      bytes(raw.substr(0, validUtf8Length(raw.data(), raw.size()))),
      text(wxString::FromUTF8(bytes.data(), bytes.size())) {}

void fuzzCheck(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}
