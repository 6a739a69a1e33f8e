#include "PassWriter.h"

#include "SupportLog.h"

#include <errno.h>

#include <algorithm>
#include <cstring>

void PassWriter::begin(std::int32_t writtenBytes) {
    m_buffer.resize(static_cast<std::size_t>(m_options.chunkBytes));
    m_written = writtenBytes;
    m_filled = 0;
}

bool PassWriter::take(const char* data, std::size_t size, std::int32_t mostBytes) {
    while (size > 0) {
        const std::size_t allowed = static_cast<std::size_t>(mostBytes - m_written) - m_filled;
        const std::size_t taken = std::min({size, m_buffer.size() - m_filled, allowed});
        std::memcpy(m_buffer.data() + m_filled, data, taken);
        m_filled += taken;
        data += taken;
        size -= taken;
        if (m_filled == m_buffer.size() && !endPass(true)) return false;
        if (size > 0 && taken == allowed)
            return false;  // more than may be written: keep what fits and stop
    }
    m_progress.bytesArriving(received());
    return true;
}

bool PassWriter::endPass(bool report) {
    if (!m_failure.empty()) return false;
    if (!m_file.write(m_buffer.data(), m_filled)) {
        m_failure = std::string("it could not be written: ") + errorText(errno);
        // What the earlier passes wrote stays, for a later run to continue.
        m_endIsSound = m_file.truncate(m_written);
        return false;
    }
    m_written += static_cast<std::int32_t>(m_filled);
    m_filled = 0;
    m_file.startWriteBack();
    m_options.wait(m_options.pauseMicroseconds);
    if (report) m_progress.passWritten(m_written);
    return true;
}

std::string PassWriter::lastBytes(std::size_t count) const {
    const std::int64_t from = received() - static_cast<std::int64_t>(count);
    std::string bytes;
    if (from < m_written) {
        bytes.resize(static_cast<std::size_t>(m_written - from));
        if (!m_file.readAt(from, bytes.data(), bytes.size())) return std::string();
    }
    const std::size_t inPass = std::min(count, m_filled);
    bytes.append(m_buffer.data() + (m_filled - inPass), inPass);
    return bytes;
}

void PassWriter::forget() {
    m_written = 0;
    m_filled = 0;
}
