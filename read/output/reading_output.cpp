#include "read/output/reading_output.h"

#include "read/output/output_file.h"
#include "read/output/standard_output.h"

#include <ostream>

namespace zepral {

outcome<bool> readingOutput::put(const slotReadings& slot) {
    const formatContext context{unit_, named_, slot.sensorsFound};
    const std::string text = format_.slot(slot.readings, context);
    // Standard output, a device or a FIFO has no "new file" to put the header into: once
    // per run.
    const bool first = !headerWritten_;
    headerWritten_ = true;
    const std::string header = first ? format_.header(context) : "";
    if (path_.empty())
        return writeOut(out_, header + text);
    auto target = outputTargetOf(path_);
    if (!target)
        return failure{target.error()};
    if (target->inPlace)
        return writeInPlace(target->path, header + text, wait_);
    if (format_.replaces)
        return replaceFile(target->path, text);
    return appendToFile(target->path, format_.header(context), text);
}

} // namespace zepral
