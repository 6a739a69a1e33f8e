#pragma once

#include "PrivateFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The package file of one run, owned through its descriptor: created new
// (never over anything that stands at its path, never through a link), the
// user's alone, readable too so that what was written can be checked, and
// closed when the object goes.
class PackageFile {
public:
    explicit PackageFile(const std::string& path) : m_path(path) {}
    ~PackageFile();
    PackageFile(const PackageFile&) = delete;
    PackageFile& operator=(const PackageFile&) = delete;

    // False when the file cannot be created so (a file or a link already
    // there, a missing folder).
    bool create();
    // Opens the file that an earlier run left at the path, to go on writing at
    // its end: only this user's regular file with one link, of at least one
    // byte and at most mostBytes. False otherwise.
    bool openExisting(std::int64_t mostBytes);
    bool isOpen() const { return m_fd >= 0; }

    // Writes every byte; false when the file takes no more (a full disk, say).
    bool write(const char* data, std::size_t size);
    // Cuts the file to its first bytes, to go on writing after them; false
    // when that fails.
    bool truncate(std::int64_t bytes);
    // Starts putting what was written since the last call on the disk, without
    // waiting for it, so that sync has little left to wait for.
    void startWriteBack();
    // Whether everything written is on the disk: a delayed write that failed
    // shows here.
    bool sync();
    // The file's size, -1 when it cannot be measured.
    std::int64_t size() const;
    // The file as the system names it; none when that cannot be had.
    std::optional<FileIdentity> identity() const { return identityOf(m_fd); }
    // Removes the file, where its path still names it; what someone else put
    // there is left alone.
    void remove();
    // Removes the file as remove does, and closes it: create may follow.
    void discard();
    // Closes the file and leaves it where it is: openExisting may follow.
    void close();
    // Gives the file the name path, where its path still names it; false
    // otherwise. The path is then path.
    bool moveTo(const std::string& path);

    // Reads size bytes at offset into data; false when they are not all there.
    bool readAt(std::int64_t offset, char* data, std::size_t size) const;
    // The descriptor, for reading the file back; -1 before create.
    int descriptor() const { return m_fd; }
    const std::string& path() const { return m_path; }
    // Why the last call that returned false failed, in English for the log.
    const std::string& failure() const { return m_failure; }

private:
    // False, with the system's words for errno as the failure.
    bool failed();

    std::string m_path;
    int m_fd = -1;
    std::int64_t m_writtenBack = 0;  // the bytes whose write-back was started
    std::string m_failure;
};
