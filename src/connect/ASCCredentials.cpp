#include "connect/ASCCredentials.h"

#include <QJsonArray>
#include <QJsonDocument>

bool ASCCredentials::isComplete() const {
    return !issuerID.trimmed().isEmpty() && !keyID.trimmed().isEmpty() && !privateKeyPEM.trimmed().isEmpty();
}

QString ASCCredentials::accountID() const {
    const QString issuer = issuerID.trimmed();
    const QString key = keyID.trimmed();
    if (issuer.isEmpty() || key.isEmpty()) return {};
    return issuer + QLatin1Char('/') + key;
}

ASCCredentials ASCCredentials::forReports() const {
    ASCCredentials copy = *this;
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
        if (!object.value(key).isString()) return std::nullopt;
    }
    return ASCCredentials{object.value(keys[0]).toString(), object.value(keys[1]).toString(),
                          object.value(keys[2]).toString(), object.value(keys[3]).toString()};
}
