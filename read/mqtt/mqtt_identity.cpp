/*
 * Makes a short, stable hex name for this machine: shortHash hex-encodes a SHA-256 digest and cuts
 * it to the digits asked, and machineName hashes the id file's first line, or else the host name,
 * behind a fixed program prefix.
 */
#include "read/mqtt/mqtt_identity.h"

#include <openssl/sha.h>
#include <unistd.h>

#include <climits>
#include <fstream>

namespace zepral {

std::string shortHash(std::string_view text, std::size_t digits) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    // A request for more than the 64 hex digits of a digest returns all 64.
    out.resize(std::min(digits, out.size()));
    return out;
}

std::string machineName(const std::string& machineIdFile) {
    std::string id;
    std::ifstream in(machineIdFile);
    std::getline(in, id);
    if (id.empty()) {
        char name[HOST_NAME_MAX + 1] = {};
        // The zeroed buffer is one byte longer than the size given to gethostname, so the name
        // stays NUL-terminated even when it is truncated.
        if (::gethostname(name, sizeof name - 1) == 0)
            id = std::string("host ") + name;
    }
    return shortHash("zepral6n-read " + id, 12);
}

} // namespace zepral
