#include "CuttingRelay.h"

#include <vector>

namespace {

std::vector<std::string> relayCommand(const std::string& server, std::size_t cutAfter,
                                      const std::string& portFile, bool cutEvery,
                                      int outageSeconds) {
    std::vector<std::string> argv = {std::string(OI_TEST_SUPPORT_DIRECTORY) + "/cutting-relay",
                                     server, std::to_string(cutAfter), portFile};
    if (cutEvery) {
        argv.push_back("every");
    }
    if (outageSeconds > 0) {
        argv.push_back(std::to_string(outageSeconds));
    }
    return argv;
}

}  // namespace

CuttingRelay::CuttingRelay(const std::string& server, std::size_t cutAfter,
                           const std::string& portFile, bool cutEvery, int outageSeconds)
    : m_helper(relayCommand(server, cutAfter, portFile, cutEvery, outageSeconds), portFile) {}
