// The presence decision over a supported-device list and an inventory (the
// two separated by the input's first zero byte), against a model of the
// whole-entry match written over plain strings.
#include "DevicePresence.h"
#include "FuzzText.h"

#include <vector>

namespace {

std::string stripped(const std::string& text) {
    const char* const blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    return first == std::string::npos
               ? std::string()
               : text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The list's "#"-separated tokens without surrounding white space; empty ones
// name no device.
std::vector<std::string> modelTokens(const std::string& list) {
    std::vector<std::string> tokens;
    std::size_t start = 0;
    for (;;) {
        const std::size_t hash = list.find('#', start);
        const std::string token = stripped(list.substr(start, hash - start));
        if (!token.empty()) {
            tokens.push_back(token);
        }
        if (hash == std::string::npos) {
            return tokens;
        }
        start = hash + 1;
    }
}

// Each entry runs from one "VID=" to the next.
std::vector<std::string> modelEntries(const std::string& inventory) {
    std::vector<std::string> entries;
    std::size_t start = inventory.find("VID=");
    while (start != std::string::npos) {
        const std::size_t next = inventory.find("VID=", start + 4);
        entries.push_back(inventory.substr(start, next == std::string::npos ? next : next - start));
        start = next;
    }
    return entries;
}

int modelDecision(const std::string& list, const std::string& inventory) {
    if (list.empty()) {
        return MOUSE_LIST_UNAVAILABLE;
    }
    for (const std::string& token : modelTokens(list)) {
        for (const std::string& entry : modelEntries(inventory)) {
            if (token == entry) {
                return MOUSE_CONNECTED;
            }
        }
    }
    return MOUSE_NOT_FOUND;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t split = 0;
    while (split < size && data[split] != 0) {
        ++split;
    }
    const FuzzText list(data, split);
    const FuzzText inventory(data + split + (split < size ? 1 : 0),
                             size - split - (split < size ? 1 : 0));
    const int decision = decideMouseConnection(list.bytes, inventory.bytes);
    fuzzCheck(decision == MOUSE_CONNECTED || decision == MOUSE_NOT_FOUND ||
                  decision == MOUSE_LIST_UNAVAILABLE,
              "a known result");
    fuzzCheck(decision == modelDecision(list.bytes, inventory.bytes), "the decision");
    return 0;
}
