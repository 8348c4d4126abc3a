#include "connect/ES256.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstring>

namespace ES256 {

namespace {

// Refuses to ask for a passphrase: an encrypted key is simply not a usable key here.
int noPassphrase(char *, int, int, void *) { return -1; }

bool isP256(EVP_PKEY *key) {
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_EC) return false;
    char group[64] = {};
    size_t length = 0;
    if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &length) != 1) return false;
    return std::strcmp(group, "prime256v1") == 0 || std::strcmp(group, "P-256") == 0;
}

}

SigningKey::SigningKey(EVP_PKEY *key) : m_key(key, EVP_PKEY_free) {}

std::optional<SigningKey> SigningKey::fromPEM(const QByteArray &pem) {
    BIO *bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    if (!bio) return std::nullopt;
    EVP_PKEY *key = PEM_read_bio_PrivateKey(bio, nullptr, noPassphrase, nullptr);
    BIO_free(bio);
    ERR_clear_error();   // the queue may describe the key; drop it
    if (!key) return std::nullopt;
    if (!isP256(key)) {
        EVP_PKEY_free(key);
        return std::nullopt;
    }
    return SigningKey(key);
}

QByteArray SigningKey::sign(const QByteArray &data) const {
    QByteArray raw;
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    size_t derLength = 0;
    QByteArray der;
    if (context && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, m_key.get()) == 1 &&
        EVP_DigestSign(context, nullptr, &derLength, reinterpret_cast<const unsigned char *>(data.constData()),
                       static_cast<size_t>(data.size())) == 1) {
        der.resize(static_cast<qsizetype>(derLength));
        if (EVP_DigestSign(context, reinterpret_cast<unsigned char *>(der.data()), &derLength,
                           reinterpret_cast<const unsigned char *>(data.constData()), static_cast<size_t>(data.size())) == 1) {
            der.resize(static_cast<qsizetype>(derLength));
        } else {
            der.clear();
        }
    }
    EVP_MD_CTX_free(context);
    if (der.isEmpty()) {
        ERR_clear_error();
        return raw;
    }

    const auto *cursor = reinterpret_cast<const unsigned char *>(der.constData());
    ECDSA_SIG *signature = d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size()));
    if (!signature) {
        ERR_clear_error();
        return raw;
    }
    const BIGNUM *r = nullptr;
    const BIGNUM *s = nullptr;
    ECDSA_SIG_get0(signature, &r, &s);
    raw.resize(64);
    auto *out = reinterpret_cast<unsigned char *>(raw.data());
    if (BN_bn2binpad(r, out, 32) != 32 || BN_bn2binpad(s, out + 32, 32) != 32) raw.clear();
    ECDSA_SIG_free(signature);
    return raw;
}

QByteArray base64url(const QByteArray &bytes) {
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

}
