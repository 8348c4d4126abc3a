#include "ConnectTestSupport.h"

#include "connect/ASCService.h"
#include "connect/ES256.h"
#include "support/FixedClock.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

// The test key, encrypted with a passphrase: the client must refuse it, never ask.
QString encryptedPem(const QByteArray &pkcs8) {
    BIO *in = BIO_new_mem_buf(pkcs8.constData(), static_cast<int>(pkcs8.size()));
    EVP_PKEY *key = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    BIO *out = BIO_new(BIO_s_mem());
    char passphrase[] = "secret";
    PEM_write_bio_PKCS8PrivateKey(out, key, EVP_aes_256_cbc(), passphrase, 6, nullptr, nullptr);
    char *data = nullptr;
    const long length = BIO_get_mem_data(out, &data);
    QString text = QString::fromLatin1(data, length);
    BIO_free(out);
    EVP_PKEY_free(key);
    return text;
}

QByteArray decodePart(const QByteArray &part) { return QByteArray::fromBase64(part, QByteArray::Base64UrlEncoding); }

}

TEST(Token, VerifiesWithThePublicKeyAndCarriesExactlyTheDocumentedClaims) {
    // 2023-11-14T22:13:20.9Z: the fraction is cut, not rounded.
    const FixedClock clock(QDateTime::fromMSecsSinceEpoch(1'700'000'000'900, Qt::UTC));
    auto credentials = testCredentials();
    credentials.keyID = QStringLiteral(" KEY/1");   // kept as stored, blank included
    const QByteArray token = ASCService::makeJWT(credentials, clock).toLatin1();

    EXPECT_TRUE(TestKeys::verifyJwtES256(testKey().publicPem, token));
    const auto parts = token.split('.');
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(decodePart(parts[0]), R"({"alg":"ES256","kid":" KEY/1","typ":"JWT"})");
    EXPECT_EQ(decodePart(parts[1]), R"({"aud":"appstoreconnect-v1","exp":1700001200,"iat":1700000000,"iss":"69a6de7e-1111-47e3-e053-5b8c7c11a4d1"})");
    EXPECT_EQ(decodePart(parts[2]).size(), 64);
    for (const char c : {'+', '/', '='}) EXPECT_FALSE(token.contains(c)) << c;

    // The header part depends on the key ID alone; each signature is fresh.
    const QByteArray again = ASCService::makeJWT(credentials, clock).toLatin1();
    EXPECT_EQ(again.split('.')[0], parts[0]);
    EXPECT_NE(again.split('.')[2], parts[2]);
}

TEST(Token, AcceptsThePkcs8AndSec1FormsOfAP256Key) {
    const auto key = TestKeys::generateP256();
    for (const auto &pem : {key.pkcs8Pem, key.sec1Pem}) {
        auto credentials = testCredentials();
        credentials.privateKeyPEM = QString::fromLatin1(pem);
        EXPECT_TRUE(TestKeys::verifyJwtES256(key.publicPem, ASCService::makeJWT(credentials).toLatin1()));
    }
}

TEST(Token, RefusesIncompleteCredentialsBeforeLookingAtTheKey) {
    struct Case { const char *name; ASCCredentials credentials; ASCError::Kind expected; };
    const auto complete = testCredentials();
    auto keyIDBlank = complete;
    keyIDBlank.keyID = QStringLiteral("   ");
    keyIDBlank.privateKeyPEM = QStringLiteral("not a key");
    auto issuerEmpty = complete;
    issuerEmpty.issuerID.clear();
    auto keyOnlyNewlines = complete;
    keyOnlyNewlines.privateKeyPEM = QStringLiteral("\n\n \t");
    auto noVendor = complete;
    noVendor.vendorNumber.clear();
    const Case cases[] = {
        {"key ID of blanks, bad key too", keyIDBlank, ASCError::Kind::missingCredentials},
        {"empty issuer", issuerEmpty, ASCError::Kind::missingCredentials},
        {"key of white space", keyOnlyNewlines, ASCError::Kind::missingCredentials},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(c.credentials.isComplete()) << c.name;
        try {
            ASCService::makeJWT(c.credentials);
            ADD_FAILURE() << c.name;
        } catch (const ASCError &error) {
            EXPECT_EQ(error.kind(), c.expected) << c.name;
            EXPECT_EQ(error.description(), QStringLiteral("Add your Issuer ID, Key ID and .p8 private key in Settings first."));
        }
    }
    EXPECT_TRUE(noVendor.isComplete());
    EXPECT_NO_THROW(ASCService::makeJWT(noVendor));
}

TEST(Token, AnythingButAP256PrivateKeyInPemIsAnInvalidKeyAndNeverQuoted) {
    const QString pem = QString::fromLatin1(testKey().pkcs8Pem);
    QStringList lines = pem.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString body = lines.mid(1, lines.size() - 2).join(QLatin1Char('\n'));
    const QString truncated = pem.left(pem.size() / 2) + QStringLiteral("\n-----END PRIVATE KEY-----\n");
    const QString publicKey = QString::fromLatin1(testKey().publicPem);
    const QString p384 = QString::fromLatin1(TestKeys::generateP384Pkcs8Pem());
    const QString ed25519 = QString::fromLatin1(TestKeys::generateEd25519().pkcs8Pem);
    const QString encrypted = encryptedPem(testKey().pkcs8Pem);
    ASSERT_TRUE(encrypted.startsWith(QStringLiteral("-----BEGIN ENCRYPTED PRIVATE KEY-----")));
    for (const QString &key : {body, truncated, publicKey, p384, ed25519, encrypted, QStringLiteral("hello")}) {
        auto credentials = testCredentials();
        credentials.privateKeyPEM = key;
        try {
            ASCService::makeJWT(credentials);
            ADD_FAILURE() << key.left(40).toStdString();
        } catch (const ASCError &error) {
            EXPECT_EQ(error.kind(), ASCError::Kind::invalidKey);
            EXPECT_EQ(error.description(), QStringLiteral("Couldn't parse the private key. Make sure you pasted the full .p8 file contents including BEGIN/END lines."));
        }
    }
}

// SEC1 keys written byte by byte, to hold the key reader to its rules.
TEST(Token, ReadsSec1KeysOnlyWithAScalarInRangeOnP256) {
    const QByteArray p256 = QByteArray::fromHex("a00a06082a8648ce3d030107");
    const QByteArray p384 = QByteArray::fromHex("a00706052b81040022");
    const QByteArray order = QByteArray::fromHex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");
    const QByteArray one = QByteArray(31, '\0') + '\x01';
    const auto sec1 = [](const QByteArray &scalar, const QByteArray &tail) {
        QByteArray body = QByteArray::fromHex("020101") + char(0x04) + char(scalar.size()) + scalar + tail;
        return QByteArray(1, char(0x30)) + char(body.size()) + body;
    };
    const auto pem = [](const QByteArray &der) {
        return QStringLiteral("-----BEGIN EC PRIVATE KEY-----\n") + QString::fromLatin1(der.toBase64()) +
               QStringLiteral("\n-----END EC PRIVATE KEY-----\n");
    };
    struct Case { const char *name; QByteArray der; bool reads; };
    const Case cases[] = {
        {"scalar 1", sec1(one, p256), true},
        {"short scalar, left-padded", sec1(QByteArray("\x07", 1), p256), true},
        {"scalar n-1", sec1(QByteArray(order).replace(31, 1, "\x50"), p256), true},
        {"scalar n", sec1(order, p256), false},
        {"scalar 0", sec1(QByteArray(32, '\0'), p256), false},
        {"scalar of 33 bytes", sec1(QByteArray(33, '\x01'), p256), false},
        {"no curve named", sec1(one, QByteArray()), false},
        {"P-384 named", sec1(one, p384), false},
        {"trailing bytes", sec1(one, p256) + '\0', false},
        {"version 2", QByteArray(sec1(one, p256)).replace(4, 1, "\x02"), false},
        {"length past the end", QByteArray(sec1(one, p256)).replace(1, 1, "\x7f"), false},
    };
    for (const auto &c : cases) {
        auto credentials = testCredentials();
        credentials.privateKeyPEM = pem(c.der);
        bool read = true;
        try {
            ASCService::makeJWT(credentials);
        } catch (const ASCError &error) {
            EXPECT_EQ(error.kind(), ASCError::Kind::invalidKey) << c.name;
            read = false;
        }
        EXPECT_EQ(read, c.reads) << c.name;
    }
}

TEST(Credentials, CompareExactlyAndRoundTripThroughTheirJsonForm) {
    auto a = testCredentials();
    auto b = a;
    b.privateKeyPEM += QLatin1Char('\n');
    EXPECT_FALSE(a == b);

    const QByteArray text = ASCCredentials{QStringLiteral("i\"ss"), QStringLiteral("k"), QStringLiteral("p\n"), QString()}.toJson();
    EXPECT_EQ(text, R"({"issuerID":"i\"ss","keyID":"k","privateKeyPEM":"p\n","vendorNumber":""})");
    EXPECT_EQ(ASCCredentials::fromJson(a.toJson()), a);
    EXPECT_FALSE(ASCCredentials::fromJson(R"({"issuerID":"i","keyID":"k","privateKeyPEM":"p"})"));
    EXPECT_FALSE(ASCCredentials::fromJson(R"({"issuerID":"i","keyID":"k","privateKeyPEM":"p","vendorNumber":7})"));
    EXPECT_EQ(ASCCredentials::fromJson(R"({"issuerID":"i","keyID":"k","privateKeyPEM":"p","vendorNumber":"v","x":1})")->vendorNumber,
              QStringLiteral("v"));
}

TEST(Token, KeepsTheParsedKeyOnlyWhileTheKeyTextStaysTheSame) {
    const auto first = TestKeys::generateP256();
    const auto second = TestKeys::generateP256();
    const auto a = ES256::SigningKey::cachedFromPEM(first.pkcs8Pem);
    const auto again = ES256::SigningKey::cachedFromPEM(first.pkcs8Pem);
    ASSERT_TRUE(a && again);
    EXPECT_TRUE(a->sharesKeyWith(*again));

    // New credentials: tokens are signed with the new key, never the cached one.
    auto credentials = testCredentials();
    credentials.privateKeyPEM = QString::fromLatin1(second.pkcs8Pem);
    const QByteArray token = ASCService::makeJWT(credentials).toLatin1();
    EXPECT_TRUE(TestKeys::verifyJwtES256(second.publicPem, token));
    EXPECT_FALSE(TestKeys::verifyJwtES256(first.publicPem, token));
    const auto b = ES256::SigningKey::cachedFromPEM(second.pkcs8Pem);
    ASSERT_TRUE(b);
    EXPECT_FALSE(b->sharesKeyWith(*a));

    // A text that is no key drops the cached key; the earlier text is parsed afresh.
    EXPECT_FALSE(ES256::SigningKey::cachedFromPEM("not a key"));
    const auto reparsed = ES256::SigningKey::cachedFromPEM(second.pkcs8Pem);
    ASSERT_TRUE(reparsed);
    EXPECT_FALSE(reparsed->sharesKeyWith(*b));
    EXPECT_TRUE(TestKeys::verifyES256(second.publicPem, "data", reparsed->sign("data")));
}

TEST(Token, IdentifiersWithQuotesBackslashesAndControlCharactersStayValidJson) {
    auto credentials = testCredentials();
    credentials.keyID = QStringLiteral("K\"E\\Y\n\u00e9\u0001");
    credentials.issuerID = QStringLiteral("iss\"uer\t\u2603");
    const auto parts = ASCService::makeJWT(credentials).toLatin1().split('.');
    ASSERT_EQ(parts.size(), 3);
    QJsonParseError error;
    const auto header = QJsonDocument::fromJson(decodePart(parts[0]), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(header.object().value("kid").toString(), credentials.keyID);
    const auto claims = QJsonDocument::fromJson(decodePart(parts[1]), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(claims.object().value("iss").toString(), credentials.issuerID);
    EXPECT_EQ(claims.object().keys(), (QStringList{"aud", "exp", "iat", "iss"}));
}
