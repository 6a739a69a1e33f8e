/*
 * Runs the real minisign program to make keys, sign and verify, so tests compare against its own
 * verdict. Every run goes through runQuietly, which throws the output away and leaves the exit
 * status as the only answer. The key object holds just the two file paths and whether the pair was
 * made.
 */
#include "Minisign.h"

#include "ChildProcess.h"
#include "TempDirectory.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

int runQuietly(const std::vector<std::string>& argv) {
    ChildProcess child;
    child.command = argv;
    child.outputPath = child.errorPath = "/dev/null";
    const pid_t pid = startChild(child);
    if (pid < 0) {
        return -1;
    }
    int status = 0;
    // A program ended by a signal has no exit status, so it gives -1 and no caller takes it for
    // success.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Both paths must be set before m_made, whose initialiser passes them to minisign; the order of
// the member declarations ensures that.
MinisignKey::MinisignKey(const std::string& directory, const std::string& name)
    : m_publicFile(directory + "/" + name + ".pub"),
      m_secretFile(directory + "/" + name + ".sec"),
      m_made(runQuietly({"minisign", "-G", "-W", "-p", m_publicFile, "-s", m_secretFile}) == 0) {}

std::string MinisignKey::publicKeyLine() const {
    const std::string text = readFile(m_publicFile);
    const size_t start = text.find('\n');
    if (start == std::string::npos) {
        return std::string();
    }
    // From "comment\nKEY\n" this returns "KEY"; without a second newline, the rest of the text is
    // taken.
    const size_t end = text.find('\n', start + 1);
    return text.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
}

bool MinisignKey::sign(const std::string& file, const std::string& signatureFile, bool legacy,
                       const std::string& trustedComment) const {
    std::vector<std::string> argv{"minisign", "-S", "-s", m_secretFile,
                                  "-m",       file, "-x", signatureFile};
    if (legacy) {
        argv.push_back("-l");
    }
    if (!trustedComment.empty()) {
        argv.insert(argv.end(), {"-t", trustedComment});
    }
    return runQuietly(argv) == 0;
}

bool minisignVerifies(const MinisignKey& key, const std::string& file,
                      const std::string& signatureFile) {
    return runQuietly(
               {"minisign", "-V", "-p", key.publicKeyFile(), "-m", file, "-x", signatureFile}) == 0;
}
