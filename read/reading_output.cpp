#include "reading_output.h"

#include "output_file.h"

#include <ostream>

namespace zepral {

outcome<bool> readingOutput::put(const reading& r) {
    const std::string text = formatReading(format_, r);
    if (path_.empty()) {
        if (!headerWritten_)
            out_ << formatHeader(format_);
        headerWritten_ = true;
        out_ << text << std::flush;
        return true;
    }
    // The collector reads the file at any moment, so it always holds one whole reading.
    if (format_ == readFormat::prometheus)
        return replaceFile(path_, text);
    return appendToFile(path_, formatHeader(format_), text);
}

} // namespace zepral
