#pragma once
// The TLS settings of an mqtts:// connection, made here rather than by libmosquitto:
// the client connects to the address that its own lookup found (see host_lookup.h),
// and libmosquitto would then check the broker's certificate against that address
// and send it as the server name. This context checks the certificate against the
// URL's host name (or address, when the URL gives one) through OpenSSL's own host
// check, and sends that name as the server name.
#include "link/outcome.h"

#include <string>

struct ssl_ctx_st;

namespace zepral {

// A new context (the caller frees it with SSL_CTX_free): TLS 1.2 at least, the peer's
// certificate checked against caFile's CAs (the system's store when empty) and host.
outcome<ssl_ctx_st*> tlsContext(const std::string& host, const std::string& caFile);

} // namespace zepral
