// The announced size made from a Content-Length value.
#include "DownloadWorker.h"
#include "FuzzText.h"

// Any input is allowed; a value that announces no usable size must come out as -1, and no other
// negative number may appear.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzText input(data, size);
    const std::int32_t announced = announcedSize(input.text);
    fuzzCheck(announced >= -1, "a size or -1");
    if (announced >= 0) {
        fuzzCheck(announcedSize(wxString::Format("%i", static_cast<int>(announced))) == announced,
                  "a size reads back");
    }
    return 0;
}
