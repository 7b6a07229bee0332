// tests/nubo/http_tls_test.cpp: HTTPS is verified: a server whose certificate no authority
// signed is refused, and the server sees the client reject the certificate (not a broken link).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "loopback.h"
#include "nubo.h"

namespace {

// A self-signed certificate for 127.0.0.1 (also in its subjectAltName), made per run.
struct SelfSigned {
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key{EVP_EC_gen("P-256"), EVP_PKEY_free};
    std::unique_ptr<X509, void (*)(X509*)> cert{X509_new(), X509_free};

    bool make()
    {
        X509* x = cert.get();
        // Version fields count from zero, so 2 means X.509 v3, the version that allows the
        // extension added below. Validity runs from 60 seconds ago to an hour ahead, so a small
        // clock difference or the dates cannot be the reason for refusal.
        if (!key || !x || !X509_set_version(x, 2) ||
            !ASN1_INTEGER_set(X509_get_serialNumber(x), 1) ||
            !X509_gmtime_adj(X509_getm_notBefore(x), -60) ||
            !X509_gmtime_adj(X509_getm_notAfter(x), 3600) || !X509_set_pubkey(x, key.get()))
            return false;
        X509_NAME* name = X509_get_subject_name(x);
        if (!X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                        reinterpret_cast<const unsigned char*>("127.0.0.1"),
                                        -1, -1, 0) ||
            !X509_set_issuer_name(x, name))
            return false;
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        // Passing x as both issuer and subject matches the issuer name set above: the certificate
        // vouches for itself.
        X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name,
                                                  "IP:127.0.0.1,DNS:localhost");
        // X509_add_ext stores a copy, so san is still owned here and is freed whether or not the
        // add worked; freeing null is harmless.
        bool added = san && X509_add_ext(x, san, -1);
        X509_EXTENSION_free(san);
        // Signing comes last because the signature covers every field set above; a later change
        // would invalidate it.
        return added && X509_sign(x, key.get(), EVP_sha256()) > 0;
    }
};

// Accepts one connection on 127.0.0.1 and tries the TLS handshake; keeps OpenSSL's reason.
struct TlsServer {
    int listener = -1;
    int port = 0;
    // The server thread writes this and failure_reason without a lock, so read them only after
    // joining it.
    bool handshake_done = false;
    int failure_reason = 0;
    std::thread thread;

    bool start(SSL_CTX* ctx)
    {
        listener = bind_loopback(4, &port);
        if (listener < 0)
            return false;
        thread = std::thread([this, ctx] { serve_one(ctx); });
        return true;
    }

    void serve_one(SSL_CTX* ctx)
    {
        int fd = accept_within(listener, 5000);
        if (fd < 0)
            return;
        // A client that connects and then stays silent would otherwise block SSL_accept, and with
        // it the join, for good.
        timeval limit{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            handshake_done = true;
            const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi";
            // The - 1 leaves out the string's terminating zero, so the body is exactly the two
            // bytes announced.
            SSL_write(ssl, reply, sizeof reply - 1);
            SSL_shutdown(ssl);
        } else {
            // OpenSSL's error queue belongs to the thread, so the reason has to be saved here,
            // before the queue is cleared.
            failure_reason = ERR_GET_REASON(ERR_peek_last_error());
        }
        ERR_clear_error();
        SSL_free(ssl);
        close(fd);
    }

    ~TlsServer()
    {
        // Joining precedes closing because the thread still uses listener. It also covers a test
        // that returns early from a failed ASSERT.
        if (thread.joinable())
            thread.join();
        if (listener >= 0)
            close(listener);
    }
};

int statuses = 0;

void count_status(NuboClient*, int)
{
    ++statuses;
}

TEST(HttpTls, AnUntrustedCertificateIsRefused)
{
    ASSERT_EQ(Nubo_Library_Init(), 0);
    SelfSigned cert;
    ASSERT_TRUE(cert.make());
    std::unique_ptr<SSL_CTX, void (*)(SSL_CTX*)> ctx(SSL_CTX_new(TLS_server_method()),
                                                     SSL_CTX_free);
    ASSERT_TRUE(ctx);
    ASSERT_EQ(SSL_CTX_use_certificate(ctx.get(), cert.cert.get()), 1);
    ASSERT_EQ(SSL_CTX_use_PrivateKey(ctx.get(), cert.key.get()), 1);
    int result = 0;
    {
        // Declared after ctx and so destroyed before it: the thread holds only a raw pointer to
        // the context.
        TlsServer server;
        ASSERT_TRUE(server.start(ctx.get()));
        NuboClient* c = Nubo_Create("https", "127.0.0.1", server.port);
        ASSERT_NE(c, nullptr);
        Nubo_On(c, "status", reinterpret_cast<Nubo_Handler>(count_status));
        Nubo_Set_Path(c, "/");
        result = Nubo_Send_Request(c);
        Nubo_Free_Client(c);
        server.thread.join();
        EXPECT_FALSE(server.handshake_done);
        // This reason is recorded when the peer sends an unknown_ca alert; a dropped connection or
        // a timeout would leave a different value.
        EXPECT_EQ(server.failure_reason, SSL_R_TLSV1_ALERT_UNKNOWN_CA)
            << ERR_reason_error_string(ERR_PACK(ERR_LIB_SSL, 0, server.failure_reason));
    }
    EXPECT_NE(result, 0);
    EXPECT_EQ(statuses, 0);
}

}  // namespace
