#include "ads/SearchAdsCredentialsStore.h"

#include "ads/SearchAdsKeys.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "ui/KeyringSecret.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString publicPartKey = QString::fromLatin1(SearchAdsKeys::publicPart);
const char *const identifierNames[] = {"orgID", "clientID", "teamID", "keyID"};

QString *identifier(SearchAdsCredentials &record, int index) {
    QString *fields[] = {&record.orgID, &record.clientID, &record.teamID, &record.keyID};
    return fields[index];
}

}

SearchAdsCredentialsStore::SearchAdsCredentialsStore(Defaults &defaults, QString keychainService, QObject *parent)
    : QObject(parent), m_defaults(defaults),
      m_key(new KeyringSecret(std::move(keychainService), QString::fromLatin1(SearchAdsKeys::keychainAccount), this)) {
    readPublicPart();
    connect(m_key, &KeyringSecret::textChanged, this, &SearchAdsCredentialsStore::credentialsChanged);
    connect(m_key, &KeyringSecret::loaded, this, &SearchAdsCredentialsStore::loaded);
    connect(m_key, &KeyringSecret::errorChanged, this, &SearchAdsCredentialsStore::keychainErrorChanged);
    connect(m_key, &KeyringSecret::idle, this, &SearchAdsCredentialsStore::idle);
}

SearchAdsCredentialsStore &SearchAdsCredentialsStore::shared() {
    static auto *instance = new SearchAdsCredentialsStore(Defaults::shared());   // lives for the whole run
    return *instance;
}

QString SearchAdsCredentialsStore::defaultService() { return Keychain::appService(); }

void SearchAdsCredentialsStore::readPublicPart() {
    // A JSON object, or the text of one; anything else gives four empty identifiers.
    const auto value = m_defaults.value(publicPartKey);
    QJsonObject object = value.toObject();
    if (value.isString()) object = QJsonDocument::fromJson(value.toString().toUtf8()).object();
    for (int i = 0; i < 4; ++i) {
        if (!object.value(QLatin1String(identifierNames[i])).isString()) return;
    }
    for (int i = 0; i < 4; ++i) *identifier(m_identifiers, i) = object.value(QLatin1String(identifierNames[i])).toString();
}

void SearchAdsCredentialsStore::writePublicPart() {
    QJsonObject object;
    for (int i = 0; i < 4; ++i) object.insert(QLatin1String(identifierNames[i]), *identifier(m_identifiers, i));
    m_defaults.setValue(publicPartKey, object);
}

SearchAdsCredentials SearchAdsCredentialsStore::credentials() const {
    SearchAdsCredentials record = m_identifiers;
    record.privateKeyPEM = m_key->text();
    return record;
}

void SearchAdsCredentialsStore::setCredentials(const SearchAdsCredentials &record) {
    const bool changed = record != credentials();
    m_identifiers = record;
    m_identifiers.privateKeyPEM.clear();
    writePublicPart();
    if (record.privateKeyPEM != m_key->text()) m_key->setText(record.privateKeyPEM);
    if (changed) Q_EMIT credentialsChanged();
}

bool SearchAdsCredentialsStore::isLoaded() const { return m_key->isLoaded(); }
QString SearchAdsCredentialsStore::keychainError() const { return m_key->error(); }
void SearchAdsCredentialsStore::retryIfReadFailed() { m_key->retryIfReadFailed(); }
bool SearchAdsCredentialsStore::isIdle() const { return m_key->isIdle(); }
