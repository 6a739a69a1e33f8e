// Checks a package against its signature as a signed installer build does:
// verify_package FILE SIGNATURE_FILE PUBLIC_KEY_LINE, the signature made for
// FILE's own name. Exit status 0 when it verifies; the seconds the check took go to standard error.
// The benchmark times it beside b2sum.
#include "PackageSignature.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FILE SIGNATURE_FILE PUBLIC_KEY_LINE\n", argv[0]);
        return 2;
    }
    std::ifstream signatureFile(argv[2], std::ios::binary);
    std::ostringstream signature;
    signature << signatureFile.rdbuf();
    const int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(argv[1]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    PackageClaims claims;
    claims.fileName = std::string(argv[1]).substr(std::string(argv[1]).rfind('/') + 1);
    const bool verified = packageSignatureVerifies(fd, argv[3], signature.str(), claims).verified;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    ::close(fd);
    std::fprintf(stderr, "%.6f\n", elapsed.count());
    return verified ? 0 : 1;
}
