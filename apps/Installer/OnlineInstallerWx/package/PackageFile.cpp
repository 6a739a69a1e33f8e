#include "PackageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

PackageFile::~PackageFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool PackageFile::create() {
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  S_IRUSR | S_IWUSR);
    return m_fd >= 0;
}

bool PackageFile::openExisting(std::int64_t mostBytes) {
    m_fd = openOwnRegularFile(m_path, O_RDWR);
    const std::int64_t bytes = size();
    if (m_fd >= 0 && bytes > 0 && bytes <= mostBytes && ::lseek(m_fd, 0, SEEK_END) == bytes) {
        return true;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    return false;
}

bool PackageFile::write(const char* data, std::size_t size) { return writeAll(m_fd, data, size); }

bool PackageFile::truncate(std::int64_t bytes) {
    return m_fd >= 0 && ::ftruncate(m_fd, static_cast<off_t>(bytes)) == 0 &&
           ::lseek(m_fd, 0, SEEK_END) == static_cast<off_t>(bytes);
}

bool PackageFile::sync() { return m_fd >= 0 && ::fsync(m_fd) == 0; }

std::int64_t PackageFile::size() const {
    struct stat info;
    return m_fd >= 0 && ::fstat(m_fd, &info) == 0 ? std::int64_t{info.st_size} : -1;
}

bool PackageFile::identity(FileIdentity* identity) const {
    return m_fd >= 0 && identityOf(m_fd, identity);
}

void PackageFile::remove() {
    FileIdentity written;
    if (identity(&written) && pathNamesFile(m_path, written)) {
        ::unlink(m_path.c_str());
    }
}

bool PackageFile::moveTo(const std::string& path) {
    FileIdentity written;
    if (!identity(&written) || !pathNamesFile(m_path, written) ||
        ::rename(m_path.c_str(), path.c_str()) != 0) {
        return false;
    }
    m_path = path;
    return true;
}

void PackageFile::discard() {
    remove();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
