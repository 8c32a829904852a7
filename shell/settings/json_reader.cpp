/*
 * Parses the first JSON value of a text through nlohmann's SAX interface. Each event goes to the
 * library's own tree builder, while a count of open objects and arrays ends the parse once nesting
 * passes maxJsonDepth. Library parse errors and the depth error both leave their text in the
 * builder, and readFirstJsonValue returns it as the failure.
 */
#include "settings/json_reader.h"

#include <string>

namespace zepral {
namespace {

using json = nlohmann::json;

// The library's own tree builder, with a count of open objects and arrays that stops
// the parse at the first level past the limit.
class depthLimitedBuilder {
  public:
    // False turns off exceptions in the builder, so errors come back as false returns that stop
    // the parse.
    explicit depthLimitedBuilder(json& result) : dom_(result, false) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) {
        return dom_.number_float(v, s);
    }
    bool string(json::string_t& v) { return dom_.string(v); }
    bool binary(json::binary_t& v) { return dom_.binary(v); }
    bool key(json::string_t& v) { return dom_.key(v); }
    // enter() runs first, so a level past the limit is refused before the builder opens it.
    bool start_object(std::size_t n) { return enter() && dom_.start_object(n); }
    bool end_object() { return leave(dom_.end_object()); }
    bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
    bool end_array() { return leave(dom_.end_array()); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        error_ = e.what();
        return false;
    }

    const std::string& error() const { return error_; }

  private:
    bool enter() {
        // With a limit of 512, the 512th nested level passes and the 513th fails.
        if (++depth_ <= maxJsonDepth)
            return true;
        error_ = "values nested more than " + std::to_string(maxJsonDepth) + " levels deep";
        return false;
    }
    bool leave(bool ok) {
        // The count drops whatever the builder returns, which keeps it equal to the number of open
        // levels.
        --depth_;
        return ok;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    int depth_ = 0;
    std::string error_;
};

} // namespace

outcome<json> readFirstJsonValue(std::string_view text) {
    json result;
    depthLimitedBuilder builder(result);
    // Not strict: the parse ends with the first value.
    if (!json::sax_parse(text, &builder, json::input_format_t::json, false))
        return failure{builder.error()};
    return result;
}

} // namespace zepral
