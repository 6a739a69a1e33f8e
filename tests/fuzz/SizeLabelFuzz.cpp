// The size label for any two counts (eight bytes: received, then total).
#include "FuzzText.h"
#include "ProgressWindow.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::int32_t counts[2] = {0, 0};
    std::memcpy(counts, data, size < sizeof counts ? size : sizeof counts);
    const wxString label = sizeLabel(counts[0], counts[1]);
    fuzzCheck(label.EndsWith(" MB"), "in megabytes");
    fuzzCheck(label.Contains(" / ") == (counts[1] >= 0),
              "\"r / t MB\", or \"r MB\" without a size");
    fuzzCheck(!label.Contains(","), "a decimal point");
    return 0;
}
