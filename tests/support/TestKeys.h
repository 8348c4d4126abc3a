#pragma once

#include <QByteArray>

// Keys made fresh for each test run: no key material is checked in.
namespace TestKeys {

struct P256 {
    QByteArray pkcs8Pem;     // "-----BEGIN PRIVATE KEY-----", as a .p8 file holds it
    QByteArray sec1Pem;      // "-----BEGIN EC PRIVATE KEY-----"
    QByteArray publicPem;    // "-----BEGIN PUBLIC KEY-----"
};
P256 generateP256();

struct Ed25519 {
    QByteArray privateRaw;   // 32-byte seed
    QByteArray publicRaw;    // 32 bytes
    QByteArray pkcs8Pem;
};
Ed25519 generateEd25519();

// A P-384 key, for tests that must refuse other curves.
QByteArray generateP384Pkcs8Pem();

// A self-signed certificate for the address 127.0.0.1 and its P-256 key,
// valid from an hour ago for a day: what a TLS peer on the loopback shows.
struct LoopbackCertificate {
    QByteArray certificatePem;   // "-----BEGIN CERTIFICATE-----"
    QByteArray keyPem;           // "-----BEGIN PRIVATE KEY-----"
};
LoopbackCertificate generateLoopbackCertificate();

// Verifies an ES256 signature given as raw r‖s (64 bytes) over data.
bool verifyES256(const QByteArray &publicPem, const QByteArray &data, const QByteArray &rawSignature);
// Verifies a compact JWS "header.claims.signature" signed with ES256.
bool verifyJwtES256(const QByteArray &publicPem, const QByteArray &jwt);

bool verifyEd25519(const QByteArray &publicRaw, const QByteArray &data, const QByteArray &signature);

}
