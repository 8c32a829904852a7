/*
 * Holds the table of output formats, whose rows are defined in other files. The lookups find a row
 * by its name, give the default, and join the names for help and usage text.
 */
#include "read/formats/format.h"

namespace zepral {

// Each defined in a file of its own.
extern const readingFormat textFormat, valueFormat, csvFormat, jsonFormat, prometheusFormat,
    influxFormat;

namespace {

const readingFormat* const formats[] = {&textFormat, &valueFormat,      &csvFormat,
                                        &jsonFormat, &prometheusFormat, &influxFormat};

} // namespace

std::span<const readingFormat* const> readingFormats() {
    return formats;
}

const char* const defaultFormatMark = " (default)";

std::string noHeader(const formatContext&) {
    return {};
}

const readingFormat& defaultFormat() {
    // The first row, text, is the default, so reordering the table changes the default.
    return *formats[0];
}

const readingFormat* formatNamed(std::string_view name) {
    for (const readingFormat* f : formats)
        if (f->name == name)
            return f;
    return nullptr;
}

std::string formatNames(std::string_view separator, std::string_view last) {
    std::string names;
    for (std::size_t i = 0; i < std::size(formats); ++i) {
        // For the six formats, formatNames(", ", " or ") gives "text, value, csv, json, prometheus
        // or influx".
        if (i > 0)
            names += i + 1 == std::size(formats) ? last : separator;
        names += formats[i]->name;
    }
    return names;
}

} // namespace zepral
