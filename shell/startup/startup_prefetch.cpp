/*
 * Runs the icon decoding and the font-family lookup on two threads from construction on, and
 * collects each result later.
 */
#include "startup/startup_prefetch.h"

#include "startup/fixed_font.h"

namespace zepral {

startupPrefetch::startupPrefetch(const toolkitEnvironment&)
    : iconWork_(std::async(std::launch::async, decodeApplicationIcon)),
      fixedFamily_(std::async(std::launch::async, systemFixedFamily)) {}

decodedIcon startupPrefetch::takeIcon() {
    fixedFamily_.wait();
    // get empties the future, so later calls find it invalid.
    return iconWork_.valid() ? iconWork_.get() : decodedIcon();
}

QFont startupPrefetch::fixedFont() {
    return fixedFontWith(fixedFamily_.get());
}

} // namespace zepral
