#pragma once
// zepral6n-read's exit statuses, which scripts and the collector's service test.

namespace zepral {

enum readExit {
    exitOk = 0,
    exitUsage = 1,
    exitNoPort = 2,
    exitNoReply = 3,
    exitNotReading = 4,
    exitOutputFailed = 5,
};

} // namespace zepral
