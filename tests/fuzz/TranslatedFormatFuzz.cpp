// A catalogue's translation of a format, as a planted or faulty catalogue may
// hold it: it is filled with values as text, or not used.
#include "FuzzText.h"
#include "TranslatedFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzText input(data, size);
    const std::vector<wxString> values = {"12.5", "100.0"};
    wxString text = "unchanged";
    if (fillIn(input.text, values, &text)) {
        // Each placeholder takes at least two characters and gives at most five.
        fuzzCheck(text.length() <= input.text.length() * 3, "a bounded text");
    } else {
        fuzzCheck(text == "unchanged", "nothing half-filled");
    }
    return 0;
}
