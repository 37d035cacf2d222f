// HTTPS for `serve --tls CERT KEY`: the certificate and key a user has for
// the address devices use, loaded once; each connection's handshake and
// bytes go through it in bounded_server.cpp, under the same bounds as plain
// connections (the head's size and time, the request's deadline, the stop).
#pragma once

#include <memory>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace gaugehost::web {

class TlsContext {
public:
    // Reads a PEM certificate (chain) and its private key; throws
    // std::runtime_error saying which file is wrong and why (missing,
    // not PEM, a key that is not the certificate's).
    TlsContext(const std::string& certificate_file, const std::string& key_file);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    SSL_CTX* get() const { return ctx_; }

private:
    SSL_CTX* ctx_ = nullptr;
};

}  // namespace gaugehost::web
