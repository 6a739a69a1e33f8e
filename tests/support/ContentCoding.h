#pragma once

// Bodies coded as servers code them (Content-Encoding), made with zlib.

#include <zlib.h>

#include <string>

// The zlib stream forms of deflate: gzip's, and the zlib form that HTTP's
// "deflate" names.
constexpr int GZIP_FORM = 31;
constexpr int ZLIB_FORM = 15;

// body coded in that form.
inline std::string coded(const std::string& body, int form = GZIP_FORM) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, form, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, body.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}
