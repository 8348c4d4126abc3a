#pragma once

#include "platform/AccountLease.h"
#include "ui/KeyringSecret.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class Defaults;

// What a holder of a service's credentials shares: the identifiers as a JSON
// record of strings in the defaults, the private key only in the system
// keyring (a KeyringSecret), and the keyring's state for the screens that show
// it. The identifiers are there at once, the key when the keyring has answered
// (loaded()). A keyring that fails is keychainError(); nothing deletes or
// replaces a stored key because a read failed.
class KeyringCredentialsStore : public QObject {
    Q_OBJECT
public:
    static QString defaultService();

    bool isLoaded() const;
    // The credentials hold every part a request needs.
    virtual bool isComplete() const = 0;
    // The saved identifiers are complete: with the key, the credentials would be.
    virtual bool hasIdentifiers() const = 0;
    // The keyring's last failure in words, else a failure of the store's own
    // keyring work; empty while it answers.
    QString keychainError() const;
    // Reads the keyring again after a failed read (a locked keyring the user has
    // since unlocked).
    void retryIfReadFailed();
    // No keyring work is running or waiting.
    bool isIdle() const;
    // The lease of the credentials in use, stamped on every copy handed out.
    // It is revoked the moment they change or are cleared (before
    // credentialsChanged() goes out), and the new ones get a new lease.
    const AccountLease &lease() const { return m_lease; }

Q_SIGNALS:
    // The account changed or was cleared: its lease is revoked.
    void credentialsChanged();
    // Only the App Store Connect vendor number changed: the account and its
    // lease stay; only the vendor number's lease (ASCCredentials::vendorLease)
    // is revoked, so the report walks end and restart while other work goes on.
    void vendorNumberChanged();
    void loaded();
    void keychainErrorChanged();
    void idle();

protected:
    // publicPartKey: the defaults key of the identifiers' record; identifierNames: its fields.
    KeyringCredentialsStore(Defaults &defaults, QString publicPartKey, QStringList identifierNames, QObject *parent);

    // Creates the key's mirror (once, from the constructor of the store that
    // derives from this one, after it has read what it needs to choose firstRead).
    void openKeyring(QString service, QString account, KeyringSecret::FirstRead firstRead = KeyringSecret::FirstRead::now);

    // A record kept as a JSON object, or (as older versions wrote it) as the text of one.
    static std::optional<QJsonObject> storedObject(const Defaults &defaults, const QString &key);
    // The identifiers in the order of identifierNames; nothing unless each is a string.
    std::optional<QStringList> readIdentifiers() const;
    void writeIdentifiers(const QStringList &values);

    // Keyring work of the derived store: it counts for isIdle() while running,
    // and its failure for keychainError() while the keyring itself answers.
    void setOwnWork(bool running) { m_ownWork = running; }
    void setOwnError(const QString &error);

    // The credentials in use changed: revokes their lease and issues the
    // next one. Every change calls it before credentialsChanged() goes out.
    void renewLease();

    Defaults &m_defaults;
    KeyringSecret *m_key = nullptr;

private:
    AccountLease m_lease = AccountLease::issue();
    QString m_publicPartKey;
    QStringList m_identifierNames;
    bool m_ownWork = false;
    QString m_ownError;
};
