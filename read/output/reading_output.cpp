#include "read/output/reading_output.h"

#include "read/output/output_file.h"
#include "read/output/standard_output.h"

#include <ostream>

namespace zepral {

outcome<bool> readingOutput::put(std::span<const reading> readings, std::size_t sensorsFound) {
    const std::string text = formatReadings(format_, readings, named_, sensorsFound, unit_);
    if (path_.empty()) {
        const bool first = !headerWritten_;
        headerWritten_ = true;
        return writeOut(out_, first ? formatHeader(format_, unit_) + text : text);
    }
    auto target = outputTargetOf(path_);
    if (!target)
        return failure{target.error()};
    if (target->inPlace) {
        // A device or FIFO has no "new file" to put the header into: once per run.
        const bool first = !headerWritten_;
        headerWritten_ = true;
        return writeInPlace(target->path, first ? formatHeader(format_, unit_) + text : text,
                            stopFd_);
    }
    // The collector reads the file at any moment, so it always holds one whole reading.
    if (format_ == readFormat::prometheus)
        return replaceFile(target->path, text);
    return appendToFile(target->path, formatHeader(format_, unit_), text);
}

} // namespace zepral
