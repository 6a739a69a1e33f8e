#pragma once

#include "DownloadOptions.h"
#include "PackageFile.h"
#include "TransferProgress.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Writes a body into the package file in passes. A pass gathers up to a
// chunk of the body, writes it, pauses, and then reports the running total;
// the pass that the end of the transfer cuts short is written but never
// reported. One buffer serves every pass, also across resumptions.
class PassWriter {
public:
    PassWriter(PackageFile& file, const DownloadOptions& options, TransferProgress& progress)
        : m_file(file), m_options(options), m_progress(progress) {}

    // Goes on after the bytes that the file holds already.
    void begin(std::int32_t writtenBytes);
    // Takes the bytes, no more than mostBytes in all: false when the file
    // takes no more (see failed), or more came than may be written (what fits
    // is kept).
    bool take(const char* data, std::size_t size, std::int32_t mostBytes);
    // Writes the pass under way, reported when report says so; false when it
    // could not be written.
    bool endPass(bool report);
    // Forgets every byte: a new file follows.
    void forget();

    // The last count bytes taken (written, or of the pass under way); fewer
    // when the file cannot give them back.
    std::string lastBytes(std::size_t count) const;
    // Bytes taken so far: those written and those of the pass under way.
    std::int64_t received() const { return std::int64_t{m_written} + std::int64_t(m_filled); }
    std::int32_t written() const { return m_written; }
    // Why the file took no more, in English for the log; empty while it does.
    const std::string& failure() const { return m_failure; }
    // False when a failed pass could not be cut off again: the file's end is
    // not known to be sound, and no later run may continue it.
    bool endIsSound() const { return m_endIsSound; }

private:
    PackageFile& m_file;
    const DownloadOptions& m_options;
    TransferProgress& m_progress;
    std::vector<char> m_buffer;
    std::size_t m_filled = 0;
    std::int32_t m_written = 0;
    std::string m_failure;
    bool m_endIsSound = true;
};
