#pragma once

#include <QByteArray>

class QJsonObject;

#include <memory>
#include <optional>

typedef struct evp_pkey_st EVP_PKEY;

// ES256 (ECDSA on P-256 over SHA-256) as JSON Web Tokens use it: the raw
// 64-byte r‖s signature, not DER. Used for the App Store Connect token and
// for any other client that signs a JWT with a .p8 key.
namespace ES256 {

class SigningKey {
public:
    // A P-256 private key from PEM text: PKCS #8 ("BEGIN PRIVATE KEY", as in
    // a .p8 file) or SEC1 ("BEGIN EC PRIVATE KEY"). Anything else, another
    // curve, or an encrypted key gives nothing; the reason is not kept, so no
    // part of the key can reach an error text.
    static std::optional<SigningKey> fromPEM(const QByteArray &pem);
    // The same, through a one-key cache: while the PEM text stays the same the
    // parsed key is reused (a token per request costs one signature, not a key
    // parse); another text replaces the cached key. Only a digest of the text
    // is kept beside the key. Safe from any thread.
    static std::optional<SigningKey> cachedFromPEM(const QByteArray &pem);

    // Whether both hold the same parsed key object.
    bool sharesKeyWith(const SigningKey &other) const { return m_state == other.m_state; }

    // Signs SHA-256(data); returns r‖s, 32 big-endian bytes each, or an empty
    // array if the signer fails.
    QByteArray sign(const QByteArray &data) const;

private:
    struct State;
    explicit SigningKey(std::shared_ptr<State> state);
    // The key and a signing context set up for it once, shared by copies.
    std::shared_ptr<State> m_state;
};

// base64url without padding (RFC 4648 §5, RFC 7515).
QByteArray base64url(const QByteArray &bytes);

// A compact JWS "header.claims.signature": both objects serialized compactly
// (QJsonObject keeps members sorted by name) and base64url-encoded, signed
// with the key. Empty when the signer fails.
QByteArray signJWT(const SigningKey &key, const QJsonObject &header, const QJsonObject &claims);

}
