#pragma once

#include <string>
#include <vector>

// Runs a program with its output discarded; its exit status, or -1 when it
// could not be run or did not exit.
int runQuietly(const std::vector<std::string>& argv);

// A minisign key pair made with the real minisign, without a password, in a
// directory of the test's; the secret key never leaves it.
class MinisignKey {
public:
    // Files "<name>.pub" and "<name>.sec" in directory.
    MinisignKey(const std::string& directory, const std::string& name);

    // Whether minisign made the pair.
    bool made() const { return m_made; }
    const std::string& publicKeyFile() const { return m_publicFile; }
    // The second line of the public key file, which a build is given.
    std::string publicKeyLine() const;

    // Signs file into signatureFile ("minisign -S", or "-S -l" for the
    // legacy, unhashed form), with minisign's own trusted comment or the one
    // given ("-t"); false if minisign failed.
    bool sign(const std::string& file, const std::string& signatureFile, bool legacy = false,
              const std::string& trustedComment = std::string()) const;

private:
    std::string m_publicFile;
    std::string m_secretFile;
    bool m_made;
};

// Whether the real "minisign -V" accepts signatureFile for file with the key.
bool minisignVerifies(const MinisignKey& key, const std::string& file,
                      const std::string& signatureFile);
