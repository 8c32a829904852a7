/*
 * Starts the icon decoding and the fixed-font family lookup on threads of their own when
 * constructed; each accessor waits on its future only when it is called.
 */
#include "startup_prefetch.h"

#include "app_icon.h"
#include "fixed_font.h"

namespace zepral {

startupPrefetch::startupPrefetch()
    : iconWork_(std::async(std::launch::async, decodeApplicationIcon)),
      fixedFamily_(std::async(std::launch::async, systemFixedFamily)) {}

QImage startupPrefetch::takeIcon() {
    return iconWork_.valid() ? iconWork_.get() : QImage();
}

QFont startupPrefetch::fixedFont() {
    return fixedFontWith(fixedFamily_.get());
}

} // namespace zepral
