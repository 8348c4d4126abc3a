#include "support/TestKeys.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <QList>
#include <stdexcept>

namespace {

QByteArray bioText(BIO *bio) {
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(length));
}

template <typename Write> QByteArray pem(Write write) {
    BIO *bio = BIO_new(BIO_s_mem());
    if (!write(bio)) {
        BIO_free(bio);
        throw std::runtime_error("PEM write failed");
    }
    auto text = bioText(bio);
    BIO_free(bio);
    return text;
}

EVP_PKEY *readPublic(const QByteArray &publicPem) {
    BIO *bio = BIO_new_mem_buf(publicPem.constData(), static_cast<int>(publicPem.size()));
    EVP_PKEY *key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

}

namespace TestKeys {

P256 generateP256() {
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (!key) throw std::runtime_error("P-256 keygen failed");
    P256 result;
    result.pkcs8Pem = pem([&](BIO *b) { return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });
    result.publicPem = pem([&](BIO *b) { return PEM_write_bio_PUBKEY(b, key); });
    // The traditional SEC1 form ("EC PRIVATE KEY").
    result.sec1Pem = pem([&](BIO *b) {
        return PEM_write_bio_PrivateKey_traditional(b, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
    EVP_PKEY_free(key);
    return result;
}

QByteArray generateP384Pkcs8Pem() {
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384");
    if (!key) throw std::runtime_error("P-384 keygen failed");
    auto text = pem([&](BIO *b) { return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });
    EVP_PKEY_free(key);
    return text;
}

Ed25519 generateEd25519() {
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key) throw std::runtime_error("Ed25519 keygen failed");
    Ed25519 result;
    size_t length = 32;
    result.privateRaw.resize(32);
    result.publicRaw.resize(32);
    EVP_PKEY_get_raw_private_key(key, reinterpret_cast<unsigned char *>(result.privateRaw.data()), &length);
    length = 32;
    EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(result.publicRaw.data()), &length);
    result.pkcs8Pem = pem([&](BIO *b) { return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });
    EVP_PKEY_free(key);
    return result;
}

LoopbackCertificate generateLoopbackCertificate() {
    EVP_PKEY *key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509 *certificate = X509_new();
    if (!key || !certificate) throw std::runtime_error("certificate keygen failed");
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME *name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION *address = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    const bool made = address && X509_add_ext(certificate, address, -1) == 1 && X509_sign(certificate, key, EVP_sha256()) > 0;
    X509_EXTENSION_free(address);
    if (!made) {
        X509_free(certificate);
        EVP_PKEY_free(key);
        throw std::runtime_error("certificate signing failed");
    }
    LoopbackCertificate result;
    result.certificatePem = pem([&](BIO *b) { return PEM_write_bio_X509(b, certificate); });
    result.keyPem = pem([&](BIO *b) { return PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr); });
    X509_free(certificate);
    EVP_PKEY_free(key);
    return result;
}

bool verifyES256(const QByteArray &publicPem, const QByteArray &data, const QByteArray &rawSignature) {
    if (rawSignature.size() != 64) return false;
    EVP_PKEY *key = readPublic(publicPem);
    if (!key) return false;
    ECDSA_SIG *sig = ECDSA_SIG_new();
    BIGNUM *r = BN_bin2bn(reinterpret_cast<const unsigned char *>(rawSignature.constData()), 32, nullptr);
    BIGNUM *s = BN_bin2bn(reinterpret_cast<const unsigned char *>(rawSignature.constData()) + 32, 32, nullptr);
    ECDSA_SIG_set0(sig, r, s);
    unsigned char *der = nullptr;
    const int derLength = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);

    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestVerify(ctx, der, static_cast<size_t>(derLength),
                               reinterpret_cast<const unsigned char *>(data.constData()),
                               static_cast<size_t>(data.size())) == 1;
    EVP_MD_CTX_free(ctx);
    OPENSSL_free(der);
    EVP_PKEY_free(key);
    return ok;
}

bool verifyJwtES256(const QByteArray &publicPem, const QByteArray &jwt) {
    const auto parts = jwt.split('.');
    if (parts.size() != 3) return false;
    const auto signature = QByteArray::fromBase64(parts[2], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return verifyES256(publicPem, parts[0] + '.' + parts[1], signature);
}

bool verifyEd25519(const QByteArray &publicRaw, const QByteArray &data, const QByteArray &signature) {
    EVP_PKEY *key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                reinterpret_cast<const unsigned char *>(publicRaw.constData()),
                                                static_cast<size_t>(publicRaw.size()));
    if (!key) return false;
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    bool ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(signature.constData()),
                               static_cast<size_t>(signature.size()),
                               reinterpret_cast<const unsigned char *>(data.constData()),
                               static_cast<size_t>(data.size())) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

}
