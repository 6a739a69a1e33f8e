/*
 * Builds the argument list of the cutting-relay program and hands it to a PortHelper together with
 * the port file named in it.
 */
#include "CuttingRelay.h"

#include <vector>

namespace {

std::vector<std::string> relayCommand(const std::string& server, std::size_t cutAfter,
                                      const std::string& portFile, const RelayCuts& cuts) {
    std::vector<std::string> argv = {std::string(OI_TEST_SUPPORT_DIRECTORY) + "/cutting-relay",
                                     server, std::to_string(cutAfter), portFile};
    if (cuts.every) {
        argv.push_back("every");
    }
    if (cuts.stall) {
        argv.push_back("stall");
    }
    // Left out at 0 or below; with every set and an outage of 3, the arguments end in "every",
    // "3".
    if (cuts.outageSeconds > 0) {
        argv.push_back(std::to_string(cuts.outageSeconds));
    }
    return argv;
}

}  // namespace

CuttingRelay::CuttingRelay(const std::string& server, std::size_t cutAfter,
                           const std::string& portFile, const RelayCuts& cuts)
    : m_helper(relayCommand(server, cutAfter, portFile, cuts), portFile) {}
