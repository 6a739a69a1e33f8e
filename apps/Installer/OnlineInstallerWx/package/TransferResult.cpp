#include "TransferResult.h"

#include <limits>

namespace {

const long FIRST_SERVER_ERROR_STATUS = 500;
const std::int32_t UNKNOWN_SIZE = -1;

}  // namespace

bool isOutage(const FetchResult& fetched) {
    return fetched.ending == HttpEnding::NoAnswer &&
           (fetched.refusedStatus == 0 || fetched.refusedStatus >= FIRST_SERVER_ERROR_STATUS);
}

std::int32_t announcedSize(std::int64_t contentLength) {
    return contentLength >= 0 && !isOversizedLength(contentLength)
               ? static_cast<std::int32_t>(contentLength)
               : UNKNOWN_SIZE;
}

bool isOversizedLength(std::int64_t contentLength) {
    return contentLength > std::numeric_limits<std::int32_t>::max();
}
