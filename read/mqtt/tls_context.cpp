/*
 * Builds an OpenSSL client context that checks the broker's certificate against the URL's host and
 * sends that host as the server name. tlsContext stores a copy of the host in an ex_data slot of
 * the context. The info callback reads that copy back at each handshake start, to set the server
 * name on that connection. The slot's free function deletes the copy when the context is freed, so
 * the context owns it.
 */
#include "read/mqtt/tls_context.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <memory>

namespace zepral {
namespace {

bool isAddress(const std::string& host) {
    // 16 bytes hold an IPv6 address, the larger of the two forms.
    unsigned char bytes[16];
    return ::inet_pton(AF_INET, host.c_str(), bytes) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

std::string lastError(const char* what) {
    const unsigned long e = ERR_get_error();
    char text[256] = {};
    if (e != 0)
        ERR_error_string_n(e, text, sizeof text);
    return std::string(what) + (e != 0 ? std::string(": ") + text : std::string());
}

int hostIndex() {
    // Made once, on the first call; the same index stores the host and reads it back, and its free
    // callback deletes the string.
    static const int index = SSL_CTX_get_ex_new_index(
        0, nullptr, nullptr, nullptr, [](void*, void* held, CRYPTO_EX_DATA*, int, long, void*) {
            delete static_cast<std::string*>(held);
        });
    return index;
}

// The server name, which libmosquitto sets to the address it was given, set again to
// the host name as the handshake starts (none for an address, as TLS wants).
void nameTheServer(const SSL* constSsl, int where, int) {
    if ((where & SSL_CB_HANDSHAKE_START) == 0)
        return;
    // SSL_set_tlsext_host_name needs a non-const SSL, while the callback's type passes a const
    // one.
    SSL* ssl = const_cast<SSL*>(constSsl);
    const auto* host =
        static_cast<const std::string*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), hostIndex()));
    if (host != nullptr)
        SSL_set_tlsext_host_name(ssl,
                                 isAddress(*host) ? nullptr : const_cast<char*>(host->c_str()));
}

} // namespace

outcome<SSL_CTX*> tlsContext(const std::string& host, const std::string& caFile) {
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> ctx(SSL_CTX_new(TLS_client_method()),
                                                          &SSL_CTX_free);
    if (!ctx)
        return failure{lastError("cannot make a TLS context")};
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    const int loaded = caFile.empty()
                           ? SSL_CTX_set_default_verify_paths(ctx.get())
                           : SSL_CTX_load_verify_locations(ctx.get(), caFile.c_str(), nullptr);
    if (loaded != 1)
        return failure{lastError(caFile.empty() ? "cannot load the system's CA store"
                                                : "cannot load the CA file")};
    X509_VERIFY_PARAM* check = SSL_CTX_get0_param(ctx.get());
    X509_VERIFY_PARAM_set_hostflags(check, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // An address is checked against the certificate's IP entries and a name against its DNS names;
    // the flag above refuses partial wildcards such as "b*.example".
    const int named = isAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(check, host.c_str())
                                      : X509_VERIFY_PARAM_set1_host(check, host.c_str(), 0);
    if (named != 1)
        return failure{lastError("cannot set the host name to check")};
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    // The string lives as long as the context: freed by its ex_data slot.
    SSL_CTX_set_ex_data(ctx.get(), hostIndex(), new std::string(host));
    SSL_CTX_set_info_callback(ctx.get(), &nameTheServer);
    // release hands ownership to the caller; on every failure above, the unique_ptr freed the
    // context.
    return ctx.release();
}

} // namespace zepral
