// The worker's payload numbers as the window reads them.
#include "FuzzText.h"
#include "ProgressWindow.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzText input(data, size);
    int value = 0;
    if (parsePayloadNumber(input.text, &value)) {
        // What the worker sends for a number reads back as that number.
        int again = 0;
        fuzzCheck(parsePayloadNumber(wxString::Format("%i", value), &again) && again == value,
                  "a payload reads back");
    }
    return 0;
}
