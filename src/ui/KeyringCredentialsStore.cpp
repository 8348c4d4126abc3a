/*
 * Splits one service's credentials between the defaults, which hold the identifiers, and a
 * KeyringSecret, which holds the key and whose signals are passed on to the screens. openKeyring()
 * has to run before isLoaded(), isIdle(), keychainError() or retryIfReadFailed(), since these go
 * straight through m_key.
 */
#include "ui/KeyringCredentialsStore.h"

#include "platform/Defaults.h"
#include "platform/Keychain.h"

#include <QJsonDocument>

KeyringCredentialsStore::KeyringCredentialsStore(Defaults &defaults, QString publicPartKey, QStringList identifierNames,
                                                 QObject *parent)
    : QObject(parent), m_defaults(defaults), m_publicPartKey(std::move(publicPartKey)),
      m_identifierNames(std::move(identifierNames)) {}

QString KeyringCredentialsStore::defaultService() { return Keychain::appService(); }

void KeyringCredentialsStore::openKeyring(QString service, QString account, KeyringSecret::FirstRead firstRead) {
    Q_ASSERT(!m_key);
    m_key = new KeyringSecret(std::move(service), std::move(account), this, firstRead);
    connect(m_key, &KeyringSecret::loaded, this, &KeyringCredentialsStore::loaded);
    connect(m_key, &KeyringSecret::errorChanged, this, &KeyringCredentialsStore::keychainErrorChanged);
    connect(m_key, &KeyringSecret::idle, this, [this] {
        // The key may go idle while the derived store's own work still runs, so both are asked.
        // setOwnWork() emits nothing: own work that ends later gives no idle() from here.
        if (isIdle()) Q_EMIT idle();
    });
}

std::optional<QJsonObject> KeyringCredentialsStore::storedObject(const Defaults &defaults, const QString &key) {
    const auto value = defaults.value(key);
    if (value.isObject()) return value.toObject();
    if (value.isString()) {
        // Text that isn't valid JSON, or is an array, yields no object and falls through to
        // nothing, like an absent record.
        const auto document = QJsonDocument::fromJson(value.toString().toUtf8());
        if (document.isObject()) return document.object();
    }
    return std::nullopt;
}

std::optional<QStringList> KeyringCredentialsStore::readIdentifiers() const {
    const auto object = storedObject(m_defaults, m_publicPartKey);
    if (!object) return std::nullopt;
    QStringList values;
    for (const auto &name : m_identifierNames) {
        const auto value = object->value(name);
        // A missing field reads as undefined, which is no string, so one gap voids the whole
        // record; an empty string passes.
        if (!value.isString()) return std::nullopt;
        values.append(value.toString());
    }
    return values;
}

void KeyringCredentialsStore::writeIdentifiers(const QStringList &values) {
    Q_ASSERT(values.size() == m_identifierNames.size());
    QJsonObject object;
    // Values pair with names by position. The object is built afresh, so a stored field outside
    // m_identifierNames isn't carried over.
    for (qsizetype i = 0; i < m_identifierNames.size(); ++i) object.insert(m_identifierNames[i], values[i]);
    m_defaults.setValue(m_publicPartKey, object);
}

void KeyringCredentialsStore::setOwnError(const QString &error) {
    m_ownError = error;
    Q_EMIT keychainErrorChanged();
}

bool KeyringCredentialsStore::isLoaded() const { return m_key->isLoaded(); }
bool KeyringCredentialsStore::isIdle() const { return !m_ownWork && m_key->isIdle(); }
void KeyringCredentialsStore::retryIfReadFailed() { m_key->retryIfReadFailed(); }

QString KeyringCredentialsStore::keychainError() const {
    return m_key->error().isEmpty() ? m_ownError : m_key->error();
}

void KeyringCredentialsStore::renewLease() {
    // Revoking comes first: once m_lease is assigned, the old lease can't be reached from here.
    m_lease.revoke();
    m_lease = AccountLease::issue();
}
