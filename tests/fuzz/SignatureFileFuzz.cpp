// A package's signature file, as the server sends it.
#include "FuzzText.h"
#include "PackageSignature.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace {

// The key that signed the seeds, over another file than the one checked
// here: the seeds reach the hash and the signature checks, and nothing verifies.
const char* const PUBLIC_KEY = "RWTjPK1jB6NzZjgbfo7QftugwAEfShK0pWbdB4mkvwGas4SMRdKKpjG+";
const char* const PACKAGE = "a package that no seed signs";

int packageFile() {
    static const int fd = [] {
        const int file = ::memfd_create("package", MFD_CLOEXEC);
        fuzzCheck(file >= 0 && ::write(file, PACKAGE, std::strlen(PACKAGE)) ==
                                   static_cast<ssize_t>(std::strlen(PACKAGE)),
                  "the package file is written");
        return file;
    }();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FuzzText input(data, size);
    MinisignSignature signature;
    const PackageClaims claims{"online.dmg", 1, false};
    if (parseSignatureFile(input.raw, &signature)) {
        fuzzCheck(signature.trustedComment.find('\n') == std::string::npos,
                  "the trusted comment is one line");
        // Its fields are read too; a comment without the name claims nothing.
        fuzzCheck(signature.trustedComment.find("file:online.dmg") != std::string::npos ||
                      !trustedCommentClaims(signature.trustedComment, claims),
                  "a comment that names no package claims none");
    }
    fuzzCheck(!packageSignatureVerifies(packageFile(), PUBLIC_KEY, input.raw, claims),
              "no signature verifies a file that the key never signed");
    return 0;
}
