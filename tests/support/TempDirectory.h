#pragma once

#include <string>
#include <vector>

// A fresh directory under /tmp, removed with everything in it at the end.
class TempDirectory {
public:
    explicit TempDirectory(const std::string& prefix = "oi-test");
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::string readFile(const std::string& path);
// The file's lines, without their line ends; none when it does not exist.
std::vector<std::string> readLines(const std::string& path);
void writeFile(const std::string& path, const std::string& content);
bool pathExists(const std::string& path);  // also for a dangling symbolic link
