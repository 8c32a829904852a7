/*
 * Builds failure texts from errno values.
 */
#include "link/outcome.h"

#include <system_error>

namespace zepral {

std::string systemText(int err) {
    return std::generic_category().message(err);
}

// The errno value stays as code, so callers can still test for EBUSY and the like.
failure fileFailure(const std::string& operation, const std::string& path, int err) {
    return {operation + " " + path + ": " + systemText(err), err};
}

} // namespace zepral
