#include "connect/ES256.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cstring>
#include <mutex>

namespace ES256 {

namespace {

// OpenSSL 3's generic key decoder tries every format and key type and costs
// some 25 signatures per key. The two forms a P-256 key comes in are small
// and fixed, so they are read here instead: the PEM armour and the PKCS #8
// wrapper by OpenSSL, the SEC1 body (RFC 5915) by the DER reader below.

struct Der {
    const unsigned char *data = nullptr;
    size_t size = 0;
    bool operator==(const Der &other) const { return size == other.size && std::memcmp(data, other.data, size) == 0; }
};

// Reads one element with a one-byte tag and a definite length of up to two bytes.
bool readElement(Der &in, unsigned char &tag, Der &content) {
    if (in.size < 2 || (in.data[0] & 0x1f) == 0x1f) return false;
    tag = in.data[0];
    size_t length = in.data[1];
    size_t header = 2;
    if (length & 0x80) {
        const size_t bytes = length & 0x7f;
        if (bytes == 0 || bytes > 2 || in.size < 2 + bytes) return false;
        length = 0;
        for (size_t i = 0; i < bytes; ++i) length = (length << 8) | in.data[2 + i];
        header += bytes;
    }
    if (in.size - header < length) return false;
    content = Der{in.data + header, length};
    in.data += header + length;
    in.size -= header + length;
    return true;
}

// OBJECT IDENTIFIER 1.2.840.10045.3.1.7 (prime256v1), as encoded inside [0].
const unsigned char p256Oid[] = {0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};
// The order n of P-256: a private scalar lies in 1 … n-1.
const unsigned char p256Order[32] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                     0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17, 0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x51};

// ECPrivateKey ::= SEQUENCE { version 1, privateKey OCTET STRING,
//   [0] parameters OPTIONAL, [1] publicKey OPTIONAL }. The scalar, 32 bytes big-endian.
bool scalarFromSec1(Der in, bool curveRequired, unsigned char scalar[32]) {
    unsigned char tag = 0;
    Der sequence, version, privateKey;
    if (!readElement(in, tag, sequence) || tag != 0x30 || in.size != 0) return false;
    if (!readElement(sequence, tag, version) || tag != 0x02 || version.size != 1 || version.data[0] != 1) return false;
    if (!readElement(sequence, tag, privateKey) || tag != 0x04 || privateKey.size == 0 || privateKey.size > 32) return false;
    bool namedP256 = false;
    while (sequence.size > 0) {
        Der field;
        if (!readElement(sequence, tag, field)) return false;
        if (tag == 0xa0) {
            if (!(field == Der{p256Oid, sizeof p256Oid})) return false;   // another curve
            namedP256 = true;
        } else if (tag != 0xa1) {
            return false;
        }
    }
    if (curveRequired && !namedP256) return false;

    std::memset(scalar, 0, 32);
    std::memcpy(scalar + 32 - privateKey.size, privateKey.data, privateKey.size);
    static const unsigned char zero[32] = {};
    return std::memcmp(scalar, zero, 32) != 0 && std::memcmp(scalar, p256Order, 32) < 0;
}

// PrivateKeyInfo with algorithm id-ecPublicKey on prime256v1, holding an ECPrivateKey.
bool scalarFromPkcs8(const Der &in, unsigned char scalar[32]) {
    const unsigned char *cursor = in.data;
    PKCS8_PRIV_KEY_INFO *info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &cursor, static_cast<long>(in.size));
    if (!info) return false;
    bool ok = false;
    const ASN1_OBJECT *algorithm = nullptr;
    const unsigned char *inner = nullptr;
    int innerLength = 0;
    const X509_ALGOR *algor = nullptr;
    if (cursor == in.data + in.size && PKCS8_pkey_get0(&algorithm, &inner, &innerLength, &algor, info) == 1 &&
        OBJ_obj2nid(algorithm) == NID_X9_62_id_ecPublicKey) {
        int parameterType = 0;
        const void *parameter = nullptr;
        X509_ALGOR_get0(nullptr, &parameterType, &parameter, algor);
        if (parameterType == V_ASN1_OBJECT && OBJ_obj2nid(static_cast<const ASN1_OBJECT *>(parameter)) == NID_X9_62_prime256v1) {
            ok = scalarFromSec1(Der{inner, static_cast<size_t>(innerLength)}, false, scalar);
        }
    }
    PKCS8_PRIV_KEY_INFO_free(info);
    return ok;
}

EVP_PKEY *keyFromScalar(const unsigned char scalar[32]) {
    EVP_PKEY *key = nullptr;
    // A secure BIGNUM also puts the parameter's copy in OpenSSL's secure heap when one is set up.
    BIGNUM *privateValue = BN_secure_new();
    if (privateValue && !BN_bin2bn(scalar, 32, privateValue)) {
        BN_clear_free(privateValue);
        privateValue = nullptr;
    }
    OSSL_PARAM_BLD *builder = OSSL_PARAM_BLD_new();
    OSSL_PARAM *params = nullptr;
    EVP_PKEY_CTX *context = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    if (privateValue && builder && context &&
        OSSL_PARAM_BLD_push_utf8_string(builder, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) == 1 &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_PRIV_KEY, privateValue) == 1 &&
        (params = OSSL_PARAM_BLD_to_param(builder)) != nullptr && EVP_PKEY_fromdata_init(context) == 1) {
        if (EVP_PKEY_fromdata(context, &key, EVP_PKEY_KEYPAIR, params) != 1) key = nullptr;
    }
    EVP_PKEY_CTX_free(context);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    BN_clear_free(privateValue);
    return key;
}

}

struct SigningKey::State {
    EVP_PKEY *key = nullptr;
    EVP_PKEY_CTX *context = nullptr;   // set up for signing once; one signature at a time
    std::mutex mutex;
    ~State() {
        EVP_PKEY_CTX_free(context);
        EVP_PKEY_free(key);
    }
};

SigningKey::SigningKey(std::shared_ptr<State> state) : m_state(std::move(state)) {}

std::optional<SigningKey> SigningKey::fromPEM(const QByteArray &pem) {
    BIO *bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    if (!bio) return std::nullopt;
    char *name = nullptr;
    char *header = nullptr;
    unsigned char *der = nullptr;
    long derLength = 0;
    bool read = PEM_read_bio(bio, &name, &header, &der, &derLength) == 1;
    // `openssl ecparam -genkey` writes the curve's parameters before the key unless told -noout: skip them.
    while (read && std::strcmp(name, "EC PARAMETERS") == 0) {
        OPENSSL_free(der);
        OPENSSL_free(name);
        OPENSSL_free(header);
        der = nullptr;
        name = nullptr;
        header = nullptr;
        derLength = 0;
        read = PEM_read_bio(bio, &name, &header, &der, &derLength) == 1;
    }
    BIO_free(bio);

    unsigned char scalar[32] = {};
    bool ok = false;
    // A "Proc-Type: 4,ENCRYPTED" header marks a key that needs a passphrase: not usable here.
    if (read && !(header && std::strstr(header, "ENCRYPTED"))) {
        const Der body{der, static_cast<size_t>(derLength)};
        if (std::strcmp(name, "PRIVATE KEY") == 0) ok = scalarFromPkcs8(body, scalar);
        else if (std::strcmp(name, "EC PRIVATE KEY") == 0) ok = scalarFromSec1(body, true, scalar);
    }
    if (der) OPENSSL_clear_free(der, static_cast<size_t>(derLength));
    OPENSSL_free(name);
    OPENSSL_free(header);
    ERR_clear_error();   // the queue may describe the key; drop it

    EVP_PKEY *key = ok ? keyFromScalar(scalar) : nullptr;
    OPENSSL_cleanse(scalar, sizeof scalar);
    ERR_clear_error();
    if (!key) return std::nullopt;
    auto state = std::make_shared<State>();
    state->key = key;
    // The signing context is made once per key: setting one up costs about a fifth of a signature.
    state->context = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    if (!state->context || EVP_PKEY_sign_init(state->context) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    return SigningKey(std::move(state));
}

namespace {
// OpenSSL's SHA-256 uses the processor's SHA instructions where it has them: a
// token hashes twice (the key text for the cache, the signing input), and Qt's
// portable implementation took a fifth of a token's time.
QByteArray sha256(const QByteArray &data) {
    QByteArray digest(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256(reinterpret_cast<const unsigned char *>(data.constData()), static_cast<size_t>(data.size()),
           reinterpret_cast<unsigned char *>(digest.data()));
    return digest;
}
}

std::optional<SigningKey> SigningKey::cachedFromPEM(const QByteArray &pem) {
    static std::mutex mutex;
    static QByteArray cachedDigest;
    static std::optional<SigningKey> cachedKey;
    const QByteArray digest = sha256(pem);
    {
        const std::lock_guard lock(mutex);
        if (cachedKey && digest == cachedDigest) return cachedKey;
    }
    auto key = fromPEM(pem);
    const std::lock_guard lock(mutex);
    // A text that is no key drops the cached one too: nothing outlives the credentials it came from.
    cachedDigest = key ? digest : QByteArray();
    cachedKey = key;
    return key;
}

QByteArray SigningKey::sign(const QByteArray &data) const {
    QByteArray raw;
    const QByteArray digest = sha256(data);
    QByteArray der(80, Qt::Uninitialized);   // an ECDSA-Sig-Value of P-256 takes at most 72 bytes
    size_t derLength = static_cast<size_t>(der.size());
    {
        const std::lock_guard lock(m_state->mutex);
        if (EVP_PKEY_sign(m_state->context, reinterpret_cast<unsigned char *>(der.data()), &derLength,
                          reinterpret_cast<const unsigned char *>(digest.constData()), static_cast<size_t>(digest.size())) != 1) {
            derLength = 0;
        }
    }
    der.truncate(static_cast<qsizetype>(derLength));
    if (der.isEmpty()) {
        ERR_clear_error();
        return raw;
    }

    // DER SEQUENCE { r INTEGER, s INTEGER } → r‖s, 32 bytes each.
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

QByteArray signJWT(const SigningKey &key, const QJsonObject &header, const QJsonObject &claims) {
    QByteArray signingInput = base64url(QJsonDocument(header).toJson(QJsonDocument::Compact));
    signingInput += '.';
    signingInput += base64url(QJsonDocument(claims).toJson(QJsonDocument::Compact));
    const QByteArray signature = key.sign(signingInput);
    if (signature.size() != 64) return {};
    signingInput += '.';
    signingInput += base64url(signature);
    return signingInput;
}

}
