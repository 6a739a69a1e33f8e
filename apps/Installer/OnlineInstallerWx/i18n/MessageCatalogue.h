#pragma once

#include <cstddef>
#include <string>

// The largest message catalogue that is read: the installer's own are a few
// kilobytes, the toolkit's a few tens.
const std::size_t MOST_CATALOGUE_BYTES = std::size_t{1024} * 1024;

// Whether bytes are a GNU message catalogue (".mo") that the toolkit can read
// without going astray: the magic number (either byte order) and revision 0,
// both tables and every string inside the file and NUL-terminated, a header
// that names its charset, and a plural-forms expression (if any) of bounded
// length and nesting. The toolkit reads other catalogues unchecked, and a
// malformed one can crash it.
bool isSoundCatalogue(const std::string& bytes);
