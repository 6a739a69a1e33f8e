/*
 * Holds one package file by its descriptor while it is received, checked and renamed. create or
 * openExisting comes first and leaves the offset at the file's end, where write goes on and where
 * truncate puts it back after a cut. remove and moveTo work by path, so they first compare what
 * the path names with the open descriptor.
 */
#include "PackageFile.h"

#include "SupportLog.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

PackageFile::~PackageFile() {
    if (m_fd >= 0) ::close(m_fd);
}

// Call it right after the system call that failed, before another one changes errno.
bool PackageFile::failed() {
    m_failure = errorText(errno);
    return false;
}

bool PackageFile::create() {
    m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  S_IRUSR | S_IWUSR);
    m_writtenBack = 0;
    return m_fd >= 0 || failed();
}

bool PackageFile::openExisting(std::int64_t mostBytes) {
    m_fd = openOwnRegularFile(m_path, O_RDWR);
    const std::int64_t bytes = size();
    // size gives -1 without a descriptor, so a failed open ends here too.
    if (m_fd >= 0 && bytes > 0 && bytes <= mostBytes && ::lseek(m_fd, 0, SEEK_END) == bytes) {
        m_writtenBack = bytes;
        return true;
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_failure = "no partial of this user's within its size";
    return false;
}

bool PackageFile::write(const char* data, std::size_t size) {
    return writeAll(m_fd, data, size) || failed();
}

bool PackageFile::truncate(std::int64_t bytes) {
    // Bytes written again after a cut need write-back again: with 900 started and a cut to 600,
    // the next range begins at 600.
    m_writtenBack = std::min(m_writtenBack, bytes);
    return (m_fd >= 0 && ::ftruncate(m_fd, static_cast<off_t>(bytes)) == 0 &&
            ::lseek(m_fd, 0, SEEK_END) == static_cast<off_t>(bytes)) ||
           failed();
}

void PackageFile::startWriteBack() {
#ifdef __linux__
    const std::int64_t end = size();
    // An empty range is skipped, as a length of 0 would mean everything up to the file's end.
    if (end > m_writtenBack &&
        ::sync_file_range(m_fd, m_writtenBack, end - m_writtenBack, SYNC_FILE_RANGE_WRITE) == 0)
        m_writtenBack = end;
#endif
}

bool PackageFile::sync() { return (m_fd >= 0 && ::fsync(m_fd) == 0) || failed(); }

std::int64_t PackageFile::size() const {
    struct stat info;
    return m_fd >= 0 && ::fstat(m_fd, &info) == 0 ? std::int64_t{info.st_size} : -1;
}

void PackageFile::remove() {
    const std::optional<FileIdentity> written = identity();
    if (written && pathNamesFile(m_path, *written)) ::unlink(m_path.c_str());
}

bool PackageFile::moveTo(const std::string& path) {
    const std::optional<FileIdentity> written = identity();
    if (!written || !pathNamesFile(m_path, *written)) {
        m_failure = "its path no longer names the file that was written";
        return false;
    }
    // The descriptor stays open across the rename, so identity and size still work afterwards.
    if (::rename(m_path.c_str(), path.c_str()) != 0) return failed();
    m_path = path;
    return true;
}

bool PackageFile::readAt(std::int64_t offset, char* data, std::size_t size) const {
    while (size > 0) {
        // pread leaves the file offset alone, so a check does not move where write continues.
        const ssize_t got = ::pread(m_fd, data, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        data += got;
        size -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

void PackageFile::close() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void PackageFile::discard() {
    remove();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
