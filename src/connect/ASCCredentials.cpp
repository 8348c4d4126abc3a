/*
 * Checks, compares and converts the four credential texts. There are two comparisons:
 * isSameAccount trims and leaves out the vendor number, while == takes all four texts exactly as
 * stored. The form checks return a message to show, or an empty string when there is nothing to
 * object to. toJson and fromJson carry the four texts but no lease, so a record read back starts
 * with default leases.
 */
#include "connect/ASCCredentials.h"

#include "platform/TextUnits.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

// Trims only for the test; the stored texts keep their white space. A missing vendor number
// doesn't make the record incomplete.
bool ASCCredentials::isComplete() const {
    return !issuerID.trimmed().isEmpty() && !keyID.trimmed().isEmpty() && !privateKeyPEM.trimmed().isEmpty();
}

// Issuer "I1 " with key "K1" gives "I1/K1". Replacing only the private key leaves this ID
// unchanged, although isSameAccount then returns false.
QString ASCCredentials::accountID() const {
    const QString issuer = issuerID.trimmed();
    const QString key = keyID.trimmed();
    if (issuer.isEmpty() || key.isEmpty()) return {};
    return issuer + QLatin1Char('/') + key;
}

// Two records that differ only by a line break at the end of the private key are the same account
// here, yet unequal under ==.
bool ASCCredentials::isSameAccount(const ASCCredentials &other) const {
    return issuerID.trimmed() == other.issuerID.trimmed() && keyID.trimmed() == other.keyID.trimmed() &&
           privateKeyPEM.trimmed() == other.privateKeyPEM.trimmed();
}

QString ASCCredentials::issuerIDProblem(const QString &text) {
    if (text.isEmpty() || TextUnits::isUuid(text)) return {};
    return QStringLiteral("Not saved: an issuer ID is a UUID, 32 hexadecimal digits in groups of 8-4-4-4-12 with no spaces, "
                          "as in 00000000-0000-0000-0000-000000000000.");
}

QString ASCCredentials::keyIDProblem(const QString &text) {
    // Compares against ASCII ranges, so small letters and the digits of other scripts are refused:
    // "ABC123XYZ4" passes, "abc123XYZ4" doesn't.
    const bool wellFormed = text.size() == 10 && std::all_of(text.begin(), text.end(), [](QChar c) {
                                return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
                            });
    // An empty text fails the length test above, so it needs its own way through.
    if (text.isEmpty() || wellFormed) return {};
    return QStringLiteral("Not saved: a key ID is 10 characters, capital letters and digits with no spaces, as in ABC123XYZ4.");
}

QString ASCCredentials::vendorNumberProblem(const QString &text) {
    const bool wellFormed = text.size() >= 8 && text.size() <= 10 &&
                            std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (text.isEmpty() || wellFormed) return {};
    return QStringLiteral("Not saved: a vendor number is 8 to 10 digits with no spaces, as in 89000000.");
}

// Dispatches on the pointer to member. The private key falls through to the empty result, which
// here means that its form was not checked.
QString ASCCredentials::problemOf(QString ASCCredentials::*part, const QString &text) {
    if (part == &ASCCredentials::issuerID) return issuerIDProblem(text);
    if (part == &ASCCredentials::keyID) return keyIDProblem(text);
    if (part == &ASCCredentials::vendorNumber) return vendorNumberProblem(text);
    return {};
}

ASCCredentials ASCCredentials::forReports() const {
    ASCCredentials copy = *this;
    // With an empty vendor lease the copy simply keeps the lease it already has.
    if (!vendorLease.isEmpty()) copy.lease = lease.joined(vendorLease);
    return copy;
}

bool ASCCredentials::operator==(const ASCCredentials &other) const {
    return issuerID == other.issuerID && keyID == other.keyID && privateKeyPEM == other.privateKeyPEM && vendorNumber == other.vendorNumber;
}

namespace {

QByteArray quoted(const QString &text) {
    // A one-element array is the simplest way to have Qt escape a JSON string.
    auto array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Drops the brackets: a"b is written as ["a\"b"], 8 bytes, and the middle 6 are kept. This
    // relies on the compact format, which puts no white space around the element.
    return array.mid(1, array.size() - 2);
}

}

QByteArray ASCCredentials::toJson() const {
    // Written by hand so the members keep their documented order (QJsonObject sorts them).
    QByteArray json = "{\"issuerID\":";
    json += quoted(issuerID);
    json += ",\"keyID\":";
    json += quoted(keyID);
    json += ",\"privateKeyPEM\":";
    json += quoted(privateKeyPEM);
    json += ",\"vendorNumber\":";
    json += quoted(vendorNumber);
    json += '}';
    return json;
}

std::optional<ASCCredentials> ASCCredentials::fromJson(const QByteArray &json) {
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const auto object = document.object();
    const QString keys[] = {QStringLiteral("issuerID"), QStringLiteral("keyID"), QStringLiteral("privateKeyPEM"),
                            QStringLiteral("vendorNumber")};
    for (const auto &key : keys) {
        // Refuses a missing member as well as null or a number. Empty strings pass, so a record
        // read here may still fail isComplete().
        if (!object.value(key).isString()) return std::nullopt;
    }
    // Filled by position, so this order must match the order of the struct's members; swapping two
    // there would mix up the texts without a compile error.
    return ASCCredentials{object.value(keys[0]).toString(), object.value(keys[1]).toString(),
                          object.value(keys[2]).toString(), object.value(keys[3]).toString()};
}
