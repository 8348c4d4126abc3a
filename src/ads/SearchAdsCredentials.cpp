#include "ads/SearchAdsCredentials.h"

#include <QCryptographicHash>

bool SearchAdsCredentials::isComplete() const {
    for (const QString *field : {&orgID, &clientID, &teamID, &keyID, &privateKeyPEM}) {
        if (field->trimmed().isEmpty()) return false;
    }
    return true;
}

bool SearchAdsCredentials::operator==(const SearchAdsCredentials &other) const {
    return orgID == other.orgID && clientID == other.clientID && teamID == other.teamID && keyID == other.keyID &&
           privateKeyPEM == other.privateKeyPEM;
}

QByteArray SearchAdsCredentials::tokenFingerprint() const {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Each field with its length first, so no two records share a digest by shifting text between fields.
    for (const QString *field : {&clientID, &teamID, &keyID, &privateKeyPEM}) {
        const QByteArray bytes = field->toUtf8();
        hash.addData(QByteArray::number(bytes.size()) + ':');
        hash.addData(bytes);
    }
    return hash.result();
}
