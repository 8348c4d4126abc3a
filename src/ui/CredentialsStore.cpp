/*
 * Holds the App Store Connect credentials in two copies, as stored and as used, and stamps the
 * used one with leases. Construction reads the identifiers from the defaults, then has the keyring
 * read, after moving an old record's key there if one exists. Later changes come in through
 * setCredentials() or the keyring's textChanged. A change of account ends in changeAccount(),
 * which renews the leases before it signals, so a listener reading credentials() finds the new
 * ones.
 */
#include "ui/CredentialsStore.h"

#include "connect/RateLimitWaits.h"
#include "connect/RequestAllowance.h"
#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "store/AccountArchive.h"
#include "ui/KeyringSecret.h"
#include "ui/UIKeys.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

namespace {

const QString account = QString::fromLatin1(CredentialsStore::keychainAccount);
const QStringList identifierNames{QStringLiteral("issuerID"), QStringLiteral("keyID"), QStringLiteral("vendorNumber")};
// In the same order as identifierLabels: refusedFields() pairs the two by index.
QString ASCCredentials::*const identifierParts[] = {&ASCCredentials::issuerID, &ASCCredentials::keyID,
                                                    &ASCCredentials::vendorNumber};
const char *const identifierLabels[] = {"Issuer ID", "Key ID", "Vendor Number"};

}

CredentialsStore::CredentialsStore(Defaults &defaults, QString keychainService, QObject *parent)
    : KeyringCredentialsStore(defaults, UIKeys::ascCredentialsPublic, identifierNames, parent),
      m_service(std::move(keychainService)) {
    readPublicRecords();
    m_credentials.lease = lease();
    m_vendorLease = lease().narrowed();
    m_credentials.vendorLease = m_vendorLease;
    // With an old key still to move, the first read is put off; moveLegacyKey() calls load() once
    // it has tried the move.
    openKeyring(m_service, account, m_legacyKeyText ? KeyringSecret::FirstRead::later : KeyringSecret::FirstRead::now);
    connect(m_key, &KeyringSecret::textChanged, this, &CredentialsStore::takeKeyringText);
    if (m_legacyKeyText) moveLegacyKey();
}

CredentialsStore &CredentialsStore::shared() {
    static CredentialsStore *instance = new CredentialsStore(Defaults::shared());   // lives for the whole run
    return *instance;
}

bool CredentialsStore::hasIdentifiers() const {
    ASCCredentials withKey = m_credentials;
    // A filler key, so that isComplete() can't fail for want of the real one and the answer rests
    // on the identifiers.
    withKey.privateKeyPEM = QStringLiteral("key");
    return withKey.isComplete();
}

QStringList CredentialsStore::refusedFields() const {
    QStringList fields;
    for (int i = 0; i < 3; ++i)
        if (!(m_stored.*identifierParts[i]).isEmpty() && (m_credentials.*identifierParts[i]).isEmpty())
            fields.append(QString::fromLatin1(identifierLabels[i]));
    return fields;
}

QString CredentialsStore::fixInSettingsText(const QStringList &fields) {
    QString names = fields.value(0);
    // The last name is joined with "and", the ones before it with commas: "Issuer ID, Key ID and
    // Vendor Number".
    for (qsizetype i = 1; i < fields.size(); ++i) names += (i + 1 == fields.size() ? QStringLiteral(" and ") : QStringLiteral(", ")) + fields[i];
    return QStringLiteral("Fix the %1 in Settings \u2192 App Store Connect: the one saved isn't well formed, so nothing is read with it.")
        .arg(names);
}

// The old record wins over the public one; if it can't be parsed, the public one is read.
// m_legacyKeyText is set even when the old record's key is empty, so the move still runs and
// clears that record away.
void CredentialsStore::readPublicRecords() {
    if (const auto legacy = storedObject(m_defaults, UIKeys::ascCredentialsLegacy)) {
        const auto json = QJsonDocument(*legacy).toJson(QJsonDocument::Compact);
        if (const auto record = ASCCredentials::fromJson(json)) {
            takeRead(*record);
            m_legacyKeyText = record->privateKeyPEM;
            return;
        }
    }
    // The key's place is left empty here; it comes later from the keyring.
    if (const auto part = readIdentifiers()) takeRead(ASCCredentials{part->at(0), part->at(1), QString(), part->at(2)});
}

void CredentialsStore::takeRead(const ASCCredentials &record) {
    m_stored = record;
    m_credentials = record;
    for (const auto part : identifierParts)
        if (!ASCCredentials::problemOf(part, record.*part).isEmpty()) m_credentials.*part = QString();
}

void CredentialsStore::writePublicPart() {
    writeIdentifiers({m_stored.issuerID, m_stored.keyID, m_stored.vendorNumber});
}

void CredentialsStore::takeKeyringText() {
    // setCredentials() stores a new key before it passes it to the keyring object, so an echo of
    // that text ends here and neither renews the leases nor clears the file name.
    if (m_key->text() == m_credentials.privateKeyPEM) return;
    m_credentials.privateKeyPEM = m_key->text();
    m_stored.privateKeyPEM = m_key->text();
    m_keyFileName.clear();
    changeAccount();
}

// The order matters: the vendor lease is narrowed from the renewed account lease, and the signal
// goes out when both are in place.
void CredentialsStore::changeAccount() {
    renewLease();
    m_credentials.lease = lease();
    m_vendorLease = lease().narrowed();
    m_credentials.vendorLease = m_vendorLease;
    Q_EMIT credentialsChanged();
}

// The account's lease stays as it is, so work that depends only on the account goes on.
void CredentialsStore::changeVendor() {
    m_vendorLease.revoke();
    m_vendorLease = lease().narrowed();
    m_credentials.vendorLease = m_vendorLease;
    Q_EMIT vendorNumberChanged();
}

void CredentialsStore::moveLegacyKey() {
    setOwnWork(true);
    // The lambda captures nothing and takes all it needs as parameters, which live in the
    // coroutine's own frame. Captures would be gone once this method returns, while the keyring
    // may still be working.
    auto task = [](QPointer<CredentialsStore> self, QString service, QString legacyKeyText) -> QCoro::Task<> {
        // An older all-in-one record: its key goes into the keyring first.
        bool moved = legacyKeyText.isEmpty();
        QString problem;
        if (!moved) {
            try {
                co_await Keychain::save(service, account, legacyKeyText.toUtf8());
                moved = co_await Keychain::read(service, account) == legacyKeyText.toUtf8();
                if (!moved) problem = QStringLiteral("the keyring didn't give the key back.");
            } catch (const KeychainError &error) {
                problem = error.description();
            }
        }
        // The store may have been destroyed during the wait; no member is touched before this
        // check.
        if (!self) co_return;
        // The identifiers get their own record even if the key couldn't be moved. The old record
        // then stays, and the next start reads it first and tries again.
        self->writePublicPart();
        if (moved) {
            // Only now that the keyring holds the key is the old record (and its copy of the key) removed.
            self->m_defaults.remove(UIKeys::ascCredentialsLegacy);
            self->m_legacyKeyText.reset();
        } else {
            self->setOwnError(QStringLiteral("Couldn't move the private key into the system keyring: ") + problem);
        }
        self->setOwnWork(false);
        // The read put off by the constructor happens now, whether or not the move worked.
        self->m_key->load();
    };
    task(QPointer(this), m_service, *m_legacyKeyText);
}

void CredentialsStore::setCredentials(const ASCCredentials &credentials, std::optional<QString> keyFileName) {
    // An identifier handed back as stored is used as it was read: one the
    // form's rules left out stays out (and nothing is sent with it).
    ASCCredentials next = credentials;
    // With a stored "AB C" that was refused, the used value is empty. Handing back "AB C" keeps it
    // empty, while "ABC" is taken as new.
    for (const auto part : identifierParts)
        if (credentials.*part == m_stored.*part) next.*part = m_credentials.*part;
    const bool keyChanged = credentials.privateKeyPEM != m_stored.privateKeyPEM;
    // The vendor number names no account: a change of it alone keeps the account's lease.
    const bool accountChanged = !next.isSameAccount(m_credentials);
    // Spaces around the number don't count: "123 " after "123" is no change.
    const bool vendorChanged = next.vendorNumber.trimmed() != m_credentials.vendorNumber.trimmed();
    // A wait App Store Connect asked of the account goes with its credentials, also the one kept for the next start.
    if (accountChanged) {
        // m_credentials still names the old account here, so the forgetting has to come before the
        // new record is assigned.
        RateLimitWaits::shared().forgetAskedWaits(m_credentials.accountID());
        RequestAllowance::shared().forget(m_credentials.accountID());
        // So do the answers kept on disk for it (the crash report instances read).
        AccountArchive::shared().forgetAccount(m_credentials.accountID());
    }
    const AccountLease kept = m_credentials.lease;
    // Built from the four text fields, so leases carried by the argument don't get into the stored
    // record.
    m_stored = ASCCredentials{credentials.issuerID, credentials.keyID, credentials.privateKeyPEM, credentials.vendorNumber};
    m_credentials = next;
    m_credentials.lease = kept;   // leases come only from this store
    m_credentials.vendorLease = m_vendorLease;
    if (keyFileName) m_keyFileName = *keyFileName;
    else if (keyChanged) m_keyFileName.clear();
    writePublicPart();
    if (keyChanged) m_key->setText(credentials.privateKeyPEM);
    // Signals come last, when the record is written and the key handed over. changeAccount()
    // renews the vendor lease too, so a change of both needs only that call.
    if (accountChanged) changeAccount();
    else if (vendorChanged) changeVendor();
}
