#include "read/reading.h"

#include "link/reply_parser.h"

namespace zepral {

readingStatus statusOf(const reading& r) {
    if (r.portFailed)
        return readingStatus::noport;
    if (!r.reply)
        return readingStatus::timeout;
    return replyCelsius(*r.reply) ? readingStatus::ok : readingStatus::err;
}

} // namespace zepral
