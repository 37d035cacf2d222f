#include "tls.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <stdexcept>

#include "host/base/input_file.h"
#include "host/base/limits.h"

namespace gaugehost::web {

namespace {

// OpenSSL's reasons for the last failure, oldest first, then cleared.
std::string openssl_reasons()
{
    std::string text;
    while (unsigned long e = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(e, line, sizeof line);
        if (!text.empty()) text += "; ";
        text += line;
    }
    return text.empty() ? "unknown reason" : text;
}

// The certificate and the chain after it up to the authority, if any.
bool use_certificates(SSL_CTX* ctx, const std::string& pem)
{
    BIO* in = BIO_new_mem_buf(pem.data(), int(pem.size()));
    if (!in) return false;
    X509* leaf = PEM_read_bio_X509_AUX(in, nullptr, nullptr, nullptr);
    bool ok = leaf && SSL_CTX_use_certificate(ctx, leaf) == 1;
    X509_free(leaf);
    while (ok) {
        X509* next = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
        if (!next) break;
        if (SSL_CTX_add0_chain_cert(ctx, next) != 1) {
            X509_free(next);
            ok = false;
        }
    }
    BIO_free(in);
    if (ok) ERR_clear_error();  // the end of the file reads as an error
    return ok;
}

// The private key; a key that needs a password is refused, not asked for on
// the terminal. Null when the text holds none.
EVP_PKEY* read_key(const std::string& pem)
{
    BIO* in = BIO_new_mem_buf(pem.data(), int(pem.size()));
    if (!in) return nullptr;
    auto no_password = [](char*, int, int, void*) { return 0; };
    EVP_PKEY* key = PEM_read_bio_PrivateKey(in, nullptr, no_password, nullptr);
    BIO_free(in);
    return key;
}

}  // namespace

TlsContext::TlsContext(const std::string& certificate_file, const std::string& key_file)
{
    // Read through the size limit like every file the user names.
    const std::string certificates =
        read_input_file(certificate_file, limits::kMaxTlsFileBytes, "the TLS certificate");
    const std::string key = read_input_file(key_file, limits::kMaxTlsFileBytes, "the TLS key");
    ERR_clear_error();
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_) throw std::runtime_error("TLS: " + openssl_reasons());
    auto fail = [&](const std::string& what) {
        std::string message = what + " (" + openssl_reasons() + ")";
        SSL_CTX_free(ctx_);
        ctx_ = nullptr;
        throw std::runtime_error(message);
    };
    // Browsers of the last years speak 1.2 and 1.3; nothing older is safe.
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx_, SSL_OP_NO_RENEGOTIATION);
    // A write over the non-blocking socket may be taken in part and retried.
    SSL_CTX_set_mode(ctx_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    if (!use_certificates(ctx_, certificates)) fail(certificate_file + ": not a PEM certificate");
    EVP_PKEY* private_key = read_key(key);
    if (!private_key) fail(key_file + ": not a PEM private key without a password");
    const bool matches =
        SSL_CTX_use_PrivateKey(ctx_, private_key) == 1 && SSL_CTX_check_private_key(ctx_) == 1;
    EVP_PKEY_free(private_key);
    if (!matches) fail(key_file + ": not the key of the certificate in " + certificate_file);
}

TlsContext::~TlsContext()
{
    SSL_CTX_free(ctx_);
}

}  // namespace gaugehost::web
