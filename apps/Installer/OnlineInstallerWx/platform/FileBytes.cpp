#include "FileBytes.h"

#include <errno.h>
#include <unistd.h>

bool readAll(int fd, std::size_t mostBytes, std::string* text) {
    text->clear();
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || static_cast<std::size_t>(got) > mostBytes - text->size()) return got == 0;
        text->append(buffer, static_cast<std::size_t>(got));
    }
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
