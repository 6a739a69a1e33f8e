#include "CuttingRelay.h"

CuttingRelay::CuttingRelay(const std::string& server, std::size_t cutAfter,
                           const std::string& portFile)
    : m_helper({std::string(OI_TEST_SUPPORT_DIRECTORY) + "/cutting-relay", server,
                std::to_string(cutAfter), portFile},
               portFile) {}
