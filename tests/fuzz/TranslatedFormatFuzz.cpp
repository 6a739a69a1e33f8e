// A catalogue's translation of a format, as a planted or faulty catalogue may
// hold it: one that counts as taking the English format's arguments formats
// them without a toolkit assertion.
#include "FuzzText.h"
#include "TranslatedFormat.h"

#include <wx/debug.h>

namespace {

const char* const ENGLISH = "%s / %s MB";

void failOnAssert(const wxString&, int, const wxString&, const wxString&, const wxString& message) {
    fuzzCheck(false, message.utf8_string().c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const wxAssertHandler_t previous = wxSetAssertHandler(failOnAssert);
    (void)previous;
    const FuzzText input(data, size);
    if (samePlaceholders(input.text, ENGLISH)) {
        // Widths are bounded: the label stays short, whatever the catalogue.
        const wxString label = wxString::Format(input.text, "12.5", "100.0");
        fuzzCheck(label.length() <= input.text.length() + 2 * 100, "a bounded label");
    }
    return 0;
}
