#include "read/sensors/sensor_table.h"

#include "link/file_text.h"
#include "link/unique_fd.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace zepral {
namespace {

constexpr std::size_t longestName = 64;
constexpr double largestOffset = 20;

// A sensor takes a few dozen bytes of the table, so 1 MiB holds tens of thousands of
// them, far more than the ports of any machine. Past that the file is a mistake (a
// device without end, a log given by a slip of the finger), not a table, and reading it
// whole would take memory without bound.
constexpr std::size_t largestTable = 1024 * 1024;

// A real table nests three levels deep: sensors, the serial number, name or offset.
// toml++ builds, checks and frees its document recursively, with no bound of its own on
// dotted keys and a bound of 256 on nested inline values, so a valid file of 100 KB
// nested tens of thousands deep overflows the stack. 32 levels is far above a table
// and far below what any stack holds.
constexpr int deepest = 32;

failure at(const std::string& path, const toml::source_region& where, const std::string& reason) {
    return {path + ":" + std::to_string(where.begin.line) + ": " + reason};
}

// toml++ has checked that the document is UTF-8; what is left to refuse is its control
// characters, C0, DEL and C1 (U+0080 to U+009F, encoded as C2 80 to C2 9F): the number
// of bytes of the one at s[i], 0 when there is none.
std::size_t controlAt(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F)
        return 1;
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F)
        return 2;
    return 0;
}

bool hasControl(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (controlAt(s, i) != 0)
            return true;
    return false;
}

// Text for a message of one line: its control characters as \xHH, the C1 ones too,
// which some terminals obey as they do ESC.
std::string escaped(std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const std::size_t control = controlAt(s, i);
        if (control == 0) {
            out += s[i];
            continue;
        }
        for (std::size_t j = i; j < i + control; ++j) {
            const auto c = static_cast<unsigned char>(s[j]);
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        i += control - 1;
    }
    return out;
}

// What a key looks like in a message.
std::string quoted(std::string_view s) {
    return "\"" + escaped(s) + "\"";
}

// What toml++ must not be given, found in one pass over the text before it parses: the
// line and the reason, or none.
//
// Nesting past deepest levels. The count errs on the safe side: every dot outside
// strings and comments is a level (those of numbers and dates too) until the next comma
// or line end; a table header's levels hold for the lines below it and an open
// bracket's until it closes, across lines. Strings begin and end where TOML has them
// begin and end, so that what is in a string or a comment never counts, and nothing
// after one is missed.
//
// A character other than ASCII where toml++ asks whether it is whitespace: its table of
// Unicode spaces reaches an unreachable branch for about 3,000 code points (U+00A1 to
// U+049A among them), behaviour the compiler leaves undefined. It asks outside strings
// and comments, where TOML allows no such character anyway, and just after a backslash
// in a multi-line basic string, spaces and line ends skipped.
struct hazard {
    std::size_t line;
    std::string reason;
};

std::optional<hazard> hazardIn(std::string_view text) {
    struct scope {
        int base;  // the levels that hold the bracket
        int dots;  // those of the key whose value it is
        char kind; // '[' or '{'
    };
    std::vector<scope> open; // at most deepest
    int base = 0;            // the levels that hold this line
    int dots = 0;            // the dots since the last comma or line end
    int header = 0;          // the levels of a table header being read, else 0
    bool lineStart = true;
    std::size_t line = 1;
    std::size_t i = 0;
    const auto tooDeep = [&] {
        return hazard{line, "keys, tables and arrays nested more than " + std::to_string(deepest) +
                                " levels deep"};
    };
    const auto ascii = [&](std::size_t at) { return static_cast<unsigned char>(text[at]) < 0x80; };

    // From the quote at i to just past the string's end; a single-line string ends at
    // its line's end at the latest. A basic string's backslash escapes what follows it.
    const auto skipString = [&]() -> std::optional<hazard> {
        const char quote = text[i];
        const bool basic = quote == '"';
        const std::string_view three = basic ? R"(""")" : "'''";
        if (text.substr(i, 3) != three) {
            for (++i; i < text.size() && text[i] != '\n'; ++i) {
                if (text[i] == quote) {
                    ++i;
                    break;
                }
                if (basic && text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n')
                    ++i;
            }
            return std::nullopt;
        }
        for (i += 3; i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
            } else if (basic && text[i] == '\\') {
                std::size_t j = i + 1, lines = 0;
                for (; j < text.size() &&
                       (text[j] == ' ' || text[j] == '\t' || text[j] == '\r' || text[j] == '\n');
                     ++j)
                    lines += text[j] == '\n';
                if (j < text.size() && !ascii(j))
                    return hazard{line + lines, "a character other than ASCII just after a "
                                                "backslash in a multi-line string"};
                if (i + 1 < text.size() && text[++i] == '\n')
                    ++line;
            } else if (text.substr(i, 3) == three) {
                // The closing three are the last of up to five quotes.
                std::size_t run = 3;
                while (run < 5 && i + run < text.size() && text[i + run] == quote)
                    ++run;
                i += run;
                return std::nullopt;
            }
        }
        return std::nullopt;
    };

    // A quote begins a string only where TOML has one: after one of these (a line end
    // for the line's start), and not within a bare value (a number, a date, true), which
    // toml++ reads on to the next space, comma, closing bracket or '#' before it looks at
    // what it has read.
    char last = '\n';
    const std::string_view beforeString = "\n=[{,.";
    bool bareValue = false;

    while (i < text.size()) {
        const char c = text[i];
        const bool quote = c == '"' || c == '\'';
        if (bareValue && std::string_view(" \t\r\n]},#").find(c) != std::string_view::npos)
            bareValue = false;
        if (!bareValue && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '#') {
            const bool inArray = !open.empty() && open.back().kind == '[';
            const bool valueStart =
                last == '=' || (inArray && (last == '[' || last == ',' || last == '\n'));
            bareValue = valueStart && !quote && c != '[' && c != '{';
        }
        if (quote && !bareValue && beforeString.find(last) != std::string_view::npos) {
            lineStart = false;
            last = c;
            if (auto found = skipString())
                return found;
            continue;
        }
        if (!ascii(i))
            return hazard{line, "a character other than ASCII outside strings and comments"};
        ++i;
        if (c == ' ' || c == '\t' || c == '\r')
            continue;
        if (c == '#') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        if (c == '\n') {
            if (header != 0)
                base = header;
            header = dots = 0;
            lineStart = true;
            last = c;
            ++line;
            continue;
        }
        last = c;
        if (lineStart && c == '[' && open.empty()) {
            // A table header, [a.b], or an array of tables, [[a.b]], a level more.
            lineStart = false;
            header = 1;
            if (i < text.size() && text[i] == '[')
                ++header, ++i;
            base = 0;
            continue;
        }
        lineStart = false;
        if (header != 0) {
            if (c == '.' && ++header > deepest)
                return tooDeep();
        } else if (c == '.') {
            if (base + ++dots + 1 > deepest)
                return tooDeep();
        } else if (c == '[' || c == '{') {
            open.push_back({base, dots, c});
            base += dots + 1;
            dots = 0;
            if (base > deepest)
                return tooDeep();
        } else if ((c == ']' || c == '}') && !open.empty()) {
            base = open.back().base;
            dots = open.back().dots;
            open.pop_back();
        } else if (c == ',') {
            dots = 0;
        }
    }
    return std::nullopt;
}

std::size_t characters(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

struct namedAt {
    std::string name;
    std::string serial;
    toml::source_region where;
};

outcome<tableSensor> sensorOf(const std::string& path, const toml::key& serial,
                              const toml::node& entry, std::vector<namedAt>& names) {
    if (serial.str().empty())
        return at(path, serial.source(), "a sensor's serial number cannot be empty");
    if (hasControl(serial.str()))
        return at(path, serial.source(),
                  "a sensor's serial number must not hold control characters");
    const toml::table* keys = entry.as_table();
    if (!keys)
        return at(path, entry.source(),
                  "sensors." + quoted(serial.str()) + " must be a table of name and offset");
    tableSensor sensor{std::string(serial.str()), {}, 0};
    for (auto&& [key, value] : *keys) {
        if (key == "name") {
            const auto* name = value.as_string();
            if (!name)
                return at(path, value.source(), "name must be a string");
            const std::string& text = name->get();
            if (text.empty() || characters(text) > longestName)
                return at(path, value.source(), "name must have 1 to 64 characters");
            if (hasControl(text))
                return at(path, value.source(), "name must not hold control characters");
            sensor.name = text;
            names.push_back({text, sensor.serial, value.source()});
        } else if (key == "offset") {
            const auto offset = value.value<double>();
            if (!offset || !(value.is_floating_point() || value.is_integer()))
                return at(path, value.source(), "offset must be a number");
            if (!(std::fabs(*offset) <= largestOffset))
                return at(path, value.source(), "offset must be from -20 to 20");
            sensor.offset = *offset;
        } else {
            return at(path, key.source(),
                      "unknown key " + quoted(key.str()) + " (a sensor has name and offset)");
        }
    }
    return sensor;
}

} // namespace

const tableSensor* sensorTable::withSerial(std::string_view serial) const {
    auto it = std::find_if(sensors.begin(), sensors.end(),
                           [&](const tableSensor& s) { return s.serial == serial; });
    return it == sensors.end() ? nullptr : &*it;
}

const tableSensor* sensorTable::named(std::string_view name) const {
    auto it = std::find_if(sensors.begin(), sensors.end(),
                           [&](const tableSensor& s) { return !s.name.empty() && s.name == name; });
    return it == sensors.end() ? nullptr : &*it;
}

outcome<sensorTable> parseSensorTable(std::string_view text, const std::string& path) {
    if (text.size() > largestTable)
        return failure{path + ": larger than 1 MiB (" + std::to_string(largestTable) + " bytes)"};
    if (auto found = hazardIn(text))
        return failure{path + ":" + std::to_string(found->line) + ": " + found->reason};
    // toml++ reports what is not TOML by throwing; it stops here, as a value. Its reason
    // may quote the text, line ends and all.
    toml::table document;
    try {
        document = toml::parse(text, std::string_view(path));
    } catch (const toml::parse_error& e) {
        return at(path, e.source(), escaped(e.description()));
    }

    sensorTable table;
    std::vector<namedAt> names;
    for (auto&& [key, value] : document) {
        if (key != "sensors")
            return at(path, key.source(),
                      "unknown key " + quoted(key.str()) +
                          " (the file holds [sensors.SERIAL] tables)");
        const toml::table* sensors = value.as_table();
        if (!sensors)
            return at(path, value.source(), "sensors must be a table of sensors by serial number");
        for (auto&& [serial, entry] : *sensors) {
            auto sensor = sensorOf(path, serial, entry, names);
            if (!sensor)
                return failure{sensor.error()};
            table.sensors.push_back(std::move(*sensor));
        }
    }
    // TOML itself refuses a serial number given twice. A name given twice is blamed on
    // its later line in the file (the first such line, when there are several).
    std::stable_sort(names.begin(), names.end(), [](const namedAt& a, const namedAt& b) {
        return a.where.begin.line < b.where.begin.line;
    });
    std::map<std::string_view, const namedAt*> firstNamed;
    for (const namedAt& n : names)
        if (auto [it, added] = firstNamed.emplace(n.name, &n); !added)
            return at(path, n.where,
                      "the name " + quoted(n.name) + " is already that of sensor " +
                          quoted(it->second->serial));
    std::sort(table.sensors.begin(), table.sensors.end(),
              [](const tableSensor& a, const tableSensor& b) { return a.serial < b.serial; });
    return table;
}

outcome<sensorTable> readSensorTable(const std::string& path) {
    // Non-blocking, so that a FIFO without a writer is refused below rather than waited
    // for; no controlling terminal from a terminal named by mistake.
    uniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd)
        return fileFailure("cannot open", path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fileFailure("cannot read", path);
    if (S_ISDIR(st.st_mode))
        return fileFailure("cannot read", path, EISDIR);
    // /dev/null is how the user says "no table" (its major and minor are fixed on Linux).
    const bool null = S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
    if (!S_ISREG(st.st_mode) && !null)
        return failure{path + ": not a regular file"};
    // One byte past the limit is enough for the parse to refuse the file.
    auto text = readFileText(fd.get(), largestTable);
    if (!text)
        return fileFailure("cannot read", path, text.errorCode());
    return parseSensorTable(*text, path);
}

} // namespace zepral
