/*
 * Joins the four identifiers from the defaults with the key from the keyring into one record,
 * built afresh on each call and stamped with the current lease. A changed text, whether set here
 * or reported by the keyring secret, leads to changeAccount(). That renews the lease before it
 * signals, so a listener reading credentials() gets the new one.
 */
#include "ads/SearchAdsCredentialsStore.h"

#include "ads/SearchAdsKeys.h"
#include "platform/Defaults.h"

namespace {

// Values are matched by position: keep this order the same in identifiers() and in the
// constructor's at(0) to at(3).
const QStringList identifierNames{QStringLiteral("orgID"), QStringLiteral("clientID"), QStringLiteral("teamID"),
                                  QStringLiteral("keyID")};

QStringList identifiers(const SearchAdsCredentials &record) {
    return {record.orgID, record.clientID, record.teamID, record.keyID};
}

}

SearchAdsCredentialsStore::SearchAdsCredentialsStore(Defaults &defaults, QString keychainService, QObject *parent)
    : KeyringCredentialsStore(defaults, QString::fromLatin1(SearchAdsKeys::publicPart), identifierNames, parent) {
    openKeyring(std::move(keychainService), QString::fromLatin1(SearchAdsKeys::keychainAccount));
    connect(m_key, &KeyringSecret::textChanged, this, &SearchAdsCredentialsStore::changeAccount);
    // A JSON object, or the text of one; anything else gives four empty identifiers.
    if (const auto stored = readIdentifiers()) {
        m_identifiers.orgID = stored->at(0);
        m_identifiers.clientID = stored->at(1);
        m_identifiers.teamID = stored->at(2);
        m_identifiers.keyID = stored->at(3);
    }
}

SearchAdsCredentialsStore &SearchAdsCredentialsStore::shared() {
    static auto *instance = new SearchAdsCredentialsStore(Defaults::shared());   // lives for the whole run
    return *instance;
}

SearchAdsCredentials SearchAdsCredentialsStore::credentials() const {
    SearchAdsCredentials record = m_identifiers;
    record.privateKeyPEM = m_key->text();
    record.lease = lease();
    return record;
}

bool SearchAdsCredentialsStore::hasIdentifiers() const {
    SearchAdsCredentials withKey = m_identifiers;
    // isComplete() also asks for a key. Any non-blank text satisfies it, so the identifiers alone
    // decide, even before the keyring has answered.
    withKey.privateKeyPEM = QStringLiteral("key");
    return withKey.isComplete();
}

void SearchAdsCredentialsStore::setCredentials(const SearchAdsCredentials &record) {
    // Compared before m_identifiers is overwritten, while the old texts are still there.
    const bool changed = record != credentials();
    m_identifiers = record;
    m_identifiers.privateKeyPEM.clear();
    writeIdentifiers(identifiers(m_identifiers));
    if (record.privateKeyPEM != m_key->text()) m_key->setText(record.privateKeyPEM);
    if (changed) changeAccount();
}

void SearchAdsCredentialsStore::changeAccount() {
    renewLease();
    Q_EMIT credentialsChanged();
}
