#include "reading_output.h"

#include "output_file.h"
#include "standard_output.h"

#include <ostream>

namespace zepral {

outcome<bool> readingOutput::put(std::span<const reading> readings) {
    const std::string text = formatReadings(format_, readings, named_, unit_);
    if (path_.empty()) {
        const bool first = !headerWritten_;
        headerWritten_ = true;
        return writeOut(out_, first ? formatHeader(format_, unit_) + text : text);
    }
    // The collector reads the file at any moment, so it always holds one whole reading.
    if (format_ == readFormat::prometheus)
        return replaceFile(path_, text);
    return appendToFile(path_, formatHeader(format_, unit_), text);
}

} // namespace zepral
