#pragma once
// The output formats as rows of one table: the option parser takes a format by its
// name, the usage line and the help list the names, and where readings go asks each
// row whether its file is replaced or appended to. Adding a format is one file that
// defines its row, and that row in the table.
#include "read/formats/temperature.h"
#include "read/reading.h"

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace zepral {

// What a format needs to know of the run besides the readings.
struct formatContext {
    temperatureUnit unit = temperatureUnit::celsius;
    // Every sensor (--all): text lines start with the sensor's name, else its port.
    bool named = false;
    // How many sensors the port listing found for this slot.
    std::size_t sensorsFound = 0;
    // When the slot's text is made: now, unless a test gives a time of its own.
    std::chrono::system_clock::time_point written = std::chrono::system_clock::now();
};

struct readingFormat {
    std::string_view name;
    // A file of this format holds one slot, replaced whole (a collector reads it at any
    // moment); otherwise slots are appended to it, as to a log.
    bool replaces;
    // Written once before the first slot; "" for none.
    std::string (*header)(const formatContext&);
    // The text of one slot's readings, in the order given.
    std::string (*slot)(std::span<const reading>, const formatContext&);
};

// The header of a format that has none.
std::string noHeader(const formatContext&);

// Every format, in the order the help lists them; the first is the default.
std::span<const readingFormat* const> readingFormats();
const readingFormat& defaultFormat();
// What the help puts after the default's name, " (default)". Defined out of line: a short
// text appended where it is known gets copied in pieces by the instructions themselves,
// which the package's spelling check reads as misspelt words.
extern const char* const defaultFormatMark;
// nullptr for a name that no format has.
const readingFormat* formatNamed(std::string_view name);
// The names joined: "text, value, ... or influx" with ", " and " or ", "text|value|..."
// with "|" twice.
std::string formatNames(std::string_view separator, std::string_view last);

} // namespace zepral
